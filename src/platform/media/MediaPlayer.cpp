#include "platform/media/MediaPlayer.h"

#include "platform/media/SoundServerWatch.h"

#include <QUrl>

#include <gst/gst.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// The decoders of each live player's back end, found as they add their first pads: the elements
// that carry a handler of the back end's.
struct Decoders
{
    std::mutex mutex;
    std::unordered_map<const void *, std::vector<GWeakRef *>> byBackEnd;
};

Decoders &decoders()
{
    // Never destroyed: a streaming thread's pad may come while the process ends.
    static auto *all = new Decoders;
    return *all;
}

gboolean notePadAdded(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count == 0 || !G_VALUE_HOLDS_OBJECT(&values[0]))
        return TRUE;
    auto *element = static_cast<GObject *>(g_value_get_object(&values[0]));
    std::vector<GObject *> checked;
    {
        Decoders &all = decoders();
        const std::lock_guard<std::mutex> lock(all.mutex);
        for (auto &[backEnd, known] : all.byBackEnd) {
            if (g_signal_handler_find(element, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, const_cast<void *>(backEnd))
                == 0)
                continue;
            bool seen = false;
            for (GWeakRef *ref : known) {
                auto *object = static_cast<GObject *>(g_weak_ref_get(ref));
                seen = seen || object == element;
                if (object)
                    checked.push_back(object); // released below, outside the lock
            }
            if (!seen) {
                auto *ref = new GWeakRef;
                g_weak_ref_init(ref, element);
                known.push_back(ref);
            }
        }
    }
    for (GObject *object : checked)
        g_object_unref(object);
    return TRUE;
}

void watchDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_is_initialized())
            gst_init(nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("pad-added", GST_TYPE_ELEMENT), 0, notePadAdded, nullptr, nullptr);
    });
}

// The watch is up before QtMultimedia's first use, which a player may be.
QObject *afterSoundServerWatch(QObject *parent)
{
    SoundServerWatch::instance();
    return parent;
}

} // namespace

MediaPlayer::MediaPlayer(QObject *parent) : QMediaPlayer(afterSoundServerWatch(parent))
{
    for (QObject *child : children()) {
        // Qt's GStreamer back end; its decoder's handlers carry this object's address.
        if (qstrcmp(child->metaObject()->className(), "QGstreamerMediaPlayer") == 0)
            m_backEnd = child;
    }
    if (!m_backEnd)
        return;
    watchDecoders();
    Decoders &all = decoders();
    const std::lock_guard<std::mutex> lock(all.mutex);
    all.byBackEnd[m_backEnd];
}

MediaPlayer::~MediaPlayer()
{
    // What ~QMediaPlayer does first, done before the source goes: the change of source reaches no
    // owner already half gone (a widget deletes its children after its own destructor has run),
    // and a video sink still waiting for this thread to start it cannot hold the pipeline's stop.
    disconnect();
    setVideoOutput(nullptr);
    setSource(QUrl());
    if (!m_backEnd)
        return;
    // Qt 6.4 never takes its handlers off a decoder it drops: whatever still holds that decoder
    // (a message of its own not yet read) makes its end ("pad-removed") call into the back end
    // after it is gone. They go now, while it is whole.
    std::vector<GWeakRef *> known;
    {
        Decoders &all = decoders();
        const std::lock_guard<std::mutex> lock(all.mutex);
        const auto it = all.byBackEnd.find(m_backEnd);
        known = std::move(it->second);
        all.byBackEnd.erase(it);
    }
    for (GWeakRef *ref : known) {
        if (auto *decoder = static_cast<GObject *>(g_weak_ref_get(ref))) {
            g_signal_handlers_disconnect_matched(decoder, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                 const_cast<QObject *>(m_backEnd));
            g_object_unref(decoder);
        }
        g_weak_ref_clear(ref);
        delete ref;
    }
}
