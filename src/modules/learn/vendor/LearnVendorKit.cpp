#include "modules/learn/vendor/LearnVendorKit.h"

#include "general/utils/LearnKeyCenter.h"
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <limits>

namespace {

using OptText = std::optional<QString>;

QString sizeText(QSizeF size)
{
    return QStringLiteral("(%1, %2)").arg(size.width()).arg(size.height());
}

} // namespace

// ---- creation --------------------------------------------------------------------------------

QString LearnVendorKit::applicationId()
{
    return LearnKeyCenter::appId();
}

LearnVendorKit *LearnVendorKit::instance()
{
    static LearnVendorKit *const kit = [] {
        const QString appId = applicationId();
        AgoraRtcEngineKit *engine = AgoraRtcEngineKit::sharedEngineWithAppId(appId, nullptr);
        auto *gateway = new LearnVendorKit(engine, AgoraAPI::getInstanceWithoutMedia(appId));
        if (QCoreApplication::instance() && gateway->thread() != QCoreApplication::instance()->thread())
            gateway->moveToThread(QCoreApplication::instance()->thread());
        return gateway;
    }();
    return kit;
}

LearnVendorKit::LearnVendorKit(AgoraRtcEngineApi *engine, AgoraAPI *signalling, QObject *parent)
    : QObject(parent)
    , agoraKit(engine)
    , agoraApi(signalling)
{
    m_anchor->gateway = this;
    if (agoraKit)
        agoraKit->setDelegate(this);
}

LearnVendorKit::~LearnVendorKit()
{
    {
        // From here on no kit callback reaches this gateway; one that is posting finishes first.
        std::lock_guard<std::mutex> lock(m_anchor->mutex);
        m_anchor->gateway = nullptr;
    }
    if (agoraApi)
        removeEventHandlers();
    if (agoraKit)
        agoraKit->setDelegate(nullptr);
}

// ---- set-up ----------------------------------------------------------------------------------

void LearnVendorKit::setBrokerUrl(const QString &url)
{
    agoraApi->setBrokerUrl(url);
    if (auto *engine = dynamic_cast<AgoraRtcEngineKit *>(agoraKit))
        engine->setBrokerUrl(url);
}

void LearnVendorKit::setMediaBrokerCredentials(const QString &username, const QString &password)
{
    if (auto *engine = dynamic_cast<AgoraRtcEngineKit *>(agoraKit))
        engine->setBrokerCredentials(username, password);
}

// ---- signalling ------------------------------------------------------------------------------

void LearnVendorKit::postToMain(const WeakAnchor &weak, std::function<void(LearnVendorKit *)> work)
{
    const std::shared_ptr<Anchor> anchor = weak.lock();
    if (!anchor)
        return;
    std::lock_guard<std::mutex> lock(anchor->mutex);
    LearnVendorKit *gateway = anchor->gateway;
    if (!gateway)
        return;
    // The gateway is the context: if it is gone when the main thread gets there, nothing runs.
    QMetaObject::invokeMethod(
        gateway, [gateway, work = std::move(work)] { work(gateway); }, Qt::QueuedConnection);
}

void LearnVendorKit::agoraLogin(const QString &account, const QString &token, LearnRawIMDelegate *delegate)
{
    if (loginState == LoginStatus::Logining)
        return;
    loginState = LoginStatus::Logining;
    imDelegate = delegate;
    userId = account;
    const uint64_t session = ++m_loginSession;
    installEventHandlers(session);
    agoraApi->login2(applicationId(), account, token, 0, QString(), 10, 3);
}

void LearnVendorKit::removeEventHandlers()
{
    // The kit may outlive this gateway.
    agoraApi->onLoginSuccess = nullptr;
    agoraApi->onLoginFailed = nullptr;
    agoraApi->onLogout = nullptr;
    agoraApi->onChannelJoined = nullptr;
    agoraApi->onChannelJoinFailed = nullptr;
    agoraApi->onChannelLeaved = nullptr;
    agoraApi->onChannelUserLeaved = nullptr;
    agoraApi->onChannelUserList = nullptr;
    agoraApi->onChannelUserJoined = nullptr;
    agoraApi->onMessageSendError = nullptr;
    agoraApi->onMessageSendSuccess = nullptr;
    agoraApi->onMessageChannelReceive = nullptr;
    agoraApi->onMessageInstantReceive = nullptr;
}

void LearnVendorKit::installEventHandlers(uint64_t session)
{
    // The handlers run on the kit's thread and may outlive this gateway: they hold only the anchor.
    const WeakAnchor anchor = m_anchor;
    agoraApi->onLoginSuccess = [anchor, session](uint32_t, int) {
        postToMain(anchor, [session](LearnVendorKit *kit) {
            if (!kit->isCurrentSession(session)) {
                logInfo(QStringLiteral("忽略已退出教室的登录结果"));
                return;
            }
            kit->loginState = LoginStatus::LoginSuccess;
            if (auto *d = kit->imDelegate.get())
                d->onLoginSuccess();
        });
    };
    agoraApi->onLoginFailed = [anchor, session](int ecode) {
        postToMain(anchor, [session, ecode](LearnVendorKit *kit) {
            if (!kit->isCurrentSession(session)) {
                logInfo(QStringLiteral("忽略已退出教室的登录结果"));
                return;
            }
            kit->loginState = LoginStatus::LoginFailed;
            if (auto *d = kit->imDelegate.get())
                d->onLoginFailed(uint64_t(ecode));
        });
    };
    agoraApi->onLogout = [anchor, session](int ecode) {
        postToMain(anchor, [session, ecode](LearnVendorKit *kit) {
            if (ecode == AgoraAPI::kLogoutByUser || !kit->isCurrentSession(session))
                return;
            if (ecode == AgoraAPI::kLogoutKicked) {
                kit->loginState = LoginStatus::LoginKicked;
                if (auto *d = kit->imDelegate.get())
                    d->onKickout();
                return;
            }
            kit->loginState = LoginStatus::UnLogin;
            if (auto *d = kit->imDelegate.get())
                d->onLoginout(uint64_t(ecode));
        });
    };
    agoraApi->onChannelJoined = [anchor, session](const OptText &name) {
        postToMain(anchor, [session, name](LearnVendorKit *kit) {
            if (!kit->isCurrentSession(session))
                return;
            kit->channelID = name;
            if (auto *d = kit->imDelegate.get())
                d->onChannelJoined();
        });
    };
    agoraApi->onChannelJoinFailed = [anchor, session](const OptText &, int ecode) {
        postToMain(anchor, [session, ecode](LearnVendorKit *kit) {
            if (!kit->isCurrentSession(session))
                return;
            if (auto *d = kit->imDelegate.get())
                d->onChannelJoinFailed(uint64_t(ecode));
        });
    };
    agoraApi->onChannelLeaved = [anchor](const OptText &, int ecode) {
        postToMain(anchor, [ecode](LearnVendorKit *kit) {
            if (ecode == AgoraAPI::kChannelLeftByUser)
                kit->channelID.reset();
        });
    };
    agoraApi->onChannelUserLeaved = [anchor](const OptText &account, uint32_t) {
        postToMain(anchor, [account](LearnVendorKit *kit) {
            auto *d = kit->imDelegate.get();
            if (!d)
                return;
            if (!account)
                d->onChannelUserLeavedError();
            else
                d->onChannelUserLeaved(*account);
        });
    };
    agoraApi->onChannelUserList = [anchor](const QStringList &accounts, const QList<uint32_t> &) {
        postToMain(anchor, [accounts](LearnVendorKit *kit) {
            if (auto *d = kit->imDelegate.get())
                d->onChannelUserList(accounts);
        });
    };
    agoraApi->onChannelUserJoined = [anchor](const OptText &account, uint32_t) {
        postToMain(anchor, [account](LearnVendorKit *kit) {
            auto *d = kit->imDelegate.get();
            if (!d)
                return;
            if (!account)
                d->onChannelUserJoinedError();
            else
                d->onChannelUserJoined(*account);
        });
    };
    agoraApi->onMessageSendError = [anchor](const OptText &messageID, int ecode) {
        postToMain(anchor, [messageID, ecode](LearnVendorKit *kit) {
            if (auto *d = kit->imDelegate.get())
                d->onMessageSendError(uint64_t(ecode), parseMessageId(messageID));
        });
    };
    agoraApi->onMessageSendSuccess = [anchor](const OptText &messageID) {
        postToMain(anchor, [messageID](LearnVendorKit *kit) {
            if (auto *d = kit->imDelegate.get())
                d->onMessageSendSuccess(parseMessageId(messageID));
        });
    };
    agoraApi->onMessageChannelReceive = [anchor](const OptText &, const OptText &account, uint32_t,
                                                 const OptText &msg) {
        postToMain(anchor, [account, msg](LearnVendorKit *kit) {
            if (account && *account == kit->userId)
                return;
            auto *d = kit->imDelegate.get();
            if (!d)
                return;
            if (!account)
                d->onMessageChannelReceiveError();
            else
                d->onMessageChannelReceive(*account, QVariant(msg.value_or(QString())));
        });
    };
    agoraApi->onMessageInstantReceive = [anchor](const OptText &account, uint32_t, const OptText &msg) {
        postToMain(anchor, [account, msg](LearnVendorKit *kit) {
            if (account && *account == kit->userId)
                return;
            auto *d = kit->imDelegate.get();
            if (!d)
                return;
            if (!account)
                d->onMessageInstantReceiveError();
            else
                d->onMessageInstantReceive(*account, QVariant(msg.value_or(QString())));
        });
    };
}

void LearnVendorKit::agoraLogout()
{
    agoraApi->logout();
}

void LearnVendorKit::joinChannel(const QString &name)
{
    agoraApi->channelJoin(name);
}

void LearnVendorKit::leaveChannel()
{
    agoraApi->channelLeave(channelID.value_or(QString()));
}

void LearnVendorKit::agoraSendMessageByChannel(const QString &msg, int64_t seq)
{
    if (!channelID) {
        // Without a joined channel there is no class to deliver to: report the failure the way the
        // kit reports its own, later and on the main thread.
        logWarning(QStringLiteral("未加入频道, 消息未发送: %1").arg(seq));
        postToMain(m_anchor, [seq](LearnVendorKit *kit) {
            if (auto *d = kit->imDelegate.get())
                d->onMessageSendError(kMessageSendErrorNotInChannel, seq);
        });
        return;
    }
    agoraApi->messageChannelSend(*channelID, msg, QString::number(seq));
}

void LearnVendorKit::agoraSendMessageToUser(const QString &account, const QString &msg, int64_t seq)
{
    agoraApi->messageInstantSend(account, 0, msg, QString::number(seq));
}

int64_t LearnVendorKit::parseMessageId(const std::optional<QString> &messageId)
{
    if (!messageId || messageId->isEmpty())
        return 0;
    const QString &text = *messageId;
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

std::optional<uint64_t> LearnVendorKit::parseUid(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

// ---- media operations ------------------------------------------------------------------------

namespace {
// What a media operation answers for a user id that is not a uid.
constexpr int kInvalidUid = -int(AgoraRtcErrorCodeInvalidArgument);
} // namespace

int LearnVendorKit::enableLocalAudio()
{
    return agoraKit->enableAudio();
}

int LearnVendorKit::openLocalAudio()
{
    return agoraKit->muteLocalAudioStream(false);
}

int LearnVendorKit::closeLocalAudio()
{
    return agoraKit->muteLocalAudioStream(true);
}

int LearnVendorKit::openRemoteAudio(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteAudioStream(*uid, false) : kInvalidUid;
}

int LearnVendorKit::closeRemoteAudio(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteAudioStream(*uid, true) : kInvalidUid;
}

int LearnVendorKit::playMixAudio(const QString &fileURL)
{
    return agoraKit->startAudioMixing(fileURL, false, false, -1);
}

int LearnVendorKit::pauseMixAudio()
{
    return agoraKit->pauseAudioMixing();
}

int LearnVendorKit::resumeMixAudio()
{
    return agoraKit->resumeAudioMixing();
}

int LearnVendorKit::stopMixAudio()
{
    return agoraKit->stopAudioMixing();
}

int LearnVendorKit::startRecording(const QString &key)
{
    return agoraKit->startRecordingService(key);
}

int LearnVendorKit::stopRecording(const QString &key)
{
    return agoraKit->stopRecordingService(key);
}

QWidget *LearnVendorKit::enableLocalVideo()
{
    agoraKit->enableLocalVideo(true);
    agoraKit->setChannelProfile(AgoraRtcChannelProfileCommunication);
    agoraKit->enableVideo();
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    AgoraRtcVideoCanvas canvas;
    canvas.uid = 0;
    auto *view = new QWidget;
    view->setGeometry(defaultLocalVideoFrame.toRect());
    canvas.view = view;
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupLocalVideo(canvas);
    return canvas.view;
}

int LearnVendorKit::openLocalVideo()
{
    const int code = agoraKit->enableLocalVideo(true);
    const int preview = agoraKit->startPreview();
    return code != 0 ? code : preview;
}

int LearnVendorKit::closeLocalVideo()
{
    const int code = agoraKit->stopPreview();
    const int disabled = agoraKit->enableLocalVideo(false);
    return code != 0 ? code : disabled;
}

int LearnVendorKit::openRemoteVideo(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, false) : kInvalidUid;
}

int LearnVendorKit::closeRemoteVideo(const QString &id)
{
    const auto uid = parseUid(id);
    return uid ? agoraKit->muteRemoteVideoStream(*uid, true) : kInvalidUid;
}

void LearnVendorKit::createCanvasView(uint64_t uid)
{
    if (!roomDelegate)
        return;
    AgoraRtcVideoCanvas canvas;
    canvas.uid = uid;
    auto *view = new QWidget;
    view->setGeometry(defaultRemoteVideoFrame.toRect());
    canvas.view = view;
    canvas.renderMode = AgoraRtcRenderModeHidden;
    agoraKit->setupRemoteVideo(canvas);
    if (auto *d = roomDelegate.get())
        d->remoteVideoReadyWithView(view, QString::number(uid));
    else
        delete view;
}

void LearnVendorKit::enterRoom(const QString &roomId, uint64_t uid, const QString &token, LearnRoomRelevant *delegate)
{
    roomDelegate = delegate;
    // Every lesson may renew its key again.
    videoKeyExpiredRetryTimes = 0;
    LearnWeakDelegate<LearnRoomRelevant> joined(delegate);
    const int code =
        agoraKit->joinChannelByKey(token, roomId, QString(), uid, [joined](const QString &, quint64, qint64) {
            if (auto *d = joined.get())
                d->enterRoomSuccess();
        });
    if (code != 0) {
        const QString msg = QStringLiteral("进入频道调用失败: ") + QString::number(code);
        logError(msg);
        if (auto *d = joined.get())
            d->enterRoomFailedWithMsg(msg);
    }
}

void LearnVendorKit::exitRoom()
{
    QPointer<LearnVendorKit> self(this);
    const int code = agoraKit->leaveChannel([self](const AgoraRtcStats &) {
        if (!self)
            return;
        if (auto *d = self->roomDelegate.get())
            d->leaveRoomSuccess();
    });
    leaveChannel();
    agoraLogout();
    loginState = LoginStatus::UnLogin;
    // The class is closed: its channel is no longer a destination, and results of its login are stale.
    channelID.reset();
    ++m_loginSession;
    if (code != 0) {
        const QString msg = QStringLiteral("离开频道调用失败: ") + QString::number(code);
        logError(msg);
        if (auto *d = roomDelegate.get())
            d->leaveRoomFailedWithMsg(msg);
    }
}

int LearnVendorKit::shareScreen(uint64_t wid)
{
    agoraKit->setVideoProfile(AgoraRtcVideoProfile480P, false);
    return agoraKit->startScreenCapture(wid);
}

int LearnVendorKit::stopScreenShare()
{
    agoraKit->setVideoProfile(AgoraRtcVideoProfile360P, false);
    return agoraKit->stopScreenCapture();
}

int LearnVendorKit::renewChannelKey(const QString &key)
{
    return agoraKit->renewChannelKey(key);
}

AgoraRtcDeviceInfoList LearnVendorKit::loadDeviceOf(int64_t type)
{
    switch (type) {
    case AgoraRtcDeviceTypeAudioRecording:
        recordingDevices = agoraKit->enumerateDevices(int(type));
        return recordingDevices;
    case AgoraRtcDeviceTypeAudioPlayout:
        playoutDevices = agoraKit->enumerateDevices(int(type));
        return playoutDevices;
    case AgoraRtcDeviceTypeVideoCapture:
        captureDevices = agoraKit->enumerateDevices(int(type));
        return captureDevices;
    default:
        if (type >= std::numeric_limits<int>::min() && type <= std::numeric_limits<int>::max())
            agoraKit->enumerateDevices(int(type));
        return {};
    }
}

// ---- device test -----------------------------------------------------------------------------

int LearnVendorKit::setDevice(int type, const QString &deviceId)
{
    return agoraKit->setDevice(type, deviceId);
}

int LearnVendorKit::monitorDeviceChange(bool enabled)
{
    return agoraKit->monitorDeviceChange(enabled);
}

int LearnVendorKit::setLocalVideoEnabled(bool enabled)
{
    return agoraKit->enableLocalVideo(enabled);
}

int LearnVendorKit::startRecordingDeviceTest(int indicationIntervalMs)
{
    return agoraKit->startRecordingDeviceTest(indicationIntervalMs);
}

int LearnVendorKit::stopRecordingDeviceTest()
{
    return agoraKit->stopRecordingDeviceTest();
}

int LearnVendorKit::startPlaybackDeviceTest(const QString &audioFileName)
{
    return agoraKit->startPlaybackDeviceTest(audioFileName);
}

int LearnVendorKit::stopPlaybackDeviceTest()
{
    return agoraKit->stopPlaybackDeviceTest();
}

int LearnVendorKit::startCaptureDeviceTest(QWidget *view)
{
    return agoraKit->startCaptureDeviceTest(view);
}

int LearnVendorKit::stopCaptureDeviceTest()
{
    return agoraKit->stopCaptureDeviceTest();
}

// ---- media engine events ---------------------------------------------------------------------

void LearnVendorKit::rtcEngineConnectionDidInterrupted(AgoraRtcEngineApi *)
{
    logError(QStringLiteral("Connection Interrupted"));
}

void LearnVendorKit::rtcEngineConnectionDidLost(AgoraRtcEngineApi *)
{
    logError(QStringLiteral("Connection Lost"));
}

void LearnVendorKit::rtcEngineDidOccurError(AgoraRtcEngineApi *, qint64 errorCode)
{
    logError(QStringLiteral("didOccurError ") + QString::number(errorCode));
    if (errorCode != AgoraRtcErrorCodeChannelKeyExpired)
        return;
    if (videoKeyExpiredRetryTimes >= kMaxVideoKeyExpiredRetryTimes)
        return;
    ++videoKeyExpiredRetryTimes;
    if (auto *d = roomDelegate.get())
        d->tokenExpired();
}

void LearnVendorKit::rtcEngineFirstRemoteVideoDecodedOfUid(AgoraRtcEngineApi *, quint64 uid, QSizeF size, qint64)
{
    logInfo(QStringLiteral("firstRemoteVideo: ") + QString::number(uid) + QStringLiteral(":") + sizeText(size));
    createCanvasView(uid);
}

void LearnVendorKit::rtcEngineFirstLocalVideoFrameWithSize(AgoraRtcEngineApi *, QSizeF size, qint64)
{
    logInfo(QStringLiteral("firstLocalVideoFrameWithSize: ") + sizeText(size));
    if (auto *d = roomDelegate.get())
        d->localVideoReady();
}

void LearnVendorKit::rtcEngineDidJoinedOfUid(AgoraRtcEngineApi *, quint64 uid, qint64)
{
    logInfo(QStringLiteral("----didJoinedOfUid: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineDidOfflineOfUid(AgoraRtcEngineApi *, quint64 uid, quint64)
{
    logInfo(QStringLiteral("----didOfflineOfUid: ") + QString::number(uid));
    if (auto *d = roomDelegate.get())
        d->remoteVideoLeaveWithUserId(QString::number(uid));
}

void LearnVendorKit::rtcEngineDidAudioMuted(AgoraRtcEngineApi *, bool, quint64 uid)
{
    logInfo(QStringLiteral("----didAudioMuted: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineDidVideoEnabled(AgoraRtcEngineApi *, bool enabled, quint64 uid)
{
    logInfo(QStringLiteral("----didVideoEnabled: ") + QString::number(uid) + QStringLiteral(" --- ")
            + (enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void LearnVendorKit::rtcEngineDidVideoMuted(AgoraRtcEngineApi *, bool, quint64 uid)
{
    logInfo(QStringLiteral("----didVideoMuted: ") + QString::number(uid));
}

void LearnVendorKit::rtcEngineRemoteVideoStats(AgoraRtcEngineApi *, const AgoraRtcRemoteVideoStats &s)
{
    logInfo(QStringLiteral("----remoteVideoStats: %1|%2|%3|%4|%5|%6|%7")
                .arg(s.uid)
                .arg(s.delay)
                .arg(s.width)
                .arg(s.height)
                .arg(s.receivedBitrate)
                .arg(s.receivedFrameRate)
                .arg(s.rxStreamType));
}

void LearnVendorKit::rtcEngineDeviceStateChanged(AgoraRtcEngineApi *, const std::optional<QString> &, qint64 deviceType,
                                                 qint64)
{
    auto *d = testDelegate.get();
    if (!d)
        return;
    switch (deviceType) {
    case AgoraRtcDeviceTypeAudioRecording:
        d->microphoneDevicesChanged();
        break;
    case AgoraRtcDeviceTypeAudioPlayout:
        d->speakerDevicesChanged();
        break;
    case AgoraRtcDeviceTypeVideoCapture:
        d->cameraDevicesChanged();
        break;
    default:
        break;
    }
}

void LearnVendorKit::rtcEngineReceiveStreamMessage(AgoraRtcEngineApi *, quint64, qint64,
                                                   const std::optional<QByteArray> &)
{
    // Stream messages carry nothing the classroom acts on.
}

void LearnVendorKit::rtcEngineReportAudioVolumeIndicationOfSpeakers(AgoraRtcEngineApi *,
                                                                    const QList<AgoraRtcAudioVolumeInfo> &,
                                                                    qint64 totalVolume)
{
    if (auto *d = testDelegate.get())
        d->onMicrophoneVolume(totalVolume);
}

void LearnVendorKit::rtcEngineDidApiCallExecute(AgoraRtcEngineApi *, const std::optional<QString> &api, qint64 error)
{
    // A renewed key that the engine took: the next expiry of this lesson may be renewed again.
    if (error == 0 && api && *api == QLatin1String(AgoraRtcApiRenewChannelKey))
        videoKeyExpiredRetryTimes = 0;
}
