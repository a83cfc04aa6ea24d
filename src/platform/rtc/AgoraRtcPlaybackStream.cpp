#include "platform/rtc/AgoraRtcPlaybackStream.h"

#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcRealtime.h"

#include <QByteArray>
#include <QCoreApplication>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace {

constexpr qsizetype kBytesPerMs = AgoraRtcGst::kAudioRate / 1000 * 2;
// The stream's whole buffering, the device's buffer included: the server gives the device about
// 40 ms of it (60 ms lost sound on a loaded machine, 100 ms kept it whole).
constexpr int kTotalMs = 100;
constexpr int kRequestMs = 10;
// A stream that ran dry plays again once this much came: what takes up the jitter of what comes
// next. Less is stretched by gaps on a loaded machine.
constexpr qsizetype kPrebufferBytes = 30 * kBytesPerMs;
// What came after a quiet and stays short of that (a sound's last little) plays once nothing more
// came for this long.
constexpr pa_usec_t kTailUs = 50000;
// The most that waits in the server: more would be delay that nothing here can take back.
constexpr qsizetype kServerLeadBytes = 60 * kBytesPerMs;
// When more comes, what still waits here beyond this is a burst (what piled up in a stall): the
// oldest of it goes at once. A decoded file's chunks (up to about 80 ms at once) pass whole.
constexpr qsizetype kBurstKeptBytes = 40 * kBytesPerMs;
// Until the server first plays a file's stream, its device may still play what it rendered before
// the stream came (up to 2 s on an idle one): what comes meanwhile is the file's start, kept for it.
// Live sound is not: what was said that long ago would be heard late, before what is said now.
constexpr qsizetype kUnplayedKeptBytes = 2000 * kBytesPerMs;
// What waits here of a sound that comes ahead of real time (Kind::Ahead): its lead and more; beyond
// it, sound that came faster than its device plays (another clock) goes, the oldest first.
constexpr qsizetype kAheadKeptBytes = 1000 * kBytesPerMs;
// A server that later takes nothing for a while with its share full: what comes meanwhile is no
// backlog of ours, but it keeps only what a burst does. Keeping a quarter of a second was heard as
// lasting delay: a stalling member's tone stretched by 200 ms on a loaded machine.
constexpr qint64 kHeldOffUs = 100000;
// A backlog: what stayed waiting, here and in the server, as the least of it over half a second,
// beyond 40 ms, or what a burst left beyond that; dropped rather than kept as delay while the
// speaker plays. Much of it may already wait in the server, where nothing takes it back: what waits
// here is dropped instead, in its quiet (below about -45 dBFS), so that no sound loses a piece;
// after a second without enough quiet, the oldest of it, quiet or not.
constexpr qint64 kBacklogWindowUs = 500000;
constexpr qsizetype kBacklogKeptBytes = 40 * kBytesPerMs;
constexpr int kQuietPeak = 180;
constexpr qint64 kQuietWaitUs = 1000000;
// A server or a feed that runs late on a loaded machine empties what waits (a sink that wakes late
// renders what it missed at once; a decoder hands over 43 ms at a time): a hole is heard. What the
// stream keeps grows by a step at each hole, up to the server's share (lead and kept stay within its
// buffer), and comes back down a step after each 10 s without one. A hole is the server running
// dry with the sound back within a short while; a longer gap is the sound's own quiet.
constexpr qsizetype kReserveStepBytes = 20 * kBytesPerMs;
constexpr qsizetype kReserveMostBytes = 40 * kBytesPerMs;
constexpr qint64 kHoleUs = 100000;
constexpr qint64 kReserveKeptUs = 10000000;

bool isQuiet(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i + 1 < size; i += 2) {
        const int sample = qint16(quint16(quint8(data[i])) | quint16(quint8(data[i + 1]) << 8));
        if (sample > kQuietPeak || sample < -kQuietPeak)
            return false;
    }
    return true;
}

// Takes up to `most` bytes out of `pcm`, in whole quiet 10 ms pieces, the oldest first; what it took.
qsizetype dropQuiet(QByteArray &pcm, qsizetype most)
{
    constexpr qsizetype kPiece = 10 * kBytesPerMs;
    qsizetype kept = 0; // pcm's first `kept` bytes are what stays, moved up over what went
    qsizetype at = 0;
    for (; at + kPiece <= pcm.size(); at += kPiece) {
        char *piece = pcm.data() + at;
        if (at - kept + kPiece <= most && isQuiet(piece, kPiece))
            continue;
        if (kept != at)
            std::memmove(pcm.data() + kept, piece, size_t(kPiece));
        kept += kPiece;
    }
    const qsizetype dropped = at - kept;
    if (dropped > 0)
        pcm.remove(kept, dropped);
    return dropped;
}

pa_buffer_attr bufferAttributes(qsizetype prebuffer)
{
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(kTotalMs * kBytesPerMs);
    attr.prebuf = uint32_t(prebuffer);
    attr.minreq = uint32_t(kRequestMs * kBytesPerMs);
    attr.fragsize = uint32_t(-1);
    return attr;
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

namespace {

// The mainloop's lock is taken inside libpulse, where the sanitizer does not follow locks: what the
// stream's thread and its callers share under it is marked as handed over at each side.
class InCallback
{
public:
    explicit InCallback(const void *key) : m_key(key) { AgoraRtcHandOver::acquired(m_key); }
    ~InCallback() { AgoraRtcHandOver::released(m_key); }
    InCallback(const InCallback &) = delete;
    InCallback &operator=(const InCallback &) = delete;

private:
    const void *m_key;
};

class Locked
{
public:
    Locked(pa_threaded_mainloop *mainloop, const void *key) : m_mainloop(mainloop), m_key(key)
    {
        pa_threaded_mainloop_lock(m_mainloop);
        AgoraRtcHandOver::acquired(m_key);
    }
    ~Locked()
    {
        AgoraRtcHandOver::released(m_key);
        pa_threaded_mainloop_unlock(m_mainloop);
    }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
    const void *m_key;
};

} // namespace

struct AgoraRtcPlaybackStream::Loop
{
    QString label;
    Kind kind = Kind::Live;
    QByteArray device;
    QByteArray tag;
    std::function<void(const QString &)> onFailed;
    pa_threaded_mainloop *mainloop = nullptr;

    // Under the mainloop's lock.
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *tail = nullptr;
    bool closing = false;
    size_t serverLength = 0; // the stream's buffer in the server (its target length)
    qint64 askedUs = 0;      // when the server last asked for sound
    bool played = false;     // the server started playing the stream
    QByteArray pending;
    qint64 windowStartUs = 0;
    qsizetype leastHeld = std::numeric_limits<qsizetype>::max();
    // A backlog being dropped: since when, and what may still go where no quiet comes.
    bool draining = false;
    qint64 drainingSinceUs = 0;
    qsizetype toDrop = 0;
    // What a late server or feed has shown this stream needs beyond the usual.
    qsizetype reserve = 0;
    qint64 ranDryUs = 0;    // the server last ran out, while the stream played; 0 once sound came
    qint64 lastHoleUs = 0;  // the last hole heard, or the last step down
    bool refilling = false; // the server waits for the reserve before it plays again
    bool held = false;      // corked: the server plays nothing of it

    // The most that waits in the server, and what stays waiting before it counts as backlog.
    qsizetype serverLead() const { return kServerLeadBytes + reserve; }
    qsizetype backlogKept() const { return kBacklogKeptBytes + reserve; }

    // The stream's phase, for waitOpen: under its own lock, set with the mainloop's held.
    enum class Phase { Connecting, Open, Failed };
    mutable std::mutex phaseMutex;
    std::condition_variable phaseChanged;
    Phase phase = Phase::Connecting;

    Phase currentPhase() const
    {
        std::lock_guard<std::mutex> lock(phaseMutex);
        return phase;
    }
    void setPhase(Phase next)
    {
        std::lock_guard<std::mutex> lock(phaseMutex);
        phase = next;
        phaseChanged.notify_all();
    }

    void fail(const QString &text)
    {
        if (closing || currentPhase() == Phase::Failed)
            return;
        setPhase(Phase::Failed);
        pending.clear();
        AgoraRtcGst::reportMessage(label, true, QStringLiteral("out"), text);
        if (onFailed)
            onFailed(text);
    }

    static QString error(pa_context *c) { return QString::fromUtf8(pa_strerror(pa_context_errno(c))); }

    static void contextChanged(pa_context *c, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY:
            self->connectStream();
            break;
        case PA_CONTEXT_FAILED:
            self->fail((self->stream ? QStringLiteral("Connection to the sound server failed: ")
                                     : QStringLiteral("Failed to connect: "))
                       + error(c));
            break;
        default:
            break;
        }
    }

    void connectStream()
    {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, uint32_t(AgoraRtcGst::kAudioRate), 1};
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, SoundServerWatch::kStreamTag, tag.constData());
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, label.toUtf8().constData());
        stream = pa_stream_new_with_proplist(context, label.toUtf8().constData(), &spec, nullptr, properties);
        pa_proplist_free(properties);
        if (!stream) {
            fail(QStringLiteral("Failed to create stream: ") + error(context));
            return;
        }
        pa_stream_set_state_callback(stream, &Loop::streamChanged, this);
        pa_stream_set_write_callback(stream, &Loop::writable, this);
        pa_stream_set_started_callback(stream, &Loop::started, this);
        pa_stream_set_underflow_callback(stream, &Loop::ranDry, this);
        const pa_buffer_attr attr = bufferAttributes(kPrebufferBytes);
        if (pa_stream_connect_playback(stream, device.isEmpty() ? nullptr : device.constData(), &attr,
                                       PA_STREAM_ADJUST_LATENCY, nullptr, nullptr)
            < 0)
            fail(QStringLiteral("Failed to connect stream: ") + error(context));
    }

    static void streamChanged(pa_stream *s, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        switch (pa_stream_get_state(s)) {
        case PA_STREAM_READY:
            if (const pa_buffer_attr *attr = pa_stream_get_buffer_attr(s))
                self->serverLength = attr->tlength;
            self->followDevice();
            self->windowStartUs = nowUs();
            self->setPhase(Phase::Open);
            if (self->held)
                self->cork();
            self->startPlaying();
            self->flush();
            break;
        case PA_STREAM_FAILED:
            self->fail((self->currentPhase() == Phase::Open ? QStringLiteral("Stream failed: ")
                                                            : QStringLiteral("Failed to connect stream: "))
                       + error(pa_stream_get_context(s)));
            break;
        default:
            break;
        }
    }

    // A named device that goes has the server move the stream to another one; once it is back, the
    // stream goes back to it from here, on its own real-time thread: the engine's way back runs
    // through the window's thread, which a busy machine holds, and meanwhile the sound plays on the
    // wrong speaker. The engine still follows the lists: a stream already back stays.
    void followDevice()
    {
        if (device.isEmpty())
            return;
        pa_context_set_subscribe_callback(context, &Loop::serverChanged, this);
        if (pa_operation *op = pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK, nullptr, nullptr))
            pa_operation_unref(op);
    }

    static void serverChanged(pa_context *c, pa_subscription_event_type_t event, uint32_t index, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK
            || (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW || self->closing)
            return;
        if (pa_operation *op = pa_context_get_sink_info_by_index(c, index, &Loop::sinkAdded, self))
            pa_operation_unref(op);
    }

    static void sinkAdded(pa_context *c, const pa_sink_info *info, int eol, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        if (eol || !info || !info->name || self->closing || !self->stream
            || pa_stream_get_state(self->stream) != PA_STREAM_READY || self->device != info->name
            || pa_stream_get_device_index(self->stream) == info->index)
            return;
        if (pa_operation *op = pa_context_move_sink_input_by_index(c, pa_stream_get_index(self->stream), info->index,
                                                                   nullptr, nullptr))
            pa_operation_unref(op);
    }

    // A stream that never played gets its first sound only after what its device already holds
    // (an idle device may hold seconds); one that played and ran dry has the device take back the
    // silence it played meanwhile. A moment of silence, what a file's start lacks of the pre-buffer,
    // has it play from the start. Live sound waits here until the server plays the stream: written
    // now, it would wait in the server for as long, and be heard that late.
    void startPlaying()
    {
        const qsizetype kept = kind != Kind::Live ? std::min(pending.size(), kPrebufferBytes) : 0;
        const qsizetype missing = kPrebufferBytes - kept;
        if (missing == 0)
            return;
        const QByteArray silence(missing, '\0');
        if (pa_stream_write(stream, silence.constData(), size_t(silence.size()), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            fail(QStringLiteral("Failed to write: ") + error(context));
    }

    static void started(pa_stream *, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        // Refilled after a hole: a sound after a quiet starts again at the usual pre-buffer.
        if (self->refilling) {
            self->refilling = false;
            self->askForBuffer(kPrebufferBytes);
        }
        if (self->played)
            return;
        // What waited for the device goes now, as much of the newest as the silence the server
        // still holds leaves of the pre-buffer: the sound starts at the delay it has after any
        // quiet. The backlog rule counts from here.
        self->played = true;
        self->windowStartUs = nowUs();
        self->leastHeld = std::numeric_limits<qsizetype>::max();
        if (self->kind == Kind::Live) {
            const qsizetype room = std::max<qsizetype>(0, kPrebufferBytes - self->serverHeld());
            if (self->pending.size() > room)
                self->pending.remove(0, self->pending.size() - room);
        }
        self->flush();
    }

    static void ranDry(pa_stream *, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        if (self->played && self->kind != Kind::File && !self->held)
            self->ranDryUs = nowUs();
    }

    static void writable(pa_stream *, size_t, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        self->askedUs = nowUs();
        self->flush();
    }

    // What the server holds of this stream, as it last asked for more.
    qsizetype serverHeld() const
    {
        const size_t free = pa_stream_writable_size(stream);
        return free == size_t(-1) || free >= serverLength ? 0 : qsizetype(serverLength - free);
    }

    // What waits of a sound that comes ahead stays within kAheadKeptBytes, the newest of it.
    void keepAheadWithinBounds()
    {
        if (pending.size() > kAheadKeptBytes)
            pending.remove(0, pending.size() - kAheadKeptBytes);
    }

    void cork()
    {
        if (pa_operation *op = pa_stream_cork(stream, held ? 1 : 0, nullptr, nullptr))
            pa_operation_unref(op);
    }

    // Hands the server what it asks for, up to its lead, once it plays the stream (a sound that
    // comes ahead, from the start); a file's sound, all of it, from the start (the server takes
    // more than it asks for, up to its buffer's most, which the file's lead stays far below).
    void flush()
    {
        if (pending.isEmpty() || currentPhase() != Phase::Open || (kind == Kind::Live && !played))
            return;
        const size_t free = pa_stream_writable_size(stream);
        if (free == size_t(-1))
            return;
        qsizetype n = kind == Kind::File ? pending.size()
                                         : std::min({qsizetype(free), serverLead() - serverHeld(), pending.size()});
        n -= n % 2;
        if (n <= 0)
            return;
        if (pa_stream_write(stream, pending.constData(), size_t(n), nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            fail(QStringLiteral("Failed to write: ") + error(context));
            return;
        }
        pending.remove(0, n);
        if (tail)
            pa_context_rttime_restart(context, tail, pa_rtclock_now() + kTailUs);
        else
            tail = pa_context_rttime_new(context, pa_rtclock_now() + kTailUs, &Loop::tailDue, this);
    }

    static void tailDue(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        if (self->stream && self->currentPhase() == Phase::Open)
            if (pa_operation *op = pa_stream_trigger(self->stream, nullptr, nullptr))
                pa_operation_unref(op);
    }

    // A backlog was found: `amount` of it may go even where no quiet comes.
    void startDraining(qint64 now, qsizetype amount)
    {
        if (!draining) {
            draining = true;
            drainingSinceUs = now;
        }
        toDrop = std::max(toDrop, amount);
    }

    // Drops what waits beyond the usual (here and in the server) in the quiet of what waits here;
    // after a second, what the backlog was found to be, the oldest first, quiet or not.
    void drain(qint64 now)
    {
        const qsizetype excess = pending.size() + serverHeld() - backlogKept();
        qsizetype gone = excess > 0 ? dropQuiet(pending, excess) : 0;
        toDrop = std::max<qsizetype>(0, toDrop - gone);
        const bool late = now - drainingSinceUs >= kQuietWaitUs;
        if (late && toDrop > 0) {
            const qsizetype old = std::min(toDrop, pending.size());
            pending.remove(0, old);
            toDrop -= old;
            gone += old;
        }
        if (excess - gone <= 0 || (late && toDrop == 0)) {
            draining = false;
            toDrop = 0;
        }
    }

    // Sound that comes back soon after the server ran dry was a hole: the stream keeps a step more
    // from now on. The server plays again once it holds the pre-buffer and that reserve, so that
    // the next late wake-up finds it; a burst that already brings as much plays at once. Long
    // without a hole, a step goes again.
    void keepReserve(qint64 now)
    {
        const bool hole = ranDryUs != 0 && now - ranDryUs <= kHoleUs;
        ranDryUs = 0;
        if (hole) {
            reserve = std::min(reserve + kReserveStepBytes, kReserveMostBytes);
            lastHoleUs = now;
            if (stream) {
                askForBuffer(kPrebufferBytes + reserve);
                refilling = true;
            }
        } else if (reserve > 0 && now - lastHoleUs >= kReserveKeptUs) {
            reserve -= kReserveStepBytes;
            lastHoleUs = now;
        }
    }

    void askForBuffer(qsizetype prebuffer)
    {
        const pa_buffer_attr attr = bufferAttributes(prebuffer);
        if (pa_operation *op = pa_stream_set_buffer_attr(stream, &attr, &Loop::bufferSet, this))
            pa_operation_unref(op);
    }

    static void bufferSet(pa_stream *s, int, void *data)
    {
        auto *self = static_cast<Loop *>(data);
        const InCallback marked(self);
        if (const pa_buffer_attr *attr = pa_stream_get_buffer_attr(s))
            self->serverLength = attr->tlength;
    }

    void take(const char *data, qsizetype size)
    {
        if (currentPhase() == Phase::Failed)
            return;
        if (kind == Kind::Ahead) {
            keepReserve(nowUs());
            pending.append(data, size);
            keepAheadWithinBounds();
            flush();
            return;
        }
        if (kind == Kind::File) {
            // A stream still connecting keeps what a server that did not play it yet would.
            if (pending.size() + size > kUnplayedKeptBytes)
                pending.remove(0, std::min(pending.size(), pending.size() + size - kUnplayedKeptBytes));
            pending.append(data, size);
            flush();
            return;
        }
        const qint64 now = nowUs();
        keepReserve(now);
        const bool heldOff = played && serverHeld() >= serverLead() && now - askedUs >= kHeldOffUs;
        if (pending.size() > kBurstKeptBytes) {
            pending.remove(0, pending.size() - kBurstKeptBytes);
            // What the burst left beyond the usual is a backlog at once; what comes after it is
            // measured from its end.
            if (played && !heldOff)
                startDraining(now, pending.size() + serverHeld() - backlogKept());
            windowStartUs = now;
            leastHeld = std::numeric_limits<qsizetype>::max();
        }
        if (played) {
            const qsizetype held = pending.size() + serverHeld();
            leastHeld = std::min(leastHeld, held);
            if (now - windowStartUs >= kBacklogWindowUs) {
                if (leastHeld > backlogKept())
                    startDraining(now, leastHeld - backlogKept());
                windowStartUs = now;
                leastHeld = held;
            }
        }
        pending.append(data, size);
        if (draining)
            drain(now);
        flush();
    }
};

AgoraRtcPlaybackStream::AgoraRtcPlaybackStream(const QString &label, const QString &device, const QString &tag,
                                               std::function<void(const QString &error)> onFailed, Kind kind)
    : m_loop(std::make_unique<Loop>())
{
    m_loop->label = label;
    m_loop->kind = kind;
    m_loop->device = device.toUtf8();
    m_loop->tag = tag.toUtf8();
    m_loop->onFailed = std::move(onFailed);
}

AgoraRtcPlaybackStream::~AgoraRtcPlaybackStream()
{
    Loop &loop = *m_loop;
    if (!loop.mainloop)
        return;
    {
        const Locked held(loop.mainloop, &loop);
        loop.closing = true;
        if (loop.tail) {
            pa_threaded_mainloop_get_api(loop.mainloop)->time_free(loop.tail);
            loop.tail = nullptr;
        }
        if (loop.stream) {
            pa_stream_set_state_callback(loop.stream, nullptr, nullptr);
            pa_stream_set_write_callback(loop.stream, nullptr, nullptr);
            pa_stream_set_started_callback(loop.stream, nullptr, nullptr);
            pa_stream_set_underflow_callback(loop.stream, nullptr, nullptr);
            pa_stream_disconnect(loop.stream);
            pa_stream_unref(loop.stream);
            loop.stream = nullptr;
        }
        if (loop.context) {
            pa_context_set_state_callback(loop.context, nullptr, nullptr);
            pa_context_set_subscribe_callback(loop.context, nullptr, nullptr);
            pa_context_disconnect(loop.context);
            pa_context_unref(loop.context);
            loop.context = nullptr;
        }
    }
    pa_threaded_mainloop_stop(loop.mainloop);
    pa_threaded_mainloop_free(loop.mainloop);
}

bool AgoraRtcPlaybackStream::open()
{
    Loop &loop = *m_loop;
    if (loop.mainloop)
        return loop.currentPhase() != Loop::Phase::Failed;
    loop.mainloop = pa_threaded_mainloop_new();
    if (!loop.mainloop) {
        loop.fail(QStringLiteral("Failed to start the sound server's connection"));
        return false;
    }
    pa_threaded_mainloop_set_name(loop.mainloop, "pemvo-speaker");
    bool started = false;
    {
        const Locked held(loop.mainloop, &loop);
        QString name = QCoreApplication::applicationName();
        if (name.isEmpty())
            name = QStringLiteral("PemVo");
        loop.context = pa_context_new(pa_threaded_mainloop_get_api(loop.mainloop), name.toUtf8().constData());
        if (loop.context) {
            pa_context_set_state_callback(loop.context, &Loop::contextChanged, &loop);
            started = pa_context_connect(loop.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
            if (!started)
                loop.fail(QStringLiteral("Failed to connect: ") + Loop::error(loop.context));
        } else {
            loop.fail(QStringLiteral("Failed to connect: out of memory"));
        }
    }
    if (started && pa_threaded_mainloop_start(loop.mainloop) < 0) {
        const Locked held(loop.mainloop, &loop);
        loop.fail(QStringLiteral("Failed to start the sound server's connection"));
        return false;
    }
    // The loop writes to the server as it asks: live sound, whose lateness is heard. The job is
    // added under the loop's lock: the loop may run it, and free its event, at once.
    if (started) {
        const Locked held(loop.mainloop, &loop);
        pa_threaded_mainloop_once_unlocked(
            loop.mainloop,
            [](pa_threaded_mainloop *, void *) { AgoraRtcRealtime::promoteThisThread("speaker stream"); }, nullptr);
    }
    return started;
}

bool AgoraRtcPlaybackStream::waitOpen(std::chrono::milliseconds wait)
{
    std::unique_lock<std::mutex> lock(m_loop->phaseMutex);
    m_loop->phaseChanged.wait_for(lock, wait, [&] { return m_loop->phase != Loop::Phase::Connecting; });
    return m_loop->phase == Loop::Phase::Open;
}

bool AgoraRtcPlaybackStream::isOpen() const
{
    return m_loop->currentPhase() == Loop::Phase::Open;
}

void AgoraRtcPlaybackStream::write(const char *data, qsizetype size)
{
    if (!m_loop->mainloop || size <= 0)
        return;
    const Locked held(m_loop->mainloop, m_loop.get());
    m_loop->take(data, size - size % 2);
}

void AgoraRtcPlaybackStream::setHeld(bool hold)
{
    if (!m_loop->mainloop)
        return;
    const Locked held(m_loop->mainloop, m_loop.get());
    if (m_loop->held == hold)
        return;
    m_loop->held = hold;
    if (m_loop->stream && m_loop->currentPhase() == Loop::Phase::Open)
        m_loop->cork();
}

void AgoraRtcPlaybackStream::takeLeadFrom(AgoraRtcPlaybackStream &other)
{
    if (!m_loop->mainloop || !other.m_loop->mainloop || &other == this)
        return;
    // One stream's lock at a time: the lead leaves the other before it comes here.
    QByteArray lead;
    {
        const Locked held(other.m_loop->mainloop, other.m_loop.get());
        lead = std::exchange(other.m_loop->pending, QByteArray());
    }
    if (lead.isEmpty())
        return;
    const Locked held(m_loop->mainloop, m_loop.get());
    m_loop->pending.prepend(lead);
    m_loop->keepAheadWithinBounds();
    m_loop->flush();
}
