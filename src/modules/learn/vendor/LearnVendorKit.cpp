// The gateway: its creation and set-up, its signalling half (login, channel, messages) and the room.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "general/utils/LearnKeyCenter.h"
#include "general/utils/OffThreadRelease.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include <QCoreApplication>
#include <QThread>

namespace {

using OptText = std::optional<QString>;

} // namespace

// ---- creation --------------------------------------------------------------------------------

QString LearnVendorKit::applicationId()
{
    // Both kits are opened with this id in instance(), and agoraLogin signs in with it, so all
    // three follow the key centre together.
    return LearnKeyCenter::appId();
}

namespace {

// A function-local static is built on the first call, and the language makes that construction
// thread-safe. existingInstance() and instance() share this one holder.
ProcessSingleton<LearnVendorKit> &processGateway()
{
    // Released before the kits it drives (their own stages come later).
    static ProcessSingleton<LearnVendorKit> holder(ProcessTeardown::Gateway);
    return holder;
}

} // namespace

// Callers such as shutdown code can use this to reach a gateway that may not exist, without
// starting both kits just to ask.
LearnVendorKit *LearnVendorKit::existingInstance()
{
    return processGateway().peek();
}

LearnVendorKit *LearnVendorKit::instance()
{
    // The factory passes the engine a null delegate, because the gateway that will receive its
    // events does not exist yet; the constructor registers it.
    return processGateway().get([] {
        const QString appId = applicationId();
        AgoraRtcEngineKit *engine = AgoraRtcEngineKit::sharedEngineWithAppId(appId, nullptr);
        auto *gateway = new LearnVendorKit(engine, AgoraAPI::getInstanceWithoutMedia(appId));
        // A QObject belongs to the thread that created it. If the first use comes from a worker
        // thread, the gateway is moved to the application's thread, and the push is made here
        // because moveToThread must be called from the object's current thread. Without an
        // application object there is no such thread to move to, so the step is skipped.
        if (QCoreApplication::instance() && gateway->thread() != QCoreApplication::instance()->thread())
            gateway->moveToThread(QCoreApplication::instance()->thread());
        return gateway;
    });
}

// Members are initialised in the order the header declares them, not in the order of this list.
// m_media stands first there, so the references bound to its fields have something to refer to;
// moving its declaration down would bind them through a null pointer.
LearnVendorKit::LearnVendorKit(AgoraRtcEngineApi *engine, AgoraAPI *signalling, QObject *parent)
    : QObject(parent)
    , m_media(std::make_unique<LearnVendorMedia>(*this, engine))
    , videoKeyExpiredRetryTimes(m_media->videoKeyExpiredRetryTimes)
    , testDelegate(m_media->testDelegate)
    , defaultLocalVideoFrame(m_media->defaultLocalVideoFrame)
    , defaultRemoteVideoFrame(m_media->defaultRemoteVideoFrame)
    , recordingDevices(m_media->recordingDevices)
    , playoutDevices(m_media->playoutDevices)
    , captureDevices(m_media->captureDevices)
    , agoraKit(engine)
    , agoraApi(signalling)
{
    // Done in the body, after all members are initialised, so an engine event that follows the
    // registration at once finds a complete gateway.
    if (agoraKit)
        agoraKit->setDelegate(this);
}

// The order matters: detaching the anchor stops posted work from reaching the gateway, then the
// signalling handlers are cleared, then the engine loses its delegate pointer. The kits are not
// deleted, since the gateway only borrows them.
LearnVendorKit::~LearnVendorKit()
{
    // From here on no kit callback reaches this gateway; one that is posting finishes first.
    m_anchor->detach();
    if (agoraApi)
        removeEventHandlers();
    if (agoraKit)
        agoraKit->setDelegate(nullptr);
}

// ---- set-up ----------------------------------------------------------------------------------

void LearnVendorKit::setBrokerUrl(const QString &url)
{
    agoraApi->setBrokerUrl(url);
    // setBrokerUrl belongs to the concrete engine class, not to the interface held here. The cast
    // gives null for another implementation, and then only the signalling kit gets the address.
    if (auto *engine = dynamic_cast<AgoraRtcEngineKit *>(agoraKit))
        engine->setBrokerUrl(url);
}

void LearnVendorKit::setMediaBrokerCredentials(const QString &username, const QString &password)
{
    if (auto *engine = dynamic_cast<AgoraRtcEngineKit *>(agoraKit))
        engine->setBrokerCredentials(username, password);
}

QString LearnVendorKit::playableSpeaker() const
{
    // The cast also yields null when there is no engine at all, so both cases end in the empty
    // name.
    auto *engine = dynamic_cast<AgoraRtcEngineKit *>(agoraKit);
    return engine ? engine->playableSpeaker() : QString();
}

// ---- signalling ------------------------------------------------------------------------------

void LearnVendorKit::agoraLogin(const QString &account, const QString &token, LearnRawIMDelegate *delegate)
{
    // A login already in progress wins: the second call changes neither the account, the delegate
    // nor the session. Any other state, including success or failure, lets a new login start.
    if (loginState == LoginStatus::Logining)
        return;
    loginState = LoginStatus::Logining;
    imDelegate = delegate;
    // deliverReceived compares senders with this account to drop the user's own messages, so it
    // has to be known before any message can arrive. The class's state must therefore be attached
    // with setChannelState before the login.
    if (m_channel)
        m_channel->userId = account;
    // The counter starts at 0, so the first login is session 1. The handlers keep this number and
    // compare it with the counter when their work runs.
    const uint64_t session = ++m_loginSession;
    // Installed before login2, so that even an immediate answer finds the handlers of this
    // session.
    installEventHandlers(session);
    agoraApi->login2(applicationId(), account, token, 0, QString(), 10, 3);
}

// Mirrors the three install functions: a handler added to one of them needs its line here too, or
// the kit would go on holding it after the gateway has gone.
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

// Shared end of the channel and the direct message paths, which differ only in the two member
// pointers they pass. With userId() "42", a message from "42" is dropped and one from "43" is
// delivered; without a sender the error method is called instead, and an absent text is delivered
// as an empty string.
void LearnVendorKit::deliverReceived(LearnVendorKit *kit, const std::optional<QString> &account,
                                     std::optional<QString> msg, Received received, ReceivedWithoutSender without)
{
    if (account && *account == kit->userId())
        return;
    if (auto *d = kit->imDelegate.get()) {
        if (!account)
            (d->*without)();
        else
            (d->*received)(*account, QVariant(msg.value_or(QString())));
    }
    // A message may be a megabyte: the main thread does not unmap it.
    if (msg)
        releaseOffThread(std::move(*msg));
}

void LearnVendorKit::installEventHandlers(uint64_t session)
{
    // The handlers run on the kit's thread and may outlive this gateway: they hold only the anchor.
    const WeakAnchor anchor = m_anchor;
    // Each login replaces the whole set, so login and channel events carry the newest session
    // number. Message handlers take none: they deliver to whichever delegate is set when their
    // work runs.
    installLoginHandlers(anchor, session);
    installChannelHandlers(anchor, session);
    installMessageHandlers(anchor);
}

void LearnVendorKit::installLoginHandlers(const WeakAnchor &anchor, uint64_t session)
{
    agoraApi->onLoginSuccess = [anchor, session](uint32_t, int) {
        postToMain(anchor, [session](LearnVendorKit *kit) {
            // The comparison is made here, on the main thread, where the counter also changes. If
            // login 1 is still pending when exitRoom moves the counter to 2, its late success is
            // logged and dropped instead of marking a closed class as signed in.
            if (!kit->isCurrentSession(session)) {
                logInfo(QStringLiteral("忽略已退出教室的登录结果"));
                return;
            }
            // Set before the delegate is called, so that a delegate reading loginState sees the
            // new value.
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
            // Leaving the Logining state is what lets agoraLogin accept another attempt.
            kit->loginState = LoginStatus::LoginFailed;
            if (auto *d = kit->imDelegate.get())
                d->onLoginFailed(uint64_t(ecode));
        });
    };
    agoraApi->onLogout = [anchor, session](int ecode) {
        postToMain(anchor, [session, ecode](LearnVendorKit *kit) {
            // A logout the user asked for is not reported; exitRoom has already set the state
            // itself.
            if (ecode == AgoraAPI::kLogoutByUser || !kit->isCurrentSession(session))
                return;
            // Being kicked has its own state and its own delegate call, and returns early so that
            // the same event is not also reported as a plain logout.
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
}

void LearnVendorKit::installChannelHandlers(const WeakAnchor &anchor, uint64_t session)
{
    // The class that logged in: its channel is recorded there, whichever class is open later.
    const QPointer<LearnChannelState> state = m_channel;
    agoraApi->onChannelJoined = [anchor, session, state](const OptText &name) {
        // The name is captured by value, because the reference handed to the handler may no longer
        // be valid when the queued work runs.
        postToMain(anchor, [session, name, state](LearnVendorKit *kit) {
            if (!kit->isCurrentSession(session))
                return;
            // The QPointer turns null if the class's state is destroyed before this work runs. The
            // name is recorded before the delegate is told, so the delegate can already send to
            // the channel from onChannelJoined.
            if (state)
                state->channelID = name;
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
    agoraApi->onChannelLeaved = [anchor, state](const OptText &name, int ecode) {
        // There is no session check here, since exitRoom has advanced the counter by the time its
        // own leave is confirmed. With "101" recorded, a confirmed leave of "101" or one without a
        // name clears it, while a late "100" does not.
        postToMain(anchor, [name, ecode, state](LearnVendorKit *) {
            // A confirmed leave of another channel (a former class's, late) leaves this one joined.
            if (ecode == AgoraAPI::kChannelLeftByUser && state && (!name || state->channelID == name))
                state->channelID.reset();
        });
    };
    agoraApi->onChannelUserLeaved = [anchor](const OptText &account, uint32_t) {
        postToMain(anchor, [account](LearnVendorKit *kit) {
            // The delegate is looked up when the work runs, not when the event arrives, so a
            // receiver that has gone in between is skipped.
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
}

void LearnVendorKit::installMessageHandlers(const WeakAnchor &anchor)
{
    agoraApi->onMessageSendError = [anchor](const OptText &messageID, int ecode) {
        postToMain(anchor, [messageID, ecode](LearnVendorKit *kit) {
            // The id is the sequence number that was sent as text, so the delegate can match the
            // failure to its message; an id that is not a decimal number arrives as 0.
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
        // A copy that is not const, so that the main thread can hand it on.
        postToMain(anchor, [account, msg = OptText(msg)](LearnVendorKit *kit) mutable {
            deliverReceived(kit, account, std::move(msg), &LearnRawIMDelegate::onMessageChannelReceive,
                            &LearnRawIMDelegate::onMessageChannelReceiveError);
        });
    };
    agoraApi->onMessageInstantReceive = [anchor](const OptText &account, uint32_t, const OptText &msg) {
        // A copy that is not const, so that the main thread can hand it on.
        postToMain(anchor, [account, msg = OptText(msg)](LearnVendorKit *kit) mutable {
            deliverReceived(kit, account, std::move(msg), &LearnRawIMDelegate::onMessageInstantReceive,
                            &LearnRawIMDelegate::onMessageInstantReceiveError);
        });
    };
}

// ---- the room --------------------------------------------------------------------------------

void LearnVendorKit::enterRoom(const QString &roomId, uint64_t uid, const QString &token, LearnRoomRelevant *delegate)
{
    roomDelegate = delegate;
    // Every lesson may renew its key again.
    videoKeyExpiredRetryTimes = 0;
    // The callback keeps its own weak reference, so a success goes to the delegate that asked for
    // this join even if roomDelegate has been replaced since.
    LearnWeakDelegate<LearnRoomRelevant> joined(delegate);
    QPointer<LearnVendorKit> self(this);
    // Set before the call: if the engine reported success during it, setting the flag afterwards
    // would leave a finished join marked as under way.
    m_enteringRoom = true;
    const int code =
        agoraKit->joinChannelByKey(token, roomId, QString(), uid, [self, joined](const QString &, quint64, qint64) {
            if (self)
                self->m_enteringRoom = false;
            if (auto *d = joined.get())
                d->enterRoomSuccess();
        });
    if (code != 0)
        enterRoomFailed(code);
}

bool LearnVendorKit::enterRoomFailedLater(int code)
{
    // The flag lets a join fail only once. After a join the engine took, the first later failure
    // is reported and answers true; a second one, or one after success or exitRoom, answers false
    // and reports nothing.
    if (!m_enteringRoom)
        return false;
    enterRoomFailed(code);
    return true;
}

void LearnVendorKit::enterRoomFailed(int code)
{
    // Cleared before the delegate is called, so that a delegate which enters a room again from its
    // failure callback keeps the flag of the new join.
    m_enteringRoom = false;
    const QString msg = QStringLiteral("进入频道调用失败: ") + QString::number(code);
    logError(msg);
    if (auto *d = roomDelegate.get())
        d->enterRoomFailedWithMsg(msg);
}

void LearnVendorKit::exitRoom()
{
    m_enteringRoom = false;
    QPointer<LearnVendorKit> self(this);
    // The result goes to the room delegate current at that moment, and to nobody if the gateway
    // has been destroyed meanwhile.
    const int code = agoraKit->leaveChannel([self](const AgoraRtcStats &) {
        if (!self)
            return;
        if (auto *d = self->roomDelegate.get())
            d->leaveRoomSuccess();
    });
    // Must come before the channel is reset below, because leaveChannel reads the name from there.
    leaveChannel();
    agoraLogout();
    loginState = LoginStatus::UnLogin;
    // The class is closed: its channel is no longer a destination, and results of its login are stale.
    if (m_channel)
        m_channel->channelID.reset();
    ++m_loginSession;
    // A refused leave is reported last, when the signalling side is already closed, so it does not
    // stop the sign-out.
    if (code != 0) {
        const QString msg = QStringLiteral("离开频道调用失败: ") + QString::number(code);
        logError(msg);
        if (auto *d = roomDelegate.get())
            d->leaveRoomFailedWithMsg(msg);
    }
}

void LearnVendorKit::agoraLogout()
{
    agoraApi->logout();
}

std::optional<QString> LearnVendorKit::channelID() const
{
    return m_channel ? m_channel->channelID : std::nullopt;
}

QString LearnVendorKit::userId() const
{
    return m_channel ? m_channel->userId : QString();
}

void LearnVendorKit::joinChannel(const QString &name)
{
    // channelID() does not change yet: it is filled when the kit confirms the join, and until then
    // channel messages are reported as not sent.
    agoraApi->channelJoin(name);
}

void LearnVendorKit::leaveChannel()
{
    // The recorded name stays until the leave is confirmed or exitRoom clears it. With no channel
    // joined, the kit gets an empty name.
    agoraApi->channelLeave(channelID().value_or(QString()));
}

void LearnVendorKit::agoraSendMessageByChannel(const QString &msg, int64_t seq)
{
    const std::optional<QString> channel = channelID();
    if (!channel) {
        // Without a joined channel there is no class to deliver to: report the failure the way the
        // kit reports its own, later and on the main thread.
        logWarning(QStringLiteral("未加入频道, 消息未发送: %1").arg(seq));
        postToMain(m_anchor, [seq](LearnVendorKit *kit) {
            if (auto *d = kit->imDelegate.get())
                d->onMessageSendError(kMessageSendErrorNotInChannel, seq);
        });
        return;
    }
    // The sequence number travels as text, for example 17 as "17", and parseMessageId turns it
    // back when the kit reports the outcome.
    agoraApi->messageChannelSend(*channel, msg, QString::number(seq));
}

void LearnVendorKit::agoraSendMessageToUser(const QString &account, const QString &msg, int64_t seq)
{
    agoraApi->messageInstantSend(account, 0, msg, QString::number(seq));
}

// Turns "17" into 17 and "-12" into -12. Absent, empty or malformed ids and numbers outside 64
// bits all give 0, which cannot be told from a real id of 0.
int64_t LearnVendorKit::parseMessageId(const std::optional<QString> &messageId)
{
    if (!messageId || messageId->isEmpty())
        return 0;
    const QString &text = *messageId;
    const qsizetype start = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    // A lone minus sign has no digits to check, so the loop below would let it through.
    if (start == text.size())
        return 0;
    // Stricter than toLongLong, which also accepts surrounding spaces and a leading plus: " 5" and
    // "+5" both give 0 here.
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return 0;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// The optional keeps a valid "0" apart from a refusal. "42" gives 42, while "-1", " 42" and
// "18446744073709551616", one above the largest 64-bit value, give nothing.
std::optional<uint64_t> LearnVendorKit::parseUid(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        // Compares with ASCII digits only, so digits of other scripts are refused.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}
