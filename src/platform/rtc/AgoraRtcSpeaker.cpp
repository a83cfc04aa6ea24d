#include "platform/rtc/AgoraRtcSpeaker.h"

#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcPlaybackStream.h"

#include <gst/gst.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// How long a new stream may take to open before the sound goes to it (and what it replaces stops)
// anyway.
constexpr std::chrono::seconds kOpenWait{2};
// What a replaced stream still holds when the sound goes to the new one: it plays that out first,
// so that a move loses none of it (its server's and device's buffers, and a little).
constexpr std::chrono::milliseconds kPlayOut{120};
// How long a move off a device the server no longer lists waits for the play back to it (a loose
// plug): the server plays the old stream on its default meanwhile.
constexpr std::chrono::milliseconds kComebackWait{200};
constexpr std::chrono::milliseconds kWaitStep{5};
// The most of a sound that comes ahead kept while its stream opens: its start, unless the stream
// takes longer than this less the lead.
constexpr qsizetype kEarlyMostBytes = 1000 * AgoraRtcGst::kAudioRate / 1000 * 2;

// A stream is never freed on its own thread (where its failure is told): the device thread frees it.
void releaseOnDeviceThread(std::shared_ptr<AgoraRtcPlaybackStream> stream)
{
    if (stream)
        AgoraRtcDeviceThread::post([stream = std::move(stream)]() mutable { stream.reset(); });
}

} // namespace

// What the device thread, the streams' threads and the pushing threads share with the owner. A
// stream's thread holds its stream's lock when it takes this one: nothing takes a stream's lock, or
// frees a stream, while holding it.
struct AgoraRtcSpeaker::State
{
    std::mutex mutex;
    quint64 play = 0; // the current play; a job or error of an earlier one changes nothing
    bool failed = false;
    bool closed = false;
    bool paused = false;
    std::shared_ptr<AgoraRtcPlaybackStream> source; // the playing speaker's stream, once it opened
    // A sound that comes ahead (Kind::Ahead) is its own start and lead: what comes while a play's
    // stream opens, with none playing before it, waits for it (the newest kEarlyMostBytes).
    bool keepsEarly = false;
    QByteArray early;
    std::function<void()> onFailed;
    std::function<void()> onOpened;

    void fail(quint64 which)
    {
        std::shared_ptr<AgoraRtcPlaybackStream> failedStream;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed || failed || which != play)
                return;
            failed = true;
            keepsEarly = false;
            early.clear();
            failedStream = std::move(source);
            if (onFailed)
                onFailed();
        }
        releaseOnDeviceThread(std::move(failedStream));
    }
};

AgoraRtcSpeaker::AgoraRtcSpeaker(const QString &name, AgoraRtcPlaybackStream::Kind kind)
    : m_name(name)
    , m_kind(kind)
    , m_state(std::make_shared<State>())
{
}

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
    if (device == QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId)) {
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
        m_state->keepsEarly = m_kind == AgoraRtcPlaybackStream::Kind::Ahead;
        m_state->early.clear();
    }
    // A move off a device that went waits on the device thread for a play that supersedes it, should
    // the device come back; the old stream plays out what it holds only where it was opened or where
    // the sound goes now: one the server moved elsewhere would be heard there, and stops first.
    const SoundServerWatch *watch = SoundServerWatch::instance();
    const QString runs = m_stream ? watch->streamDevice(m_tag) : QString();
    const struct
    {
        bool offGone;
        bool playOut;
    } move{m_stream && !previous.isEmpty() && !watch->lists(previous) && !failedBefore,
           runs.isEmpty() || runs == previous || runs == (device.isEmpty() ? watch->devices().defaultSpeaker : device)};
    m_playing = true;
    m_tag = AgoraRtcGst::newSoundStreamTag();
    // What played so far goes on until the new stream plays (or cannot): the device thread stops it.
    std::shared_ptr<AgoraRtcPlaybackStream> replaced =
        std::exchange(m_stream, std::make_shared<AgoraRtcPlaybackStream>(
                                    m_name, device, m_tag,
                                    [weak = std::weak_ptr<State>(m_state), which](const QString &) {
                                        // A speaker that goes as it plays, or a device the server no longer has.
                                        if (const std::shared_ptr<State> state = weak.lock())
                                            state->fail(which);
                                    },
                                    m_kind));
    AgoraRtcDeviceThread::post([state = m_state, stream = m_stream, replaced, which, move,
                                handsOnLead = m_kind == AgoraRtcPlaybackStream::Kind::Ahead]() mutable {
        const auto superseded = [&] {
            std::lock_guard<std::mutex> lock(state->mutex);
            return state->closed || which != state->play;
        };
        for (auto waited = kWaitStep; move.offGone && waited <= kComebackWait && !superseded(); waited += kWaitStep)
            std::this_thread::sleep_for(kWaitStep);
        if (replaced && !move.playOut)
            replaced.reset();
        // A speaker stopped or closed meanwhile is never opened.
        if (!superseded() && stream->open()) {
            stream->waitOpen(kOpenWait);
            const bool replacedPlays = replaced && replaced->isOpen();
            bool movedHere = false;
            // Held from its first sound when paused; a stream's lock is never taken under the state's.
            const auto paused = [&] {
                std::lock_guard<std::mutex> lock(state->mutex);
                return state->paused;
            };
            const bool heldAtFirst = paused();
            stream->setHeld(heldAtFirst);
            std::shared_ptr<AgoraRtcPlaybackStream> before;
            // What came while it opened plays first, in order: the sound comes here once none waits.
            for (QByteArray early;; stream->write(early.constData(), early.size())) {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (state->closed || state->failed || which != state->play)
                    break;
                if (!state->early.isEmpty()) {
                    early = std::exchange(state->early, QByteArray());
                    continue;
                }
                before = std::exchange(state->source, stream);
                state->keepsEarly = false;
                movedHere = move.playOut && replacedPlays;
                if (state->onOpened)
                    state->onOpened();
                break;
            }
            // A pause or play-on since went to the stream before.
            if (const bool heldNow = paused(); heldNow != heldAtFirst)
                stream->setHeld(heldNow);
            // What the stream played before still had in hand plays here, from where that one is.
            if (before && handsOnLead)
                stream->takeLeadFrom(*before);
            before.reset();
            // A play posted meanwhile ends the play-out: this stream is left too.
            for (auto waited = kWaitStep; movedHere && waited <= kPlayOut && !superseded(); waited += kWaitStep)
                std::this_thread::sleep_for(kWaitStep);
        }
        stream.reset();
        replaced.reset();
    });
}

void AgoraRtcSpeaker::stop()
{
    std::shared_ptr<AgoraRtcPlaybackStream> source;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        ++m_state->play;
        source = std::move(m_state->source);
        m_state->keepsEarly = false;
        m_state->early.clear();
    }
    source.reset();
    m_playing = false;
    // After the opening posted before it.
    releaseOnDeviceThread(std::move(m_stream));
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

void AgoraRtcSpeaker::setPaused(bool paused)
{
    std::shared_ptr<AgoraRtcPlaybackStream> source;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->paused = paused;
        source = m_state->source;
    }
    if (source)
        source->setHeld(paused);
}

void AgoraRtcSpeaker::push(const QByteArray &pcm)
{
    std::shared_ptr<AgoraRtcPlaybackStream> source;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        source = m_state->source;
        if (!source && m_state->keepsEarly) {
            m_state->early.append(pcm);
            if (m_state->early.size() > kEarlyMostBytes)
                m_state->early.remove(0, m_state->early.size() - kEarlyMostBytes);
            return;
        }
    }
    if (source)
        source->write(pcm.constData(), pcm.size());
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

bool AgoraRtcSpeaker::canOpenAgain(const QString &device)
{
    const SoundServerWatch *watch = SoundServerWatch::instance();
    return device != QLatin1String(AgoraRtcMediaConfig::kNullSpeakerId) && watch->answers()
           && (device.isEmpty() ? !watch->devices().speakers.isEmpty() : watch->lists(device));
}

bool AgoraRtcSpeaker::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->source != nullptr;
}

void AgoraRtcSpeaker::push(GstBuffer *buffer)
{
    std::shared_ptr<AgoraRtcPlaybackStream> source;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        source = m_state->source;
    }
    GstMapInfo map;
    if (source && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        source->write(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
}
