#pragma once
// The one gateway to the media engine and the signalling kit. The classroom, the signalling layer,
// the audio and video facades and the device test reach both kits only through it.
//
// Threads: everything above the gateway runs on the main thread only; only the kits and the
// gateway cross threads. Signalling events arrive on the kit's thread and are moved to the main
// thread, in order, before any field changes or any receiver is called; a kit callback reaches
// the gateway through a weak anchor, so destroying the gateway cannot race a callback already
// running. Media events arrive on the main thread already.
//
// The media calls, what the engine's events do and the fields they keep belong to its media part
// (LearnVendorMedia); the gateway shows them under their own names. It keeps its set-up, the
// signalling half and the room (entering and leaving it, and its receiver).

#include "modules/learn/vendor/LearnChannelState.h"
#include "modules/learn/vendor/LearnKitEventQueue.h"
#include "modules/learn/vendor/LearnRawIMDelegate.h"
#include "modules/learn/vendor/LearnRoomRelevant.h"
#include "modules/learn/vendor/LearnTestDelegate.h"
#include "modules/learn/vendor/LearnVendorMedia.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/vendor/LoginStatus.h"
#include "platform/rtc/AgoraRtcEngineApi.h"
#include "platform/signalling/AgoraAPI.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

class LearnVendorKit : public QObject, public AgoraRtcEngineDelegate
{
    Q_OBJECT
private:
    // First, so that the fields it keeps exist before the gateway's names for them.
    std::unique_ptr<LearnVendorMedia> m_media;

public:
    // Code of `onMessageSendError` for a channel message sent while no channel is joined: the
    // kit's own code for that case.
    static constexpr uint64_t kMessageSendErrorNotInChannel = AgoraAPI::kSendNotInChannel;
    // How many channel-key expiries are passed on before the rest are only logged; counted afresh
    // on each join and after each renewed key the engine took.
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
    // The references name the fields the media part keeps.
    // Channel-key expiries passed on since the room was entered or the engine last took a renewed key.
    int64_t &videoKeyExpiredRetryTimes;
    LearnWeakDelegate<LearnRoomRelevant> roomDelegate;
    LearnWeakDelegate<LearnRawIMDelegate> imDelegate;
    LearnWeakDelegate<LearnTestDelegate> &testDelegate;
    QRectF &defaultLocalVideoFrame;
    QRectF &defaultRemoteVideoFrame;
    AgoraRtcDeviceInfoList &recordingDevices;
    AgoraRtcDeviceInfoList &playoutDevices;
    AgoraRtcDeviceInfoList &captureDevices;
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
    // The speaker the members' sound plays on: the chosen one while it is listed, else the sound
    // server's default (empty); the null speaker while the test devices stand in. Empty over
    // another engine than the real one.
    QString playableSpeaker() const;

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
    int enableLocalAudio() { return m_media->enableLocalAudio(); }
    int openLocalAudio() { return m_media->openLocalAudio(); }
    int closeLocalAudio() { return m_media->closeLocalAudio(); }
    int openRemoteAudio(const QString &userId) { return m_media->openRemoteAudio(userId); }
    int closeRemoteAudio(const QString &userId) { return m_media->closeRemoteAudio(userId); }
    int playMixAudio(const QString &fileURL) { return m_media->playMixAudio(fileURL); }
    int pauseMixAudio() { return m_media->pauseMixAudio(); }
    int resumeMixAudio() { return m_media->resumeMixAudio(); }
    int stopMixAudio() { return m_media->stopMixAudio(); }
    int startRecording(const QString &key) { return m_media->startRecording(key); }
    int stopRecording(const QString &key) { return m_media->stopRecording(key); }
    // A new view showing the local camera; the caller takes ownership.
    QWidget *enableLocalVideo() { return m_media->enableLocalVideo(); }
    int openLocalVideo() { return m_media->openLocalVideo(); }
    int closeLocalVideo() { return m_media->closeLocalVideo(); }
    int openRemoteVideo(const QString &userId) { return m_media->openRemoteVideo(userId); }
    int closeRemoteVideo(const QString &userId) { return m_media->closeRemoteVideo(userId); }
    void enterRoom(const QString &roomId, uint64_t uid, const QString &token, LearnRoomRelevant *delegate);
    void exitRoom();
    // The engine took the join, then could not reach its broker: the room delegate hears of it as
    // of a join refused at once. False when no join is under way.
    bool enterRoomFailedLater(int code);
    int shareScreen(uint64_t wid) { return m_media->shareScreen(wid); }
    int stopScreenShare() { return m_media->stopScreenShare(); }
    int renewChannelKey(const QString &key) { return m_media->renewChannelKey(key); }
    // Makes a view for a remote user's video and offers it to the room delegate, which takes ownership.
    void createCanvasView(uint64_t uid) { m_media->createCanvasView(uid); }
    AgoraRtcDeviceInfoList loadDeviceOf(int64_t type) { return m_media->loadDeviceOf(type); }

    // ---- device test (the engine's calls of the same names) ----
    int setDevice(int type, const QString &deviceId) { return m_media->setDevice(type, deviceId); }
    int monitorDeviceChange(bool enabled) { return m_media->monitorDeviceChange(enabled); }
    int setLocalVideoEnabled(bool enabled) { return m_media->setLocalVideoEnabled(enabled); }
    int startRecordingDeviceTest(int indicationIntervalMs)
    {
        return m_media->startRecordingDeviceTest(indicationIntervalMs);
    }
    int stopRecordingDeviceTest() { return m_media->stopRecordingDeviceTest(); }
    int startPlaybackDeviceTest(const QString &audioFileName)
    {
        return m_media->startPlaybackDeviceTest(audioFileName);
    }
    int stopPlaybackDeviceTest() { return m_media->stopPlaybackDeviceTest(); }
    int startCaptureDeviceTest(QWidget *view) { return m_media->startCaptureDeviceTest(view); }
    int stopCaptureDeviceTest() { return m_media->stopCaptureDeviceTest(); }

    // ---- media engine events ----
    void rtcEngineConnectionDidInterrupted(AgoraRtcEngineApi *) override { m_media->connectionDidInterrupted(); }
    void rtcEngineConnectionDidLost(AgoraRtcEngineApi *) override { m_media->connectionDidLost(); }
    void rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 errorCode) override { m_media->didOccurError(errorCode); }
    void rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 uid, QSizeF size, qint64) override
    {
        m_media->firstRemoteVideoDecodedOfUid(uid, size);
    }
    void rtcEngineFirstLocalVideoFrameWithSize(AgoraRtcEngineApi *, QSizeF size, qint64) override
    {
        m_media->firstLocalVideoFrameWithSize(size);
    }
    void rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 uid, qint64) override { m_media->didJoinedOfUid(uid); }
    void rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 uid, quint64) override { m_media->didOfflineOfUid(uid); }
    void rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool, quint64 uid) override { m_media->didAudioMuted(uid); }
    void rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool enabled, quint64 uid) override
    {
        m_media->didVideoEnabled(enabled, uid);
    }
    void rtcEngineDidVideoMuted(AgoraRtcEngineApi *, bool, quint64 uid) override { m_media->didVideoMuted(uid); }
    void rtcEngineRemoteVideoStats(AgoraRtcEngineApi *, const AgoraRtcRemoteVideoStats &stats) override
    {
        m_media->remoteVideoStats(stats);
    }
    void rtcEngineDeviceStateChanged(AgoraRtcEngineApi *, const std::optional<QString> &, qint64 deviceType,
                                     qint64) override
    {
        m_media->deviceStateChanged(deviceType);
    }
    // Stream messages carry nothing the classroom acts on.
    void rtcEngineReceiveStreamMessage(AgoraRtcEngineApi *, quint64, qint64, const std::optional<QByteArray> &) override
    {
    }
    void rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *, const QList<AgoraRtcAudioVolumeInfo> &,
                                                        qint64 totalVolume) override
    {
        m_media->reportAudioVolumeIndication(totalVolume);
    }
    void rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api, qint64 error) override
    {
        m_media->didApiCallExecute(api, error);
    }

    // A user id as the engine's numeric uid: unsigned decimal digits only.
    static std::optional<uint64_t> parseUid(const QString &userId);
    // A message id back to its sequence number: a decimal integer, else 0.
    static int64_t parseMessageId(const std::optional<QString> &messageId);

    // The most time one turn of the main thread spends on kit events (received messages above
    // all); what is left waits for the next turn, so input and painting go on during a flood.
    static constexpr int64_t kDeliverySliceMs = 8;

private:
    using WeakAnchor = LearnKitEventQueue::Weak;

    void installEventHandlers(uint64_t session);
    void installLoginHandlers(const WeakAnchor &anchor, uint64_t session);
    void installChannelHandlers(const WeakAnchor &anchor, uint64_t session);
    void installMessageHandlers(const WeakAnchor &anchor);
    // A received message handed to the signalling delegate on the main thread.
    using Received = void (LearnRawIMDelegate::*)(const QString &, const QVariant &);
    using ReceivedWithoutSender = void (LearnRawIMDelegate::*)();
    static void deliverReceived(LearnVendorKit *kit, const std::optional<QString> &account, std::optional<QString> msg,
                                Received received, ReceivedWithoutSender without);
    void removeEventHandlers();
    // Runs `work` on the main thread with the gateway, unless the gateway is gone by then.
    static void postToMain(const WeakAnchor &anchor, LearnKitEventQueue::Work work)
    {
        LearnKitEventQueue::post(anchor, std::move(work));
    }
    bool isCurrentSession(uint64_t session) const { return session == m_loginSession; }

    AgoraRtcEngineApi *agoraKit = nullptr;
    AgoraAPI *agoraApi = nullptr;
    std::shared_ptr<LearnKitEventQueue> m_anchor = std::make_shared<LearnKitEventQueue>(this);
    // Advances with every login and with leaving the room, so that late login results of a closed
    // session are recognised and ignored.
    uint64_t m_loginSession = 0;
    QPointer<LearnChannelState> m_channel;
    // From a join the engine took until it succeeds, fails or the room is left.
    bool m_enteringRoom = false;

    void enterRoomFailed(int code);
};
