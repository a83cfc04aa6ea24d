#include "platform/rtc/AgoraRtcSpeaker.h"

#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Buffers without times, played back to back as they come: the sink's and the sound server's
// buffers take up the network's jitter, and are kept small. The source holds up to a quarter of a
// second (older sound goes first), for a feed that comes in chunks (a decoded file); what stays in
// it, as the least it held over half a second, is a backlog (what piled up while the stream opened,
// a burst after a stall): dropped, in one piece, rather than kept as delay while the speaker plays.
constexpr int kQueuedBuffers = 25;
// The sink's own buffer: 60 ms lost sound on a loaded machine (its thread ran late), 100 ms keeps
// it whole there and adds about 15 ms.
constexpr int kSinkBufferUs = 100000;
constexpr int kSinkSegmentUs = 10000;
constexpr qint64 kBacklogWindowUs = 500000;
constexpr guint64 kBacklogKeptBytes = 2 * 480 * 2; // 20 ms
// What the source says it can hold, or the sink finds too little for its deadline (its buffer and
// 20 ms).
constexpr qint64 kSourceLatencyNs = kQueuedBuffers * 10'000'000LL;
// How long a new stream may take to open before the sound goes to it (and what it replaces stops)
// anyway.
constexpr std::chrono::seconds kOpenWait{2};
// What a replaced stream still holds when the sound goes to the new one: it plays that out first,
// so that a move loses none of it.
constexpr std::chrono::microseconds kPlayOut{kSinkBufferUs + 2 * kSinkSegmentUs};
// How long a move off a device the server no longer lists waits for the play back to it (a loose
// plug): the server plays the old stream on its default meanwhile.
constexpr std::chrono::milliseconds kComebackWait{200};
constexpr std::chrono::milliseconds kWaitStep{5};
constexpr int kRate = 48000;
constexpr int kBytesPerSample = 2;

// The sink has had its first sound: its stream is open.
struct Opened
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
};

} // namespace

// What the device thread, the bus and the peer's streaming threads share with the owner.
struct AgoraRtcSpeaker::State
{
    std::mutex mutex;
    quint64 play = 0; // the current play; a job or error of an earlier one changes nothing
    bool failed = false;
    bool closed = false;
    GstElement *source = nullptr; // the playing speaker's appsrc, once it opened
    std::function<void()> onFailed;
    std::function<void()> onOpened;
    // The backlog's measure: the least the source held since the window's start, and what is left
    // to drop.
    qint64 windowStartUs = 0;
    guint64 leastHeld = G_MAXUINT64;
    guint64 toDrop = 0;

    // Under the lock: whether a buffer of `size` bytes that comes when the source holds `held` is
    // dropped as part of a backlog.
    bool backlog(guint64 held, guint64 size)
    {
        const qint64 now = g_get_monotonic_time();
        leastHeld = std::min(leastHeld, held);
        if (now - windowStartUs >= kBacklogWindowUs) {
            if (leastHeld != G_MAXUINT64 && leastHeld > kBacklogKeptBytes)
                toDrop = leastHeld - kBacklogKeptBytes;
            windowStartUs = now;
            leastHeld = held;
        }
        if (toDrop == 0)
            return false;
        toDrop = toDrop > size ? toDrop - size : 0;
        return true;
    }
    void fail(quint64 which)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || failed || which != play)
            return;
        failed = true;
        if (source)
            gst_object_unref(std::exchange(source, nullptr));
        if (onFailed)
            onFailed();
    }
};

AgoraRtcSpeaker::AgoraRtcSpeaker(const QString &name) : m_name(name), m_state(std::make_shared<State>()) {}

AgoraRtcSpeaker::~AgoraRtcSpeaker()
{
    close();
}

void AgoraRtcSpeaker::setFailureHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onFailed = std::move(handler);
}

void AgoraRtcSpeaker::setOpenedHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->onOpened = std::move(handler);
}

void AgoraRtcSpeaker::play(const QString &device)
{
    // A copy first: `device` may be m_device itself (keepInPlace).
    const QString previous = m_device;
    m_device = device;
    const bool failedBefore = hasFailed();
    if (device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId) || !AgoraRtcGst::hasElement("pulsesink")) {
        stop();
        return;
    }
    quint64 which = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->closed)
            return;
        which = ++m_state->play;
        m_state->failed = false;
    }
    // A move off a device that went waits on the device thread for a play that supersedes it, should
    // the device come back; the old stream plays out what it holds only where it was opened or where
    // the sound goes now: one the server moved elsewhere would be heard there, and stops first.
    const SoundServerWatch *watch = SoundServerWatch::instance();
    const QString runs = m_pipeline ? watch->streamDevice(m_tag) : QString();
    const struct
    {
        bool offGone;
        bool playOut;
    } move{m_pipeline && !previous.isEmpty() && !watch->lists(previous) && !failedBefore,
           runs.isEmpty() || runs == previous || runs == (device.isEmpty() ? watch->devices().defaultSpeaker : device)};
    // What played so far goes on until the new stream plays (or cannot): the device thread stops it.
    GstElement *replaced = std::exchange(m_pipeline, nullptr);
    m_playing = true;
    m_pipeline = AgoraRtcGst::parse(
        QStringLiteral("appsrc name=src is-live=true format=time min-latency=0 max-latency=%1 max-buffers=%2"
                       " leaky-type=downstream caps=audio/x-raw,format=S16LE,rate=%3,channels=1,layout=interleaved"
                       " ! pulsesink name=out buffer-time=%4 latency-time=%5")
            .arg(kSourceLatencyNs)
            .arg(kQueuedBuffers)
            .arg(kRate)
            .arg(kSinkBufferUs)
            .arg(kSinkSegmentUs));
    if (!m_pipeline) {
        AgoraRtcGst::releaseOnDeviceThread(replaced, m_name);
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            if (m_state->source)
                gst_object_unref(std::exchange(m_state->source, nullptr));
        }
        m_state->fail(which);
        return;
    }
    if (!device.isEmpty()) {
        // A property, never spliced into the description.
        GstElement *out = gst_bin_get_by_name(GST_BIN(m_pipeline), "out");
        g_object_set(out, "device", device.toUtf8().constData(), nullptr);
        gst_object_unref(out);
    }
    m_tag = AgoraRtcGst::tagSoundStream(m_pipeline);
    // A speaker that goes as it plays, or a device the server no longer has, says so here.
    AgoraRtcGst::watchBus(m_pipeline, m_name, [weak = std::weak_ptr<State>(m_state), which] {
        if (const std::shared_ptr<State> state = weak.lock())
            state->fail(which);
    });
    GstElement *source = gst_bin_get_by_name(GST_BIN(m_pipeline), "src");
    GstElement *pipeline = GST_ELEMENT(gst_object_ref(m_pipeline));
    AgoraRtcDeviceThread::post([state = m_state, pipeline, source, replaced, which, name = m_name, move]() mutable {
        const auto superseded = [&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->closed || which != state->play;
        };
        for (auto waited = kWaitStep; move.offGone && waited <= kComebackWait && !superseded(); waited += kWaitStep)
            std::this_thread::sleep_for(kWaitStep);
        if (replaced && !move.playOut)
            AgoraRtcGst::release(replaced, name);
        bool current = false;
        {
            std::lock_guard<std::mutex> lock(state->mutex);
            current = !state->closed && which == state->play;
        }
        // Opening asks the sound server: a speaker stopped or closed meanwhile is never opened.
        if (current) {
            if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                state->fail(which);
            } else {
                // The sink makes its stream with the first sound it gets: a moment of silence has it
                // open before the sound goes there, so that nothing comes too late for it and piles
                // up meanwhile, and what played before goes on until then.
                GstBuffer *silence = gst_buffer_new_allocate(nullptr, kRate / 100 * kBytesPerSample, nullptr);
                gst_buffer_memset(silence, 0, 0, gst_buffer_get_size(silence));
                const std::shared_ptr<Opened> opened = std::make_shared<Opened>();
                GstElement *out = gst_bin_get_by_name(GST_BIN(pipeline), "out");
                GstPad *pad = gst_element_get_static_pad(out, "sink");
                // The probe's data passes to the streaming thread through the pad's lock.
                auto *probeData = new std::shared_ptr<Opened>(opened);
                AgoraRtcHandOver::released(probeData);
                gst_pad_add_probe(
                    pad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad *, GstPadProbeInfo *, gpointer data) {
                        AgoraRtcHandOver::acquired(data);
                        Opened &opened = **static_cast<std::shared_ptr<Opened> *>(data);
                        {
                            std::lock_guard<std::mutex> lock(opened.mutex);
                            opened.done = true;
                            opened.changed.notify_all();
                        }
                        AgoraRtcHandOver::released(data);
                        return GST_PAD_PROBE_REMOVE;
                    },
                    probeData,
                    [](gpointer data) {
                        AgoraRtcHandOver::acquired(data);
                        delete static_cast<std::shared_ptr<Opened> *>(data);
                    });
                gst_object_unref(pad);
                gst_object_unref(out);
                gst_app_src_push_buffer(GST_APP_SRC(source), silence);
                {
                    std::unique_lock<std::mutex> lock(opened->mutex);
                    opened->changed.wait_for(lock, kOpenWait, [&] { return opened->done; });
                }
                GstState replacedState = GST_STATE_NULL;
                if (replaced)
                    gst_element_get_state(replaced, &replacedState, nullptr, 0);
                bool movedHere = false;
                {
                    std::lock_guard<std::mutex> lock(state->mutex);
                    if (!state->closed && !state->failed && which == state->play) {
                        if (state->source)
                            gst_object_unref(state->source);
                        state->source = std::exchange(source, nullptr);
                        state->windowStartUs = g_get_monotonic_time();
                        state->leastHeld = G_MAXUINT64;
                        state->toDrop = 0;
                        movedHere = move.playOut && replacedState == GST_STATE_PLAYING;
                        if (state->onOpened)
                            state->onOpened();
                    }
                }
                // A play posted meanwhile ends the play-out: this stream is left too.
                for (auto waited = kWaitStep; movedHere && waited <= kPlayOut && !superseded(); waited += kWaitStep)
                    std::this_thread::sleep_for(kWaitStep);
            }
        }
        if (source)
            gst_object_unref(source);
        gst_object_unref(pipeline);
        if (replaced)
            AgoraRtcGst::release(replaced, name);
    });
}

void AgoraRtcSpeaker::stop()
{
    GstElement *source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->play;
        source = std::exchange(m_state->source, nullptr);
    }
    if (source)
        gst_object_unref(source);
    m_playing = false;
    // Its stop may wait on the sound server; it runs after the opening posted before it.
    AgoraRtcGst::releaseOnDeviceThread(m_pipeline, m_name);
}

void AgoraRtcSpeaker::close()
{
    stop();
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->closed = true;
        handler = std::move(m_state->onFailed);
        m_state->onOpened = nullptr;
    }
}

void AgoraRtcSpeaker::push(const QByteArray &pcm)
{
    if (!pcm.isEmpty() && isOpen())
        push(gst_buffer_new_memdup(pcm.constData(), gsize(pcm.size())));
}

bool AgoraRtcSpeaker::runsElsewhere() const
{
    return m_playing && isOpen() && AgoraRtcGst::runsElsewhere(m_tag, m_device);
}

bool AgoraRtcSpeaker::hasFailed() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_playing && m_state->failed;
}

void AgoraRtcSpeaker::keepInPlace()
{
    if (runsElsewhere())
        play(m_device);
}

bool AgoraRtcSpeaker::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->source != nullptr;
}

void AgoraRtcSpeaker::push(GstBuffer *buffer)
{
    GstElement *source = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->source
            && !m_state->backlog(gst_app_src_get_current_level_bytes(GST_APP_SRC(m_state->source)),
                                 gst_buffer_get_size(buffer)))
            source = GST_ELEMENT(gst_object_ref(m_state->source));
    }
    if (!source) {
        gst_buffer_unref(buffer);
        return;
    }
    // A member's buffers carry its peer pipeline's times, which mean nothing on this one's clock.
    // Its struct comes from GLib's slice allocator, which hands memory between threads by locks of
    // its own.
    buffer = gst_buffer_make_writable(buffer);
    AgoraRtcHandOver::acquired(buffer);
    GST_BUFFER_PTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    AgoraRtcHandOver::released(buffer);
    gst_app_src_push_buffer(GST_APP_SRC(source), buffer);
    gst_object_unref(source);
}
