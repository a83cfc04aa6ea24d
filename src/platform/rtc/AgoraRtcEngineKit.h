#pragma once
// The media engine over QtMultimedia and GStreamer: device lists and device tests, the local camera
// preview, audio mixing of a file, screen and window capture, and the media channel, whose
// membership is announced through the MQTT broker so that every member sees the others join and go
// offline. Sound and picture travel between members over one WebRTC peer connection per remote
// member (AgoraRtcPeerConnection), negotiated through the same broker connection.
//
// The engine lives on the main thread and calls its delegate there.

#include "general/utils/WeakDelegate.h"
#include "platform/rtc/AgoraMediaEngine.h"
#include "platform/rtc/AgoraRtcEngineApi.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QAudioOutput;
class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QMediaDevices;
class QMediaPlayer;
class QVideoWidget;
class AgoraRtcMediaChannel;
class AgoraRtcPeerConnection;
namespace AgoraRtcGst {
class Capture;
}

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
    // (a simulated member), as PEMVO_MEDIA_TEST_DEVICES does for every engine.
    void setTestDevices(bool enabled) { m_testDevices = enabled; }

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
    QString channelName() const { return m_channelName; }
    quint64 localUid() const { return m_localUid; }
    QList<quint64> remoteUids() const;
    bool isLocalAudioMuted() const { return m_localAudioMuted; }
    bool isLocalVideoEnabled() const { return m_localVideoEnabled; }
    int videoProfile() const { return m_videoProfile; }
    int channelProfile() const { return m_channelProfile; }
    bool isRecordingServiceRunning() const { return m_recordingService; }
    bool isScreenCapturing() const { return m_screenTimer.isActive(); }
    quint64 screenCaptureWindowId() const { return m_screenWindowId; }
    QImage lastScreenCaptureFrame() const { return m_lastScreenFrame; }
    bool isAudioMixing() const;
    bool isRecordingDeviceTestRunning() const { return m_recordTest != nullptr; }
    bool isPlaybackDeviceTestRunning() const { return m_playbackTestPlayer != nullptr; }
    bool isCaptureDeviceTestRunning() const { return m_captureTest.camera != nullptr || m_captureTest.testPattern; }
    bool isPreviewing() const { return m_preview.camera != nullptr || m_preview.testPattern; }
    QString selectedDeviceId(int type) const { return m_selectedDevice.value(type); }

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

    // Test aid: breaks the channel's broker connection as a crash would.
    void dropChannelConnectionForTesting();

    // What travels between members, for tests and tools.
    bool isPeerConnected(quint64 uid) const;
    QImage lastRemoteFrame(quint64 uid) const { return m_remoteFrames.value(uid); }
    int remoteFramesDrawn(quint64 uid) const { return m_remoteFramesDrawn.value(uid); }
    double remoteAudioLevelDb(quint64 uid) const;
    double localAudioLevelDb() const { return m_localLevelDb.load(); }
    // Measuring aids: a change made to each outgoing camera frame (on the capture thread), and a look
    // at each remote frame as it is drawn (main thread).
    void setOutgoingFrameFilter(std::function<void(QImage &)> filter);
    void setRemoteFrameObserver(std::function<void(quint64, const QImage &)> observer)
    {
        m_remoteFrameObserver = std::move(observer);
    }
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

    void watchDevices();
    void reportDeviceChanges(int type);
    int startCamera(CameraPipeline &pipeline, QWidget *view, bool reportFirstFrame);
    void stopCamera(CameraPipeline &pipeline);
    void readRecordingLevel();
    void reportRecordingLevel();
    void captureScreen();
    QString effectiveDevice(int type) const;

    // Between members (AgoraRtcEngineKitCall.cpp).
    void updateLocalSources();
    void showTestPatternFrame(const QImage &frame);
    void sendCameraFrame(const QImage &frame);
    void sendMicrophoneFrame(QByteArray pcm);
    void connectPeer(quint64 uid);
    void startPeer(quint64 uid, bool offerer, const QString &session);
    void dropPeer(quint64 uid);
    void dropAllPeers();
    void peerFailed(quint64 uid, const QString &why);
    void onSignal(AgoraRtcMediaChannel *channel, quint64 from, const QByteArray &payload);
    void onRemoteFrame(AgoraRtcPeerConnection *peer, const QImage &frame);
    void clearRemoteView(quint64 uid);
    void sendLocalState(AgoraRtcPeerConnection *peer);
    void sendLocalStateToAll();
    void reportVolumes();
    void startOutgoingMix(const QString &path, bool replace);
    void stopOutgoingMix();

    // Channel events, on the main thread.
    void onChannelJoined(AgoraRtcMediaChannel *channel);
    void onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped);
    void onChannelLost(AgoraRtcMediaChannel *channel);
    void onChannelRefused(AgoraRtcMediaChannel *channel, int reason);
    int openChannel();
    void scheduleReconnect();
    void reconnect();

    QString m_appId;
    QString m_brokerUrl;
    QString m_brokerUsername;
    QString m_brokerPassword;
    WeakDelegate<AgoraRtcEngineDelegate> m_delegate;

    QMediaDevices *m_mediaDevices = nullptr;
    QHash<int, AgoraRtcDeviceInfoList> m_knownDevices;
    QHash<int, QString> m_selectedDevice;
    bool m_testDevices = false;
    bool m_monitorDeviceChange = false;
    // QMediaDevices (Qt 6.4, PulseAudio) updates its lists without signalling: compare them.
    QTimer m_devicePollTimer;

    bool m_audioEnabled = false;
    bool m_localAudioMuted = false;
    QHash<quint64, bool> m_remoteAudioMuted;
    QHash<quint64, bool> m_remoteVideoMuted;

    QMediaPlayer *m_mixPlayer = nullptr;
    QAudioOutput *m_mixOutput = nullptr;
    bool m_recordingService = false;

    bool m_videoEnabled = false;
    bool m_localVideoEnabled = true;
    int m_channelProfile = AgoraRtcChannelProfileCommunication;
    int m_videoProfile = AgoraRtcVideoProfile360P;
    bool m_swapWidthAndHeight = false;
    AgoraRtcVideoCanvas m_localCanvas;
    QHash<quint64, AgoraRtcVideoCanvas> m_remoteCanvases;
    CameraPipeline m_preview;
    CameraPipeline m_captureTest;
    QPointer<QWidget> m_captureTestView;
    bool m_previewRequested = false;

    QAudioSource *m_recordTest = nullptr;
    QIODevice *m_recordIo = nullptr;
    QTimer m_recordTimer;
    int m_recordIntervalMs = 0;
    int m_recordPeak = 0;

    QMediaPlayer *m_playbackTestPlayer = nullptr;
    QAudioOutput *m_playbackTestOutput = nullptr;

    QTimer m_screenTimer;
    quint64 m_screenWindowId = 0;
    QImage m_lastScreenFrame;

    std::unique_ptr<AgoraRtcMediaChannel> m_channel;
    QString m_channelName;
    QString m_channelKey;
    quint64 m_localUid = 0;
    AgoraRtcJoinSuccessBlock m_joinSuccess;
    QElapsedTimer m_joinClock;
    bool m_joined = false;
    // The broker accepted this join's key once: a later refusal means the key expired.
    bool m_everAccepted = false;
    bool m_keyExpired = false;
    int m_reconnectAttempt = 0;
    QTimer m_reconnectTimer;
    QHash<quint64, bool> m_remoteMembers;

    // Peer connections by remote uid, owned; m_peerMutex guards the hash against the capture threads.
    mutable std::mutex m_peerMutex;
    QHash<quint64, AgoraRtcPeerConnection *> m_peers;
    QHash<quint64, int> m_peerAttempts;
    QSet<quint64> m_firstFrameReported;
    QHash<quint64, QImage> m_remoteFrames;
    QHash<quint64, int> m_remoteFramesDrawn;
    QHash<quint64, bool> m_remoteVideoEnabled;
    std::unique_ptr<AgoraRtcGst::Capture> m_cameraCapture;
    std::unique_ptr<AgoraRtcGst::Capture> m_microphoneCapture;
    QString m_cameraCaptureKey;
    QString m_microphoneCaptureKey;
    std::atomic<bool> m_sendCamera{true};
    std::atomic<bool> m_sendAudioMuted{false};
    std::atomic<double> m_localLevelDb{-100.0};
    QTimer m_volumeTimer;
    // m_outgoingFilter and m_audioFrameObserver are set on the main thread and called on the
    // capture threads: both only under m_sendHooksMutex, held while they run.
    mutable std::mutex m_sendHooksMutex;
    std::function<void(QImage &)> m_outgoingFilter;
    std::function<void(quint64, const QImage &)> m_remoteFrameObserver;
    // The courseware sound of the current mixing, decoded for the members (mixing without loopback).
    std::unique_ptr<AgoraRtcGst::Capture> m_mixCapture;
    QString m_mixPath;
    std::mutex m_mixMutex; // m_mixPending
    QByteArray m_mixPending;
    std::atomic<bool> m_mixReplaces{false};
    qint64 m_mixLastPosition = 0;
    qint64 m_lastCameraSendMs = 0;

    std::unique_ptr<NativeHandle> m_nativeHandle;
    agora::media::IAudioFrameObserver *m_audioFrameObserver = nullptr;
};
