#pragma once
// One WebRTC peer connection to a remote member of the media channel, over GStreamer's webrtcbin:
// Opus and VP8 both ways, DTLS-SRTP. The engine feeds it the outgoing sound and picture and
// carries its offers, answers and candidates to the remote member; it hands back the decoded
// picture and plays the remote sound.
//
// Lives on the main thread; pushVideo, pushAudio and the level readers may be called from any
// thread.

#include "platform/rtc/AgoraRtcHandOver.h"
#include "platform/rtc/AgoraRtcMediaConfig.h"
#include "platform/rtc/AgoraRtcSpeaker.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;
typedef struct _GObject GObject;
typedef struct _GParamSpec GParamSpec;

class AgoraRtcPeerConnection : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        quint64 remoteUid = 0;
        bool offerer = false;
        QString session; // names this connection in every message of both sides
        AgoraRtcMediaConfig::IceServers iceServers;
        bool loopbackOnly = false;
        // The speaker to play on, asked as the member's sound starts and again when that speaker
        // fails: a PulseAudio sink name; empty: the default; the null speaker or none: not played.
        std::function<QString()> speakerDevice;
    };

    // Incoming video larger than this is dropped before decoding; faster frames are dropped after.
    static constexpr int kMaxIncomingWidth = 1920;
    static constexpr int kMaxIncomingHeight = 1088;
    static constexpr int kMaxIncomingFps = 30;

    explicit AgoraRtcPeerConnection(const Options &options, QObject *parent = nullptr);
    ~AgoraRtcPeerConnection() override;

    // Builds and starts the pipeline; the offerer then sends its offer. False (logged) on failure.
    bool start();
    quint64 remoteUid() const { return m_options.remoteUid; }
    QString session() const { return m_options.session; }
    bool isOfferer() const { return m_options.offerer; }
    bool isConnected() const { return m_connected; }

    // A validated message of this connection's session from the remote member.
    void handleSignal(const QJsonObject &message);

    void pushVideo(const QImage &frame);   // Format_RGB32
    void pushAudio(const QByteArray &pcm); // S16LE mono 48 kHz
    void setPlaybackMuted(bool muted);
    // The member's sound moves to the speaker now chosen (Options::speakerDevice), once it plays.
    void followSpeaker();
    // Each poll: the member's sound goes back to its speaker, should the server have moved it
    // elsewhere, or opens again after its stream failed while the speaker is listed.
    void keepSpeakerInPlace();
    // RMS of the remote sound over the last 100 ms, in dBFS.
    double remoteLevelDb() const { return m_remoteLevelDb.load(); }
    // Whether a VP8 key frame header names a size within the limits (or is no key frame).
    static bool acceptableKeyFrame(const quint8 *data, size_t size, int *width = nullptr, int *height = nullptr);

signals:
    // A message for the remote member (JSON).
    void outgoingSignal(const QByteArray &payload);
    void remoteFrame(const QImage &frame);
    void connectedChanged(bool connected);
    void failed();

public:
    // What GStreamer's callbacks reach this object through (the source file's).
    struct Liveness;

private:
    // Any thread: runs `work` on the main thread.
    void postToMain(std::function<void()> work);
    Q_INVOKABLE void runMainQueue();

    static void onNegotiationNeeded(GstElement *webrtc, void *self);
    static void onIceCandidate(GstElement *webrtc, unsigned mline, char *candidate, void *self);
    static void onPadAdded(GstElement *webrtc, GstPad *pad, void *self);
    static void onIceState(GObject *webrtc, GParamSpec *, void *self);
    static void onConnectionState(GObject *webrtc, GParamSpec *, void *self);
    void send(QJsonObject message);
    void sendDescription(const char *type, const QString &sdp);
    void setRemoteDescription(bool offer, const QString &sdp);
    void createAnswer();
    void addVideoBranch(GstPad *pad);
    void addAudioBranch(GstPad *pad);
    void drainStream(GstPad *pad, const QString &kind);
    void startSpeaker();
    void speakerFailed();
    void setConnected(bool connected);

    Options m_options;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_videoSource = nullptr;
    GstElement *m_audioSource = nullptr;
    GstElement *m_volume = nullptr;
    std::mutex m_mutex; // m_videoCaps, m_volume, m_playbackMuted
    QSize m_videoCaps;
    bool m_playbackMuted = false;
    bool m_connected = false;
    bool m_remoteDescriptionSet = false;
    QList<QJsonObject> m_earlyCandidates;
    std::atomic<double> m_remoteLevelDb{-100.0};
    // The connection is up and its encryption agreed: the microphone goes out from then on. Before,
    // the way out holds what it is given until the connection carries it, and the member would hear
    // that late (webrtcbin holds it after ICE is up, until the keys are agreed).
    std::atomic<bool> m_carrying{false};
    std::atomic<bool> m_formatSent{false}; // the one buffer of silence before it went
    std::atomic<bool> m_oversized{false};
    std::atomic<bool> m_videoReceiver{false}; // the member's first video stream has its receiver
    std::atomic<bool> m_audioReceiver{false};
    qint64 m_lastFrameUs = 0; // video streaming thread only
    // Shared with the callbacks of GStreamer's threads: cleared when this object goes, once no
    // callback uses it any more.
    std::shared_ptr<Liveness> m_alive;
    AgoraRtcMainQueue m_mainQueue;
    // The member's sound, out of the pipeline: fed by the sound receiver's streaming thread.
    AgoraRtcSpeaker m_speaker;
    bool m_soundStarted = false;     // the member's sound has its receiver
    bool m_speakerDown = false;      // the speaker failed on the device to use: tried again each poll
    bool m_speakerFaultTold = false; // the failure is in the log, until a play opens
};
