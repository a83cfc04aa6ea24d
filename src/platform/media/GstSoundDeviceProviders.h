#pragma once
// Qt 6.4's GStreamer media plugin runs a device monitor without a class filter, so each of
// GStreamer's device providers reports to it, the sound ones too; on a sound device's removal the
// plugin unrefs a device it never kept: a read of freed memory, which GLib reports as a critical
// (g_object_unref's or gst_object_unref's, on the main thread or PulseAudio's). The sound lists
// come from QtMultimedia's own PulseAudio code, not from that monitor, so the providers that
// report only sound devices are ranked down to none (a monitor without a filter starts only those
// ranked above it), and the monitor hears of cameras alone.

#include <QStringList>

namespace GstSoundDeviceProviders {

// Initialises GStreamer if it is not yet; call before QtMultimedia is first used. The names of
// the providers ranked down.
QStringList rankDown();

} // namespace GstSoundDeviceProviders
