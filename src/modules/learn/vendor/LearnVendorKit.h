#pragma once
// The one gateway to the media engine and the signalling kit. The classroom, the signalling layer,
// the audio and video facades and the device test reach both kits only through it.
//
// Threads: everything above the gateway runs on the main thread only; only the kits and the
// gateway cross threads. Signalling events arrive on the kit's thread and are moved to the main
// thread, in order, before any field changes or any receiver is called; a kit callback reaches
// the gateway through a weak anchor, so destroying the gateway cannot race a callback already
// running. Media events arrive on the main thread already.

#include "modules/learn/vendor/LearnChannelState.h"
#include "modules/learn/vendor/LearnRawIMDelegate.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"
#include "modules/learn/vendor/LearnTestDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/vendor/LoginStatus.h"
#include "platform/rtc/AgoraRtcEngineApi.h"
#include "platform/signalling/AgoraAPI.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QWidget;

class LearnVendorKit : public QObject, public AgoraRtcEngineDelegate
{
    Q_OBJECT
public:
    // Code of `onMessageSendError` for a channel message sent while no channel is joined: the
    // kit's own code for that case.
    static constexpr uint64_t kMessageSendErrorNotInChannel = AgoraAPI::kSendNotInChannel;
    // How many channel-key expiries in one room are passed on before the rest are only logged.
    static constexpr int64_t kMaxVideoKeyExpiredRetryTimes = 3;

    // The process's gateway over the real kits, created on first use and released with the
    // process's teardown.
    static LearnVendorKit *instance();
    // The process's gateway if it has been created, else null (never creates it).
    static LearnVendorKit *existingInstance();
    // The service's application id, given to both kits.
    static QString applicationId();

    // A gateway over the given kits, which must outlive it; the gateway becomes the engine's delegate.
    LearnVendorKit(AgoraRtcEngineApi *engine, AgoraAPI *signalling, QObject *parent = nullptr);
    ~LearnVendorKit() override;

    // ---- fields ----
    // Counts for the whole run, across classes.
    int64_t videoKeyExpiredRetryTimes = 0;
    LearnWeakDelegate<LearnRoomRelevant> roomDelegate;
    LearnWeakDelegate<LearnRawIMDelegate> imDelegate;
    LearnWeakDelegate<LearnTestDelegate> testDelegate;
    QRectF defaultLocalVideoFrame{0, 0, 260, 194};
    QRectF defaultRemoteVideoFrame{0, 0, 260, 194};
    AgoraRtcDeviceInfoList recordingDevices;
    AgoraRtcDeviceInfoList playoutDevices;
    AgoraRtcDeviceInfoList captureDevices;
    LoginStatus loginState = LoginStatus::UnLogin;

    // ---- the open class ----
    // The class whose signalling runs through the gateway (its session's state); null while none.
    // A login writes its account and channel into the state attached when it started.
    void setChannelState(LearnChannelState *state) { m_channel = state; }
    LearnChannelState *channelState() const { return m_channel.data(); }
    // The open class's channel, absent while none is joined or no class is open.
    std::optional<QString> channelID() const;
    // The account the open class signed in with; empty while none.
    QString userId() const;

    // ---- set-up ----
    // Points both kits at the given broker (the media engine only when it is the real one).
    void setBrokerUrl(const QString &url);
    // The account the media engine signs in to the broker with (the real engine only).
    void setMediaBrokerCredentials(const QString &username, const QString &password);

    // ---- signalling ----
    void agoraLogin(const QString &account, const QString &token, LearnRawIMDelegate *delegate);
    void agoraLogout();
    void joinChannel(const QString &channelID);
    void leaveChannel();
    void agoraSendMessageByChannel(const QString &msg, int64_t seq);
    void agoraSendMessageToUser(const QString &userId, const QString &msg, int64_t seq);

    // ---- media ----
    // Each operation answers the engine's code: 0 when done, a negative error otherwise (a user
    // id that is not a uid answers -AgoraRtcErrorCodeInvalidArgument without reaching the engine).
    int enableLocalAudio();
    int openLocalAudio();
    int closeLocalAudio();
    int openRemoteAudio(const QString &userId);
    int closeRemoteAudio(const QString &userId);
    int playMixAudio(const QString &fileURL);
    int pauseMixAudio();
    int resumeMixAudio();
    int stopMixAudio();
    int startRecording(const QString &key);
    int stopRecording(const QString &key);
    // A new view showing the local camera; the caller takes ownership.
    QWidget *enableLocalVideo();
    int openLocalVideo();
    int closeLocalVideo();
    int openRemoteVideo(const QString &userId);
    int closeRemoteVideo(const QString &userId);
    void enterRoom(const QString &roomId, uint64_t uid, const QString &token, LearnRoomRelevant *delegate);
    void exitRoom();
    int shareScreen(uint64_t wid);
    int stopScreenShare();
    int renewChannelKey(const QString &key);
    // Makes a view for a remote user's video and offers it to the room delegate, which takes ownership.
    void createCanvasView(uint64_t uid);
    AgoraRtcDeviceInfoList loadDeviceOf(int64_t type);

    // ---- device test (the engine's calls of the same names) ----
    int setDevice(int type, const QString &deviceId);
    int monitorDeviceChange(bool enabled);
    int setLocalVideoEnabled(bool enabled);
    int startRecordingDeviceTest(int indicationIntervalMs);
    int stopRecordingDeviceTest();
    int startPlaybackDeviceTest(const QString &audioFileName);
    int stopPlaybackDeviceTest();
    int startCaptureDeviceTest(QWidget *view);
    int stopCaptureDeviceTest();

    // ---- media engine events ----
    void rtcEngineConnectionDidInterrupted(AgoraRtcEngineApi *engine) override;
    void rtcEngineConnectionDidLost(AgoraRtcEngineApi *engine) override;
    void rtcEngineDidOccurError(AgoraRtcEngineApi *engine, qint64 errorCode) override;
    void rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *engine, quint64 uid, QSizeF size,
                                               qint64 elapsed) override;
    void rtcEngineFirstLocalVideoFrameWithSize(AgoraRtcEngineApi *engine, QSizeF size, qint64 elapsed) override;
    void rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *engine, quint64 uid, qint64 elapsed) override;
    void rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *engine, quint64 uid, quint64 reason) override;
    void rtcEngineDidAudioMuted(AgoraRtcEngineApi *engine, bool muted, quint64 uid) override;
    void rtcEngineDidVideoEnabled(AgoraRtcEngineApi *engine, bool enabled, quint64 uid) override;
    void rtcEngineDidVideoMuted(AgoraRtcEngineApi *engine, bool muted, quint64 uid) override;
    void rtcEngineRemoteVideoStats(AgoraRtcEngineApi *engine, const AgoraRtcRemoteVideoStats &stats) override;
    void rtcEngineDeviceStateChanged(AgoraRtcEngineApi *engine, const std::optional<QString> &deviceId,
                                     qint64 deviceType, qint64 state) override;
    void rtcEngineReceiveStreamMessage(AgoraRtcEngineApi *engine, quint64 uid, qint64 streamId,
                                       const std::optional<QByteArray> &data) override;
    void rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *engine,
                                                        const QList<AgoraRtcAudioVolumeInfo> &speakers,
                                                        qint64 totalVolume) override;
    void rtcEngineDidApiCallExecute(AgoraRtcEngineApi *engine, const std::optional<QString> &api,
                                    qint64 error) override;

    // A user id as the engine's numeric uid: unsigned decimal digits only.
    static std::optional<uint64_t> parseUid(const QString &userId);
    // A message id back to its sequence number: a decimal integer, else 0.
    static int64_t parseMessageId(const std::optional<QString> &messageId);

    // The most time one turn of the main thread spends on kit events (received messages above
    // all); what is left waits for the next turn, so input and painting go on during a flood.
    static constexpr int64_t kDeliverySliceMs = 8;

private:
    // What a kit callback holds instead of the gateway: the destructor clears `gateway` under the
    // lock, so a callback running on the kit's thread either posts while the gateway exists or
    // finds it gone.
    // Kit events wait here in arrival order; the main thread takes them a slice per turn.
    struct Anchor
    {
        std::mutex mutex;
        LearnVendorKit *gateway = nullptr;
        std::deque<std::function<void(LearnVendorKit *)>> pending;
        bool drainPosted = false;
    };
    using WeakAnchor = std::weak_ptr<Anchor>;
    static void postDrain(const std::shared_ptr<Anchor> &anchor);
    static void drain(const WeakAnchor &anchor);

    void installEventHandlers(uint64_t session);
    // A received message handed to the signalling delegate on the main thread.
    using Received = void (LearnRawIMDelegate::*)(const QString &, const QVariant &);
    using ReceivedWithoutSender = void (LearnRawIMDelegate::*)();
    static void deliverReceived(LearnVendorKit *kit, const std::optional<QString> &account, std::optional<QString> msg,
                                Received received, ReceivedWithoutSender without);
    void removeEventHandlers();
    // Runs `work` on the main thread with the gateway, unless the gateway is gone by then.
    static void postToMain(const WeakAnchor &anchor, std::function<void(LearnVendorKit *)> work);
    bool isCurrentSession(uint64_t session) const { return session == m_loginSession; }

    AgoraRtcEngineApi *agoraKit = nullptr;
    AgoraAPI *agoraApi = nullptr;
    std::shared_ptr<Anchor> m_anchor = std::make_shared<Anchor>();
    // Advances with every login and with leaving the room, so that late login results of a closed
    // session are recognised and ignored.
    uint64_t m_loginSession = 0;
    QPointer<LearnChannelState> m_channel;
};
