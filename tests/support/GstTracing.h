#pragma once
// GStreamer's tracing hooks for a test: each callback runs, on the thread that does it, at every
// such step of this process from now on. GStreamer keeps a tracer's hooks for the process's life
// (ctest runs each test alone).

#include <gst/gst.h>

#include <initializer_list>
#include <utility>

namespace testsupport {

// `typeName` names the tracer's type, made once; `hooks` pairs a hook's name ("pad-push-pre",
// "element-new", ...) with its callback.
inline void traceGst(const char *typeName, std::initializer_list<std::pair<const char *, GCallback>> hooks)
{
    GType type = g_type_from_name(typeName);
    if (type == 0)
        type = g_type_register_static_simple(gst_tracer_get_type(), typeName, sizeof(GstTracerClass), nullptr,
                                             sizeof(GstTracer), nullptr, GTypeFlags(0));
    GstTracer *tracer = GST_TRACER_CAST(g_object_new(type, nullptr));
    for (const auto &[hook, callback] : hooks)
        gst_tracing_register_hook(tracer, hook, callback);
    gst_object_unref(tracer); // the hooks hold it
}

} // namespace testsupport
