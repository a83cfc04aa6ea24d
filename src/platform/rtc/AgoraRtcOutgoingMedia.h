#pragma once
// What the media engine sends: the local capture pipelines (test-pattern camera, microphone, the
// courseware sound being mixed in) and the hand-over of their frames to every peer connection.
//
// Threads: the calls below are made on the main thread, except where said otherwise; the capture
// callbacks run on the pipelines' streaming threads. Everything both sides touch is either behind
// a lock (m_mutex for the sound, m_videoMutex for the pictures) or atomic.

#include "platform/rtc/AgoraMediaEngine.h"
#include "platform/rtc/AgoraRtcMixQueue.h"
#include "platform/rtc/AgoraRtcSoundPacer.h"
#include "platform/rtc/AgoraRtcSpeaker.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class AgoraRtcPeerConnection;
namespace AgoraRtcGst {
class Capture;
}

class AgoraRtcOutgoingMedia
{
public:
    // What the members hear from a machine without a microphone.
    static constexpr char kSilence[] = "audiotestsrc is-live=true wave=silence";

    // What should be capturing. An empty microphone source: none.
    struct Sources
    {
        bool testPattern = false;
        QSize cameraSize;
        QString microphone;       // a GStreamer source description
        QString microphoneDevice; // the sound server's source it opens, if one
    };
    // Called on the camera's streaming thread with each test-pattern frame, after it went out.
    using LocalFrame = std::function<void(const QImage &)>;

    explicit AgoraRtcOutgoingMedia(LocalFrame localFrame);
    ~AgoraRtcOutgoingMedia();
    AgoraRtcOutgoingMedia(const AgoraRtcOutgoingMedia &) = delete;
    AgoraRtcOutgoingMedia &operator=(const AgoraRtcOutgoingMedia &) = delete;

    // Starts and stops the capture pipelines to match; unchanged ones keep running.
    void setSources(const Sources &sources);
    // Opens the microphone again if it could not open or stopped.
    void retryFailedMicrophone();
    // The microphone and the courseware sound go back to their devices, should the server have
    // moved them elsewhere (a device that went, or flapped).
    void keepSoundInPlace();
    // Stops every capture pipeline, waiting for their streaming threads.
    void stopCapture();

    // The peer connections that get what is sent. A removed one gets nothing more once this returns.
    void addPeer(AgoraRtcPeerConnection *peer);
    void removePeer(AgoraRtcPeerConnection *peer);

    // Any thread.
    void setCameraSent(bool sent) { m_sendCamera = sent; }
    void setAudioMuted(bool muted) { m_audioMuted = muted; }
    double localLevelDb() const { return m_levelDb.load(); }
    void setOutgoingFrameFilter(std::function<void(QImage &)> filter);
    void setAudioFrameObserver(agora::media::IAudioFrameObserver *observer);
    agora::media::IAudioFrameObserver *audioFrameObserver() const;

    // Any thread: a camera frame (Format_RGB32 at the profile's size), and 10 ms of sound from the
    // microphone or the silence in its place.
    void sendCameraFrame(const QImage &frame);
    void sendMicrophoneFrame(QByteArray pcm, AgoraRtcSoundPacer::Source source);
    // Any thread: a shared screen's picture, which no filter sees.
    void sendScreenFrame(const QImage &frame);

    // The courseware sound being mixed, decoded a little ahead of real time (the lead a stalled
    // machine, or a round that starts late, plays on from): it joins (or replaces) the
    // microphone's for the members when `toMembers`, and plays on this machine's `speaker` (a
    // PulseAudio sink name; empty: the default; the null speaker: not played here), in step. `ended`
    // is called on a streaming thread at each end of the file, as far ahead.
    struct Mix
    {
        QString path;
        bool replace = false;
        bool toMembers = true;
        QString speaker;
        std::function<void()> ended;
        std::function<void()> failed; // once, when the file cannot be played
    };
    void startMix(const Mix &mix);
    // The same sound again from its start (a new round), without rebuilding its pipeline.
    void restartMix();
    void pauseMix(bool paused);
    // The courseware sound moves to `speaker` (as Mix::speaker), if it plays here.
    void followMixSpeaker(const QString &speaker);
    void stopMix();
    QString mixPath() const { return m_mix.path; }
    // Whether the round that plays (or just ended) gave any sound.
    bool mixRoundHeard() const { return m_mixHeard; }

private:
    void startMicrophone(const QString &source);
    QString m_microphoneDevice;
    void microphoneQuiet();

    const LocalFrame m_localFrame;

    // Main thread only. The pipelines' callbacks reach this object; each is stopped (its threads
    // joined) before this object goes.
    std::unique_ptr<AgoraRtcGst::Capture> m_cameraCapture;
    // The microphone opens, and closes, on the device thread; until it delivers, and whenever it
    // stops delivering, the silence goes out in its place.
    std::unique_ptr<AgoraRtcGst::Capture> m_microphoneCapture;
    std::unique_ptr<AgoraRtcGst::Capture> m_silenceCapture;
    std::unique_ptr<AgoraRtcGst::Capture> m_mixCapture;
    QString m_cameraKey;
    QString m_microphoneKey;
    Mix m_mix;
    // A fault of the courseware sound's speaker told in the log, until it plays again; declared
    // before the speaker, whose failure handler sets it.
    std::atomic<bool> m_mixSpeakerFaulty{false};
    // The courseware sound on this machine, opened on the device thread.
    AgoraRtcSpeaker m_mixSpeaker{QStringLiteral("mixing"), AgoraRtcPlaybackStream::Kind::Ahead};

    // Main thread writes, streaming threads read and call. The pictures have a lock of their own:
    // a picture can take long to make on a busy machine, and the microphone's thread, which runs
    // real-time, must never wait behind it. The peers change under both locks (m_videoMutex
    // first) and are read under either.
    mutable std::mutex m_videoMutex;
    std::function<void(QImage &)> m_outgoingFilter; // under m_videoMutex
    mutable std::mutex m_mutex;
    QList<AgoraRtcPeerConnection *> m_peers;
    agora::media::IAudioFrameObserver *m_audioFrameObserver = nullptr;
    AgoraRtcMixQueue m_mixPending; // decoded courseware sound not yet mixed in
    bool m_mixReplaces = false;
    bool m_mixToMembers = false;
    AgoraRtcSoundPacer m_pacer; // the microphone's frames and the silence in their gaps

    // Any thread.
    std::atomic<bool> m_sendCamera{true};
    std::atomic<bool> m_audioMuted{false};
    std::atomic<double> m_levelDb{-100.0}; // written under m_mutex
    std::atomic<bool> m_microphoneFailed{false};
    // A fault told in the log, until the microphone delivers again.
    std::atomic<bool> m_microphoneFaulty{false};
    std::atomic<bool> m_mixHeard{false};
};
