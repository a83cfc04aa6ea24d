#pragma once
// The media engine over QtMultimedia: device lists and device tests, the local camera preview,
// audio mixing of a file, screen and window capture, and the media channel, whose membership is
// announced through the MQTT broker so that every member sees the others join and go offline.
// It carries no remote audio or video.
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
#include <QTimer>

#include <memory>

class QAudioOutput;
class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QMediaDevices;
class QMediaPlayer;
class QVideoWidget;
class AgoraRtcMediaChannel;

class AgoraRtcEngineKit : public QObject, public AgoraRtcEngineApi {
    Q_OBJECT
public:
    // The process's shared engine, created on the first call; later calls hand it the new delegate.
    static AgoraRtcEngineKit *sharedEngineWithAppId(const QString &appId, AgoraRtcEngineDelegate *delegate);

    // A separate engine (a second member on the same machine, tests).
    AgoraRtcEngineKit(const QString &appId, AgoraRtcEngineDelegate *delegate, QObject *parent = nullptr);
    ~AgoraRtcEngineKit() override;

    QString appId() const { return appId_; }

    // The broker that carries channel membership ("mqtt://host:port"); empty: the installation's
    // default broker (PEMVO_BROKER_URL). Takes effect at the next join.
    void setBrokerUrl(const QString &url);
    QString brokerUrl() const;
    // The broker login of the next joins. By default a member logs in as its uid, with the channel
    // key as password.
    void setBrokerCredentials(const QString &username, const QString &password);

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
    agora::media::IAudioFrameObserver *audioFrameObserver() const { return audioFrameObserver_; }

    // State that callers and tests can read.
    bool isInChannel() const;
    QString channelName() const { return channelName_; }
    quint64 localUid() const { return localUid_; }
    QList<quint64> remoteUids() const;
    bool isLocalAudioMuted() const { return localAudioMuted_; }
    bool isLocalVideoEnabled() const { return localVideoEnabled_; }
    int videoProfile() const { return videoProfile_; }
    int channelProfile() const { return channelProfile_; }
    bool isRecordingServiceRunning() const { return recordingService_; }
    bool isScreenCapturing() const { return screenTimer_.isActive(); }
    quint64 screenCaptureWindowId() const { return screenWindowId_; }
    QImage lastScreenCaptureFrame() const { return lastScreenFrame_; }
    bool isAudioMixing() const;
    bool isRecordingDeviceTestRunning() const { return recordTest_ != nullptr; }
    bool isPlaybackDeviceTestRunning() const { return playbackTestPlayer_ != nullptr; }
    bool isCaptureDeviceTestRunning() const { return captureTest_.camera != nullptr; }
    bool isPreviewing() const { return preview_.camera != nullptr; }
    QString selectedDeviceId(int type) const { return selectedDevice_.value(type); }

    // The device states to report when a device list changes from `before` to `now`: each device
    // gone as unplugged, then each new one as active, by id.
    struct DeviceStateChange {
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

private:
    struct CameraPipeline {
        QCamera *camera = nullptr;
        QMediaCaptureSession *session = nullptr;
        QPointer<QVideoWidget> widget;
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

    // Channel events, on the main thread.
    void onChannelJoined(AgoraRtcMediaChannel *channel);
    void onChannelMember(AgoraRtcMediaChannel *channel, quint64 uid, bool present, bool dropped);
    void onChannelLost(AgoraRtcMediaChannel *channel);
    void onChannelRefused(AgoraRtcMediaChannel *channel, int reason);

    QString appId_;
    QString brokerUrl_;
    QString brokerUsername_;
    QString brokerPassword_;
    WeakDelegate<AgoraRtcEngineDelegate> delegate_;

    QMediaDevices *mediaDevices_ = nullptr;
    QHash<int, AgoraRtcDeviceInfoList> knownDevices_;
    QHash<int, QString> selectedDevice_;
    bool monitorDeviceChange_ = false;
    // QMediaDevices (Qt 6.4, PulseAudio) updates its lists without signalling: compare them.
    QTimer devicePollTimer_;

    bool audioEnabled_ = false;
    bool localAudioMuted_ = false;
    QHash<quint64, bool> remoteAudioMuted_;
    QHash<quint64, bool> remoteVideoMuted_;

    QMediaPlayer *mixPlayer_ = nullptr;
    QAudioOutput *mixOutput_ = nullptr;
    bool recordingService_ = false;

    bool videoEnabled_ = false;
    bool localVideoEnabled_ = true;
    int channelProfile_ = AgoraRtcChannelProfileCommunication;
    int videoProfile_ = AgoraRtcVideoProfile360P;
    bool swapWidthAndHeight_ = false;
    AgoraRtcVideoCanvas localCanvas_;
    QHash<quint64, AgoraRtcVideoCanvas> remoteCanvases_;
    CameraPipeline preview_;
    CameraPipeline captureTest_;
    QPointer<QWidget> captureTestView_;
    bool previewRequested_ = false;

    QAudioSource *recordTest_ = nullptr;
    QIODevice *recordIo_ = nullptr;
    QTimer recordTimer_;
    int recordIntervalMs_ = 0;
    int recordPeak_ = 0;

    QMediaPlayer *playbackTestPlayer_ = nullptr;
    QAudioOutput *playbackTestOutput_ = nullptr;

    QTimer screenTimer_;
    quint64 screenWindowId_ = 0;
    QImage lastScreenFrame_;

    std::unique_ptr<AgoraRtcMediaChannel> channel_;
    QString channelName_;
    QString channelKey_;
    quint64 localUid_ = 0;
    AgoraRtcJoinSuccessBlock joinSuccess_;
    QElapsedTimer joinClock_;
    bool joined_ = false;
    QHash<quint64, bool> remoteMembers_;

    std::unique_ptr<NativeHandle> nativeHandle_;
    agora::media::IAudioFrameObserver *audioFrameObserver_ = nullptr;
};
