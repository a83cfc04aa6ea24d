#pragma once
// The media engine over QtMultimedia and GStreamer: device lists and device tests, the local camera
// preview, audio mixing of a file, screen and window capture, and the media channel, whose
// membership is announced through the MQTT broker so that every member sees the others join and go
// offline. Sound and picture travel between members over one WebRTC peer connection per remote
// member (AgoraRtcPeerConnection), negotiated through the same broker connection.
//
// The engine lives on the main thread and calls its delegate there. It is the facade of its parts:
// the devices and their tests (AgoraRtcEngineDevices, main thread), what is captured and sent
// (AgoraRtcOutgoingMedia, the capture pipelines' streaming threads) and the call with its peers
// (AgoraRtcCall, main thread); the local camera views, mixing and screen capture stay here.

#include "general/utils/WeakDelegate.h"
#include "platform/rtc/AgoraMediaEngine.h"
#include "platform/rtc/AgoraRtcEngineApi.h"
#include "platform/rtc/AgoraRtcHandOver.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QMediaDevices;
class QVideoWidget;
class QVideoFrame;
class AgoraRtcCall;
class AgoraRtcEngineDevices;
class AgoraRtcOutgoingMedia;
class AgoraRtcScreenGrabber;

class AgoraRtcEngineKit : public QObject, public AgoraRtcEngineApi
{
    Q_OBJECT
public:
    // The process's shared engine, created on the first call; later calls hand it the new delegate.
    static AgoraRtcEngineKit *sharedEngineWithAppId(const QString &appId, AgoraRtcEngineDelegate *delegate);

    // A separate engine (a second member on the same machine, tests).
    AgoraRtcEngineKit(const QString &appId, AgoraRtcEngineDelegate *delegate, QObject *parent = nullptr);
    ~AgoraRtcEngineKit() override;

    QString appId() const { return m_appId; }

    // The broker that carries channel membership ("mqtt://host:port"); empty: the installation's
    // default broker (PEMVO_BROKER_URL). Takes effect at the next join.
    void setBrokerUrl(const QString &url);
    QString brokerUrl() const;
    // The broker login of the next joins. By default a member logs in as its uid, with the channel
    // key as password.
    void setBrokerCredentials(const QString &username, const QString &password);

    // Uses the test-pattern camera, test-tone microphone and null speaker whatever is selected
    // (a simulated member), as PEMVO_MEDIA_TEST_DEVICES does for every engine. `types` (of
    // AgoraRtcDeviceType) limits it to some of them: the others are the machine's.
    void setTestDevices(bool enabled,
                        const QSet<int> &types = {AgoraRtcDeviceTypeAudioRecording, AgoraRtcDeviceTypeAudioPlayout,
                                                  AgoraRtcDeviceTypeVideoCapture});

    void setDelegate(AgoraRtcEngineDelegate *delegate) override;
    AgoraRtcEngineDelegate *delegate() const;

    int enableAudio() override;
    int muteLocalAudioStream(bool mute) override;
    int muteRemoteAudioStream(quint64 uid, bool mute) override;
    int startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle) override;
    int pauseAudioMixing() override;
    int resumeAudioMixing() override;
    int stopAudioMixing() override;
    int startRecordingService(const QString &recordingKey) override;
    int stopRecordingService(const QString &recordingKey) override;

    int enableLocalVideo(bool enabled) override;
    int setChannelProfile(int profile) override;
    int enableVideo() override;
    int setVideoProfile(int profile, bool swapWidthAndHeight) override;
    int setupLocalVideo(const AgoraRtcVideoCanvas &canvas) override;
    int setupRemoteVideo(const AgoraRtcVideoCanvas &canvas) override;
    int startPreview() override;
    int stopPreview() override;
    int muteRemoteVideoStream(quint64 uid, bool mute) override;

    int joinChannelByKey(const QString &channelKey, const QString &channelName, const QString &info, quint64 uid,
                         AgoraRtcJoinSuccessBlock joinSuccess) override;
    int leaveChannel(AgoraRtcLeaveChannelBlock leaveChannelBlock) override;
    int renewChannelKey(const QString &channelKey) override;

    int startScreenCapture(quint64 windowId) override;
    int stopScreenCapture() override;

    AgoraRtcDeviceInfoList enumerateDevices(int type) override;
    int setDevice(int type, const QString &deviceId) override;
    int monitorDeviceChange(bool enabled) override;
    int startRecordingDeviceTest(int indicationIntervalMs) override;
    int stopRecordingDeviceTest() override;
    int startPlaybackDeviceTest(const QString &audioFileName) override;
    int stopPlaybackDeviceTest() override;
    int startCaptureDeviceTest(QWidget *view) override;
    int stopCaptureDeviceTest() override;

    // The native handle through which the media interface (audio-frame observers) is reached.
    agora::rtc::IRtcEngine *getNativeHandle();
    agora::media::IAudioFrameObserver *audioFrameObserver() const;

    // State that callers and tests can read.
    bool isInChannel() const;
    QString channelName() const;
    quint64 localUid() const;
    QList<quint64> remoteUids() const;
    bool isLocalAudioMuted() const { return m_localAudioMuted; }
    bool isLocalVideoEnabled() const { return m_localVideoEnabled; }
    int videoProfile() const { return m_videoProfile; }
    int channelProfile() const { return m_channelProfile; }
    bool isRecordingServiceRunning() const { return m_recordingService; }
    bool isScreenCapturing() const { return m_screenTimer.isActive(); }
    quint64 screenCaptureWindowId() const { return m_screenWindowId; }
    bool isAudioMixing() const;
    bool isRecordingDeviceTestRunning() const;
    bool isPlaybackDeviceTestRunning() const;
    bool isCaptureDeviceTestRunning() const { return m_captureTest.camera != nullptr || m_captureTest.testPattern; }
    bool isPreviewing() const { return m_preview.camera != nullptr || m_preview.testPattern; }
    QString selectedDeviceId(int type) const;
    // The speaker what plays here goes to: the chosen one while listed, else the server's default
    // (or the null speaker standing in).
    QString playableSpeaker() const;

    // The device states to report when a device list changes from `before` to `now`: each device
    // gone as unplugged, then each new one as active, by id.
    struct DeviceStateChange
    {
        QString deviceId;
        int state = 0;
        bool operator==(const DeviceStateChange &) const = default;
    };
    static QList<DeviceStateChange> deviceStateChanges(const AgoraRtcDeviceInfoList &before,
                                                       const AgoraRtcDeviceInfoList &now);

    // How often the device lists are compared with the last known ones.
    static constexpr int kDevicePollIntervalMs = 1000;
    // How long the courseware sound's speaker keeps playing what it holds after the last round.
    static constexpr int kMixTailMs = 600;

    // Test aid: breaks the channel's broker connection as a crash would.
    void dropChannelConnectionForTesting();
    // Whether another try at the channel's lost broker connection is due.
    bool isChannelRetryDue() const;
    // Test aid: how long a connect to the broker may take before it counts as failed
    // (AgoraRtcMediaChannel::kConnectTimeoutMs otherwise).
    void setBrokerConnectTimeoutForTesting(int ms);
    // Test aid: the keep-alive of the channel's broker connection
    // (AgoraRtcMediaChannel::kKeepAliveSeconds otherwise).
    void setBrokerKeepAliveForTesting(int seconds);
    // Test aid: called as the call starts to tear all its peer connections down (a leave, the
    // engine's end, a reconnect).
    void setPeersTeardownHookForTesting(std::function<void()> hook);

    // What travels between members, for tests and tools.
    bool isPeerConnected(quint64 uid) const;
    QImage lastRemoteFrame(quint64 uid) const;
    int remoteFramesDrawn(quint64 uid) const;
    double remoteAudioLevelDb(quint64 uid) const;
    double localAudioLevelDb() const;
    // Measuring aids: a change made to each outgoing camera frame (on the capture thread), and a look
    // at each remote frame as it is drawn (main thread).
    void setOutgoingFrameFilter(std::function<void(QImage &)> filter);
    void setRemoteFrameObserver(std::function<void(quint64, const QImage &)> observer);
    // The outgoing picture's size for a video profile.
    static QSize profileSize(int profile, bool swapWidthAndHeight);

    // The first pause before reconnecting to the broker, doubled on each failed try up to the last.
    static constexpr int kReconnectFirstMs = 2000;
    static constexpr int kReconnectMaxMs = 30000;

    // How long a peer connection may take to come up before it is retried, and the longest pause
    // between tries.
    static constexpr int kPeerUpTimeoutMs = 10000;
    static constexpr int kPeerRetryMaxMs = 30000;

private:
    struct CameraPipeline
    {
        QCamera *camera = nullptr;
        QMediaCaptureSession *session = nullptr;
        QPointer<QWidget> widget;
        bool testPattern = false;
        bool firstFrameReported = false;
    };

    class NativeHandle;
    friend class NativeHandle;

    int startCamera(CameraPipeline &pipeline, QWidget *view, bool reportFirstFrame);
    void stopCamera(CameraPipeline &pipeline);
    // The end of a round of the mixing `mix` (the count of startAudioMixing calls).
    void mixRoundEnded(quint64 mix);
    void mixCannotPlay();
    Q_INVOKABLE void runMainQueue();
    void sendPreviewFrame(const QVideoFrame &frame);
    void showTestPatternFrame(const QImage &frame);
    void captureScreen();
    // Starts and stops the local capture to match the preview, the device test and the call.
    void updateLocalSources();
    // The members' sound, the courseware sound and the microphone move to the devices to use now.
    void followSoundDevices();
    // What plays and records goes back to its device, should the server have moved it elsewhere.
    void keepSoundInPlace();

    // Main thread, all of it; the capture threads reach only m_outgoing.
    QString m_appId;
    QString m_brokerUrl;
    WeakDelegate<AgoraRtcEngineDelegate> m_delegate;
    bool m_tearingDown = false;

    bool m_audioEnabled = false;
    bool m_localAudioMuted = false;
    bool m_recordingService = false;
    // The mixing: none, started (playing or paused) or at its end; which one (a round's end of an
    // earlier one changes nothing), and the rounds after the one playing (-1: without end). Its
    // sound, on this machine and for the members, comes from m_outgoing.
    enum class Mixing { None, Playing, Paused, Finished };
    Mixing m_mixing = Mixing::None;
    quint64 m_mixCount = 0;
    int m_mixRoundsLeft = 0;

    bool m_videoEnabled = false;
    bool m_localVideoEnabled = true;
    int m_channelProfile = AgoraRtcChannelProfileCommunication;
    int m_videoProfile = AgoraRtcVideoProfile360P;
    bool m_swapWidthAndHeight = false;
    AgoraRtcVideoCanvas m_localCanvas;
    CameraPipeline m_preview;
    CameraPipeline m_captureTest;
    QPointer<QWidget> m_captureTestView;
    bool m_previewRequested = false;
    qint64 m_lastCameraSendMs = 0;
    QElapsedTimer m_cameraSendClock;

    QTimer m_screenTimer;
    quint64 m_screenWindowId = 0;

    std::unique_ptr<NativeHandle> m_nativeHandle;
    // Any thread posts, the main thread runs.
    AgoraRtcMainQueue m_mainQueue;

    // The parts, each with its own threads; torn down in the destructor, last made first gone.
    std::unique_ptr<AgoraRtcEngineDevices> m_devices;
    std::unique_ptr<AgoraRtcOutgoingMedia> m_outgoing;
    std::unique_ptr<AgoraRtcCall> m_call;
    // Hands the shared window's pictures to m_outgoing, so goes before it.
    std::unique_ptr<AgoraRtcScreenGrabber> m_screenGrabber;
};
