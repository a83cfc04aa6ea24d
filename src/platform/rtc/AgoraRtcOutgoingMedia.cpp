#include "platform/rtc/AgoraRtcOutgoingMedia.h"

#include "general/utils/logger/Log.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "platform/rtc/AgoraRtcPeerConnection.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kCameraFps = 15;

} // namespace

AgoraRtcOutgoingMedia::AgoraRtcOutgoingMedia(LocalFrame localFrame) : m_localFrame(std::move(localFrame))
{
    // The members still hear it: only this machine goes without, until a poll opens it again. Once
    // for a fault, not each second it lasts.
    m_mixSpeaker.setFailureHandler([this] {
        if (!m_mixSpeakerFaulty.exchange(true))
            logWarning(QStringLiteral("media courseware sound is not played here: the speaker cannot open"));
    });
}

AgoraRtcOutgoingMedia::~AgoraRtcOutgoingMedia()
{
    stopCapture();
}

void AgoraRtcOutgoingMedia::stopCapture()
{
    m_cameraCapture.reset();
    m_microphoneCapture.reset();
    m_silenceCapture.reset();
    m_cameraKey.clear();
    m_microphoneKey.clear();
    stopMix();
}

void AgoraRtcOutgoingMedia::setSources(const Sources &sources)
{
    const QString cameraKey =
        sources.testPattern
            ? QStringLiteral("test %1x%2").arg(sources.cameraSize.width()).arg(sources.cameraSize.height())
            : QString();
    if (cameraKey != m_cameraKey) {
        m_cameraCapture.reset();
        m_cameraKey = cameraKey;
        if (!cameraKey.isEmpty()) {
            m_cameraCapture.reset(AgoraRtcGst::Capture::video(QStringLiteral("videotestsrc is-live=true pattern=smpte"),
                                                              sources.cameraSize.width(), sources.cameraSize.height(),
                                                              kCameraFps, [this](const QImage &frame) {
                                                                  sendCameraFrame(frame);
                                                                  if (m_localFrame)
                                                                      m_localFrame(frame);
                                                              }));
        }
    }
    if (sources.microphone != m_microphoneKey) {
        m_microphoneCapture.reset();
        m_microphoneFaulty = false;
        m_microphoneKey = sources.microphone;
        m_microphoneDevice = sources.microphoneDevice;
        if (sources.microphone.isEmpty()) {
            m_silenceCapture.reset();
        } else {
            // A peer connection offers only once its sound has started: without any, the members
            // would get no picture either. The silence runs from the start.
            if (!m_silenceCapture)
                m_silenceCapture.reset(
                    AgoraRtcGst::Capture::audio(QString::fromLatin1(kSilence), [this](const QByteArray &pcm) {
                        sendMicrophoneFrame(pcm, AgoraRtcSoundPacer::Source::Silence);
                    }));
            if (sources.microphone != QLatin1String(kSilence))
                startMicrophone(sources.microphone);
        }
    }
}

void AgoraRtcOutgoingMedia::retryFailedMicrophone()
{
    if (m_microphoneFailed && m_microphoneCapture)
        startMicrophone(m_microphoneKey);
}

void AgoraRtcOutgoingMedia::keepSoundInPlace()
{
    // A microphone whose stream failed (the server ended it, say) opens again while the server
    // answers and lists its device.
    const SoundServerWatch *watch = SoundServerWatch::instance();
    if (m_microphoneFailed && m_microphoneCapture && !m_microphoneDevice.isEmpty() && watch->answers()
        && watch->lists(m_microphoneDevice)) {
        startMicrophone(m_microphoneKey);
    } else if (m_microphoneCapture && m_microphoneCapture->runsElsewhere(m_microphoneDevice)) {
        logInfo(QStringLiteral("media microphone moves back to %1").arg(m_microphoneDevice));
        startMicrophone(m_microphoneKey);
    }
    if (m_mix.path.isEmpty())
        return;
    // The courseware sound's speaker, as a member's: one whose stream failed (the server ended it,
    // say) opens again while the server answers and lists its device.
    if (m_mixSpeaker.hasFailed()) {
        if (AgoraRtcSpeaker::canOpenAgain(m_mix.speaker))
            m_mixSpeaker.play(m_mix.speaker);
        return;
    }
    if (m_mixSpeaker.isOpen() && m_mixSpeakerFaulty.exchange(false))
        logInfo(QStringLiteral("media courseware sound plays here again"));
    m_mixSpeaker.keepInPlace();
}

void AgoraRtcOutgoingMedia::startMicrophone(const QString &source)
{
    microphoneQuiet();
    m_microphoneFailed = false;
    m_microphoneCapture.reset(AgoraRtcGst::Capture::device(
        source,
        [this](const QByteArray &pcm) {
            if (m_microphoneFaulty.load(std::memory_order_relaxed) && m_microphoneFaulty.exchange(false))
                logInfo(QStringLiteral("media microphone records again"));
            sendMicrophoneFrame(pcm, AgoraRtcSoundPacer::Source::Microphone);
        },
        [this](bool delivered) {
            microphoneQuiet();
            m_microphoneFailed = true;
            // Once for a fault: a failed microphone is tried again each second.
            if (m_microphoneFaulty.exchange(true))
                return;
            logWarning(delivered ? QStringLiteral("media microphone stopped: the members hear silence")
                                 : QStringLiteral("media microphone cannot open: the members hear silence"));
        }));
    if (!m_microphoneCapture)
        logWarning(QStringLiteral("media microphone cannot open: the members hear silence"));
}

void AgoraRtcOutgoingMedia::addPeer(AgoraRtcPeerConnection *peer)
{
    const std::scoped_lock lock(m_videoMutex, m_mutex);
    if (!m_peers.contains(peer))
        m_peers.append(peer);
}

void AgoraRtcOutgoingMedia::removePeer(AgoraRtcPeerConnection *peer)
{
    const std::scoped_lock lock(m_videoMutex, m_mutex);
    m_peers.removeAll(peer);
}

void AgoraRtcOutgoingMedia::setOutgoingFrameFilter(std::function<void(QImage &)> filter)
{
    std::lock_guard<std::mutex> lock(m_videoMutex);
    m_outgoingFilter = std::move(filter);
}

void AgoraRtcOutgoingMedia::setAudioFrameObserver(agora::media::IAudioFrameObserver *observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_audioFrameObserver = observer;
}

agora::media::IAudioFrameObserver *AgoraRtcOutgoingMedia::audioFrameObserver() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_audioFrameObserver;
}

void AgoraRtcOutgoingMedia::sendCameraFrame(const QImage &frame)
{
    if (!m_sendCamera)
        return;
    std::lock_guard<std::mutex> lock(m_videoMutex);
    if (m_peers.isEmpty())
        return;
    QImage outgoing = frame;
    if (m_outgoingFilter)
        m_outgoingFilter(outgoing);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushVideo(outgoing);
}

void AgoraRtcOutgoingMedia::sendScreenFrame(const QImage &frame)
{
    std::lock_guard<std::mutex> lock(m_videoMutex);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushVideo(frame);
}

void AgoraRtcOutgoingMedia::microphoneQuiet()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pacer.microphoneQuiet();
}

void AgoraRtcOutgoingMedia::sendMicrophoneFrame(QByteArray pcm, AgoraRtcSoundPacer::Source source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const qint64 nowUs = g_get_monotonic_time();
    qint64 holeUs = 0;
    if (!m_pacer.admit(source, nowUs, &holeUs))
        return;
    // The courseware sound of a time nothing went out for is not sent later: it keeps its timing.
    m_mixPending.skip(holeUs, nowUs);
    // Recorded sound passes the audio-frame observer before it is mixed, measured and sent; the lock
    // keeps an observer being unregistered from going while it runs.
    if (m_audioFrameObserver) {
        agora::media::AudioFrame frame;
        frame.samples = int(pcm.size() / 2);
        frame.bytesPerSample = 2;
        frame.channels = 1;
        frame.samplesPerSec = AgoraRtcGst::kAudioRate;
        frame.buffer = pcm.data();
        m_audioFrameObserver->onRecordAudioFrame(frame);
    }
    m_mixPending.mixInto(pcm, m_mixReplaces);
    if (m_audioMuted)
        pcm.fill('\0');
    const double db = AgoraRtcGst::rmsDb(reinterpret_cast<const qint16 *>(pcm.constData()), pcm.size() / 2);
    const double power = 0.85 * std::pow(10.0, m_levelDb.load() / 10.0) + 0.15 * std::pow(10.0, db / 10.0);
    m_levelDb = power <= 1e-10 ? -100.0 : 10.0 * std::log10(power);
    for (AgoraRtcPeerConnection *peer : std::as_const(m_peers))
        peer->pushAudio(pcm);
}

void AgoraRtcOutgoingMedia::startMix(const Mix &mix)
{
    const Mix next = mix; // may be m_mix itself, which stopMix clears
    stopMix();
    m_mix = next;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mixReplaces = next.replace;
        m_mixToMembers = next.toMembers;
    }
    m_mixSpeaker.play(next.speaker);
    m_mixHeard = false;
    m_mixCapture.reset(AgoraRtcGst::Capture::audio(
        QStringLiteral("filesrc name=file ! decodebin"),
        [this](const QByteArray &pcm) {
            m_mixHeard = true;
            m_mixSpeaker.push(pcm);
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_mixToMembers)
                return;
            m_mixPending.append(pcm, g_get_monotonic_time());
        },
        AgoraRtcGst::Capture::Pace::Ahead, next.path, next.ended,
        [failed = next.failed](bool) {
            if (failed)
                failed();
        }));
}

void AgoraRtcOutgoingMedia::restartMix()
{
    if (m_mix.path.isEmpty())
        return;
    // What is left of the last round still goes out before the new one's start: each round keeps
    // its length.
    m_mixHeard = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mixPending.restart();
    }
    if (!m_mixCapture || !m_mixCapture->rewind(AgoraRtcGst::Capture::Lead::InHand))
        startMix(m_mix);
}

void AgoraRtcOutgoingMedia::followMixSpeaker(const QString &speaker)
{
    if (m_mix.path.isEmpty())
        return;
    if (speaker == m_mix.speaker && !m_mixSpeaker.hasFailed()) {
        m_mixSpeaker.keepInPlace();
        return;
    }
    m_mix.speaker = speaker;
    m_mixSpeaker.play(speaker);
}

void AgoraRtcOutgoingMedia::pauseMix(bool paused)
{
    // What was decoded ahead waits, here and for the members, and plays on from where it was.
    if (m_mixCapture)
        m_mixCapture->setPaused(paused);
    m_mixSpeaker.setPaused(paused);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixPending.setPaused(paused, g_get_monotonic_time());
}

void AgoraRtcOutgoingMedia::stopMix()
{
    m_mixCapture.reset();
    m_mixSpeaker.stop();
    m_mixSpeaker.setPaused(false);
    m_mix = Mix{};
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixPending.clear();
}
