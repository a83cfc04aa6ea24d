/*
 * A process-wide emission hook on GStreamer's pad-added signal sees each element that adds a pad
 * and notes every decodebin once, as a weak reference in a list guarded by a mutex. The hook runs
 * on whichever thread adds the pad, while the counts are read from the test's thread. A decodebin
 * that never adds a pad is not counted.
 */
#pragma once
// Every decoder (decodebin) of the process that came up while it lived, by weak reference: each must
// be finalized once its owner ends, every reference to it given back (a message or pad kept would keep
// the whole pipeline).

#include <QtGlobal>

#include <gst/gst.h>

#include <mutex>
#include <vector>

namespace testsupport {

class Decoders
{
public:
    Decoders()
    {
        m_hook = g_signal_add_emission_hook(g_signal_lookup("pad-added", GST_TYPE_ELEMENT), 0, &Decoders::padAdded,
                                            this, nullptr);
    }
    ~Decoders()
    {
        g_signal_remove_emission_hook(g_signal_lookup("pad-added", GST_TYPE_ELEMENT), m_hook);
        // Runs after the hook is gone, since a later pad would otherwise append to this list.
        for (GWeakRef *ref : m_refs) {
            g_weak_ref_clear(ref);
            delete ref;
        }
    }
    int up() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_refs.size());
    }
    int alive() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        int count = 0;
        for (GWeakRef *ref : m_refs) {
            // g_weak_ref_get hands back a strong reference, or null once finalized; keeping it
            // would itself hold the decoder alive.
            if (GObject *object = static_cast<GObject *>(g_weak_ref_get(ref))) {
                ++count;
                g_object_unref(object);
            }
        }
        return count;
    }

private:
    static gboolean padAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer data)
    {
        auto *self = static_cast<Decoders *>(data);
        if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]))
            return TRUE;
        auto *element = static_cast<GstElement *>(g_value_get_object(&values[0]));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (!factory || qstrcmp(GST_OBJECT_NAME(factory), "decodebin") != 0)
            return TRUE;
        const std::lock_guard<std::mutex> lock(self->m_mutex);
        // A decodebin with an audio and a video pad arrives here twice and must count once.
        for (GWeakRef *ref : self->m_refs) {
            GObject *object = static_cast<GObject *>(g_weak_ref_get(ref));
            const bool same = object == G_OBJECT(element);
            if (object)
                g_object_unref(object);
            if (same)
                return TRUE;
        }
        // GLib tracks a weak reference by its address, so each has its own allocation and a
        // growing vector moves just the pointers.
        auto *ref = new GWeakRef;
        g_weak_ref_init(ref, element);
        self->m_refs.push_back(ref);
        // TRUE keeps the hook installed; FALSE would remove it after this emission.
        return TRUE;
    }
    mutable std::mutex m_mutex;
    std::vector<GWeakRef *> m_refs;
    gulong m_hook = 0;
};

} // namespace testsupport
