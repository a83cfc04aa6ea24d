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
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Buffers without times, played back to back as they come: the sink's and the sound server's
// buffers take up the network's jitter, and are kept small. The source holds up to a quarter of a
// second (older sound goes first), for a feed that comes in chunks (a decoded file); what stays in
// it, as the least it held over half a second, is a backlog (what piled up while the stream opened,
// the device's clock slower than the feed's): its next silent buffers are dropped rather than kept
// as delay, which costs nothing heard.
constexpr int kQueuedBuffers = 25;
// The sink's own buffer: 60 ms lost sound on a loaded machine (its thread ran late), 100 ms keeps
// it whole there and adds about 15 ms.
constexpr int kSinkBufferUs = 100000;
constexpr int kSinkSegmentUs = 10000;
constexpr qint64 kBacklogWindowUs = 500000;
constexpr guint64 kBacklogKeptBytes = 2 * 480 * 2; // 20 ms
// The stream never runs dry while the speaker is open: the sink writes each buffer where the last
// one ended, so after a quiet (a pause, a stalled feed, an opening long before the first sound) it
// wrote the sound where the server had long played, and the sound's start was lost. A feed this
// late is made up with silence, on the speaker's own thread, as if it had sent it.
constexpr qint64 kFillAfterUs = 30000;
constexpr qint64 kFillTickUs = 5000;
constexpr guint64 kSegmentBytes = 480 * 2;
// What may come ahead of the clock: a feed that comes in chunks (a decoded file) or a little
// bunched (a loaded machine). More at once is what piled up (the call's first burst as it
// connects, a burst after a stall): dropped as it comes, never kept as delay, and nothing after it
// goes with it.
constexpr qint64 kAheadUs = 40000;
constexpr qint64 kKeptAheadUs = 10000;
constexpr qint64 kLeadWindowUs = 100000;
// How long after the filler's last silence a feed that comes back bunched is catching up.
constexpr qint64 kCatchUpUs = 100000;
// Samples below this (about -60 dBFS) are silence.
constexpr int kSilentSample = 33;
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

qint64 durationUs(gsize bytes)
{
    return qint64(bytes / kBytesPerSample) * 1000000 / kRate;
}

bool isSilent(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return false;
    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
    const bool silent = std::all_of(samples, samples + map.size / kBytesPerSample,
                                    [](qint16 sample) { return std::abs(int(sample)) < kSilentSample; });
    gst_buffer_unmap(buffer, &map);
    return silent;
}

GstBuffer *silenceOf(qint64 us)
{
    GstBuffer *silence = gst_buffer_new_allocate(nullptr, gsize(us * kRate / 1000000) * kBytesPerSample, nullptr);
    gst_buffer_memset(silence, 0, 0, gst_buffer_get_size(silence));
    return silence;
}

// The sink has taken more buffers than its stream holds: the server plays the stream.
constexpr int kOpenedAfter = 12;

// The sink has taken kOpenedAfter buffers: its stream is open.
struct Opened
{
    std::mutex mutex;
    std::condition_variable changed;
    int taken = 0; // buffers the sink took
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
    // Where the sound pushed so far ends on the monotonic clock (µs), as the sink plays it back
    // to back; the filler wakes on `changed`.
    qint64 nextUs = 0;
    std::condition_variable changed;
    // The least the feed was ahead in this window and the one before.
    qint64 leadWindowStartUs = 0;
    qint64 leastAheadUs = 0;
    qint64 leastAheadBeforeUs = 0;
    // What the filler played in place of a feed that stopped, and when it last did.
    qint64 owedUs = 0;
    qint64 lastFillUs = 0;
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
    // Under the lock: whether a buffer of `bytes` that comes at `nowUs` is dropped, as part of what
    // piled up; else it is where the sound ends now.
    bool late(gsize bytes, bool silent, qint64 nowUs, guint64 held)
    {
        // Not even the filler came in time (a stalled machine): start afresh.
        nextUs = std::max(nextUs, nowUs - kSinkBufferUs);
        const qint64 ahead = nextUs - nowUs;
        if (nowUs - leadWindowStartUs >= kLeadWindowUs) {
            leastAheadBeforeUs = leastAheadUs;
            leastAheadUs = ahead;
            leadWindowStartUs = nowUs;
        }
        leastAheadUs = std::min(leastAheadUs, ahead);
        // A silent buffer while some is kept ahead all along costs nothing to drop, and takes the
        // delay back; a feed that comes in chunks keeps some ahead only for a moment.
        const bool standing = std::min(leastAheadUs, leastAheadBeforeUs) > kKeptAheadUs;
        // A feed that catches up right after the filler stood in for it (a sender that stalled)
        // gives up as much as the filler played in its place: its time has passed.
        if (nowUs - lastFillUs > kCatchUpUs)
            owedUs = 0;
        const bool owed = owedUs > 0 && ahead > kKeptAheadUs;
        if (ahead > kAheadUs || owed || (silent && (standing || backlog(held, bytes)))) {
            if (owed)
                owedUs = std::max<qint64>(0, owedUs - durationUs(bytes));
            return true;
        }
        nextUs += durationUs(bytes);
        return false;
    }
    // The filler's thread: makes up with silence what a feed has not sent, while the speaker is
    // open, until it closes.
    void fill()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!closed) {
            const qint64 now = g_get_monotonic_time();
            const qint64 behind = now - nextUs;
            if (!source || behind < kFillAfterUs) {
                if (source)
                    changed.wait_for(lock, std::chrono::microseconds(kFillTickUs));
                else
                    changed.wait(lock);
                continue;
            }
            // A sink still busy with what it holds (a stream that opened late) is not running dry.
            if (gst_app_src_get_current_level_bytes(GST_APP_SRC(source)) >= kSegmentBytes) {
                changed.wait_for(lock, std::chrono::microseconds(kFillTickUs));
                continue;
            }
            const qint64 made = kSinkSegmentUs;
            nextUs = std::max(nextUs + made, now - kFillAfterUs);
            owedUs += made;
            lastFillUs = now;
            GstElement *target = GST_ELEMENT(gst_object_ref(source));
            lock.unlock();
            GstBuffer *silence = silenceOf(made);
            AgoraRtcHandOver::released(silence);
            gst_app_src_push_buffer(GST_APP_SRC(target), silence);
            gst_object_unref(target);
            lock.lock();
        }
    }
    void fail(quint64 which)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed || failed || which != play)
            return;
        failed = true;
        if (source)
            gst_object_unref(std::exchange(source, nullptr));
        changed.notify_all();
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
    if (!m_filler.joinable())
        m_filler = std::thread([state = m_state] { state->fill(); });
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
                // The sink makes its stream with the first sound it gets, and a server may take a
                // while to play a new stream (a sink asleep through a long block): silence at the
                // sound's pace has it playing before the sound goes there, so that nothing piles up
                // in front of it meanwhile, and what played before goes on until then.
                GstBuffer *silence = silenceOf(kSinkSegmentUs);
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
                        bool done = false;
                        {
                            std::lock_guard<std::mutex> lock(opened.mutex);
                            done = opened.done = ++opened.taken >= kOpenedAfter;
                            opened.changed.notify_all();
                        }
                        AgoraRtcHandOver::released(data);
                        return done ? GST_PAD_PROBE_REMOVE : GST_PAD_PROBE_OK;
                    },
                    probeData,
                    [](gpointer data) {
                        AgoraRtcHandOver::acquired(data);
                        delete static_cast<std::shared_ptr<Opened> *>(data);
                    });
                gst_object_unref(pad);
                gst_app_src_push_buffer(GST_APP_SRC(source), silence);
                const auto openBy = std::chrono::steady_clock::now() + kOpenWait;
                for (bool done = false; !done && std::chrono::steady_clock::now() < openBy && !superseded();) {
                    std::unique_lock<std::mutex> lock(opened->mutex);
                    done = opened->changed.wait_for(lock, std::chrono::microseconds(kSinkSegmentUs),
                                                    [&] { return opened->done; });
                    if (!done) {
                        lock.unlock();
                        GstBuffer *more = silenceOf(kSinkSegmentUs);
                        AgoraRtcHandOver::released(more);
                        gst_app_src_push_buffer(GST_APP_SRC(source), more);
                    }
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
                        state->nextUs = g_get_monotonic_time();
                        state->owedUs = 0;
                        state->windowStartUs = state->nextUs;
                        state->leastHeld = G_MAXUINT64;
                        state->toDrop = 0;
                        state->changed.notify_all();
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
        m_state->changed.notify_all();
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
        m_state->changed.notify_all();
    }
    // It never waits but on this lock.
    if (m_filler.joinable())
        m_filler.join();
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
    const bool silent = isSilent(buffer);
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->source
            && !m_state->late(gst_buffer_get_size(buffer), silent, g_get_monotonic_time(),
                              gst_app_src_get_current_level_bytes(GST_APP_SRC(m_state->source))))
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
