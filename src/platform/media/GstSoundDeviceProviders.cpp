/*
 * Goes through GStreamer's registered device provider factories, sets the sound-only ones' rank to
 * none and returns their names.
 */
#include "platform/media/GstSoundDeviceProviders.h"

#include "general/utils/logger/Log.h"

#include <gst/gst.h>

namespace GstSoundDeviceProviders {

QStringList rankDown()
{
    QStringList names;
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        logWarning(QStringLiteral("GStreamer cannot start: ") + QString::fromUtf8(error ? error->message : "unknown"));
        g_clear_error(&error);
        return names;
    }
    // With none as the minimum, factories already ranked down are listed too, so a second call
    // returns their names again.
    GList *providers = gst_device_provider_factory_list_get_device_providers(GST_RANK_NONE);
    for (GList *it = providers; it; it = it->next) {
        auto *factory = GST_DEVICE_PROVIDER_FACTORY(it->data);
        // A factory classed "Audio/Video/Source" passes the first test but is skipped by the
        // second, keeping its rank.
        if (!gst_device_provider_factory_has_classes(factory, "Audio")
            || gst_device_provider_factory_has_classes(factory, "Video"))
            continue;
        gst_plugin_feature_set_rank(GST_PLUGIN_FEATURE(factory), GST_RANK_NONE);
        names.append(QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))));
    }
    // Drops only the list's references: the ranks stay set on the registry's factories.
    gst_plugin_feature_list_free(providers);
    return names;
}

} // namespace GstSoundDeviceProviders
