/*
 * Joins the classroom to the signalling gateway, in both directions. Outgoing calls go to the
 * sender, which comes back here for the envelope header, the text form and the gateway call.
 * Incoming gateway events update the session's members, tell the registered receivers and pass
 * messages to the dispatcher. The session holds the class's user, members and pending commands, so
 * openClass must come before a login; closeClass drops the session and the receivers. Failed
 * logins and logouts draw on a retry count that a successful login refills.
 */
#include "modules/learn/im/LearnIMUtil.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/OffThreadRelease.h"
#include "general/utils/ProcessTeardown.h"
#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStringBuilder>

namespace wire = LearnIMWire;

namespace {

// Both instance(), which brings a factory, and classroomLayer(), which brings none, go through
// this one holder. Being a function-local static, it is built on first use.
ProcessSingleton<LearnIMUtil> &processLayer()
{
    static ProcessSingleton<LearnIMUtil> holder(ProcessTeardown::ClassroomFacades);
    return holder;
}

} // namespace

LearnIMUtil *LearnIMUtil::instance()
{
    return processLayer().get([] {
        auto *created = new LearnIMUtil(LearnVendorKit::instance(), LearnGlobalInfo::instance());
        // The first caller may be on any thread, while queued calls and timers of a QObject run in
        // the thread it belongs to. An object can only be moved away from its current thread, so
        // this is done here by its creator. Without an application object it stays where it was
        // made.
        if (QCoreApplication::instance() && created->thread() != QCoreApplication::instance()->thread())
            created->moveToThread(QCoreApplication::instance()->thread());
        // The observer captures the bare pointer, so it must be removed before the object goes;
        // the teardown entry below does that.
        const auto token = NotificationCenter::instance().addObserver(
            NotificationName::LearningClassClosed, [created](const Notification &) { created->closeClass(); });
        // Released before the object (a later stage comes after this one's newest entry).
        ProcessTeardown::add(ProcessTeardown::ClassroomFacades,
                             [token] { NotificationCenter::instance().removeObserver(token); });
        return created;
    });
}

namespace {

// A QPointer turns null when the test's layer is destroyed, and classroomLayer() then goes back to
// the process-wide one.
QPointer<LearnIMUtil> g_classroomLayerForTesting;

} // namespace

LearnIMUtil *LearnIMUtil::classroomLayer()
{
    if (g_classroomLayerForTesting)
        return g_classroomLayerForTesting.data();
    return processLayer().peek();
}

void LearnIMUtil::setClassroomLayerForTesting(LearnIMUtil *layer)
{
    // Passing null ends the override.
    g_classroomLayerForTesting = layer;
}

LearnIMUtil::LearnIMUtil(LearnVendorKit *gateway, LearnGlobalInfo *globalInfo, QObject *parent)
    : QObject(parent)
    , m_gateway(gateway)
    , m_globalInfo(globalInfo)
{
}

LearnIMUtil::~LearnIMUtil() = default;

// Never null: with no class open it gives an empty user, so callers can read ids without checking
// first. With a class open the reference belongs to the session and must not be kept past it.
const LearnUser &LearnIMUtil::user() const
{
    static const LearnUser noClass;
    return m_session ? m_session->user() : noClass;
}

QString LearnIMUtil::channelID() const
{
    return user().classId;
}

// ---- connection ------------------------------------------------------------------------------

void LearnIMUtil::login(LearnIMLoginRelevantDelegate *loginReceiver, LearnMessageDelegate *messageReceiver,
                        LearnPDFDelegate *pdfReceiver, LearnInterestInteractDelegate *interactReceiver)
{
    startLogin(loginReceiver, messageReceiver, pdfReceiver, interactReceiver);
}

void LearnIMUtil::openClass(ClassroomSession *session)
{
    m_session = session;
    // The gateway gets the address of the session's own channel state, so it must be detached
    // before the session goes away. A null session detaches it here.
    if (m_gateway)
        m_gateway->setChannelState(session ? &session->channelState() : nullptr);
}

void LearnIMUtil::closeClass()
{
    // Detaches the gateway only while it still points at this session's state; a state set by
    // someone else since then is left in place. The check needs m_session, so it comes before that
    // is cleared.
    if (m_gateway && m_session && m_gateway->channelState() == &m_session->channelState())
        m_gateway->setChannelState(nullptr);
    m_session = nullptr;
    // The on... handlers fetch their receiver at each event and test it, so events that arrive
    // after this are simply not passed on.
    imLoginDelegate = nullptr;
    imDelegate = nullptr;
    messageDelegate = nullptr;
    pdfDelegate = nullptr;
    interactDelegate = nullptr;
    if (m_gateway)
        m_gateway->roomDelegate = nullptr;
}

void LearnIMUtil::startLogin(LearnIMLoginRelevantDelegate *loginReceiver, LearnMessageDelegate *messageReceiver,
                             LearnPDFDelegate *pdfReceiver, LearnInterestInteractDelegate *interactReceiver)
{
    // Stored before any of the checks, so the receivers are in place even when the login is
    // skipped, and reconnectIM can use them later.
    imLoginDelegate = loginReceiver;
    messageDelegate = messageReceiver;
    pdfDelegate = pdfReceiver;
    interactDelegate = interactReceiver;
    if (!m_session) {
        logWarning(QStringLiteral("signalling login skipped: no class is open"));
        return;
    }
    // Runs before the SDK and identity checks, so the session's login is restarted even when no
    // gateway login follows.
    m_session->restartLogin();
    if (sdkType != SDKType::Agora)
        return;
    // Without a complete identity the login would run with an empty account or channel, or with
    // what a previous class left behind.
    const LearnUser &classroomUser = m_session->user();
    if (!classroomUser.hasClassroomIdentity()) {
        logWarning(QStringLiteral("signalling login skipped: the classroom identity is incomplete"));
        return;
    }
    // This object is handed over with the login, to receive the gateway's events.
    m_gateway->agoraLogin(classroomUser.learnIMUserId, classroomUser.imToken, this);
}

void LearnIMUtil::reconnectIM()
{
    // A login starts only from the logged-out or failed state; in any other state a second one
    // could run on top of one under way or already done.
    const LoginStatus state = loginState();
    if (state != LoginStatus::UnLogin && state != LoginStatus::LoginFailed)
        return;
    // Goes through startLogin again with the receivers of the last login, so the session and
    // identity checks are repeated as well.
    startLogin(imLoginDelegate.get(), messageDelegate.get(), pdfDelegate.get(), interactDelegate.get());
}

LoginStatus LearnIMUtil::loginState() const
{
    return m_gateway->loginState;
}

// Each failed login or logout uses up one retry. With 2 left, the first failure leaves 1 and tries
// again, the second leaves 0 and tries again, and the third does nothing.
void LearnIMUtil::lostConnectionAndRetry()
{
    if (retryTimes <= 0)
        return;
    // Lowered before the new attempt: should that fail within the call, the nested call already
    // sees the smaller count and the chain still ends. A retry is also spent when reconnectIM
    // finds nothing to do.
    --retryTimes;
    reconnectIM();
}

void LearnIMUtil::recoverConnection()
{
    retryTimes = kRetryTimes;
}

// ---- format ----------------------------------------------------------------------------------

QJsonObject LearnIMUtil::messageAssemble()
{
    // The header takes the current number and the sequence moves on at once, so two envelopes
    // never share one. sendMessage and sendMessageToUserId therefore pass on a number one higher
    // than the header's.
    QJsonObject envelope = wire::Envelope::header(user().learnIMUserId, sequence);
    ++sequence;
    return envelope;
}

std::optional<QString> LearnIMUtil::messageCompress(const QJsonObject &dict) const
{
    return wire::toText(dict);
}

std::optional<QJsonObject> LearnIMUtil::messageDeflate(const QVariant &data) const
{
    if (sdkType != SDKType::Agora)
        return std::nullopt;
    // Only text can be read here; other payload types are dropped without a log line.
    if (data.typeId() != QMetaType::QString)
        return std::nullopt;
    bool parsed = false;
    QString error;
    auto object = wire::objectFromText(data.toString(), &parsed, &error);
    // Logs only when the text itself could not be parsed. The result is returned as it came, so
    // callers must be ready for an empty one either way.
    if (!parsed)
        logError(error, __builtin_FILE(), "messageDeflate(data:)", __builtin_LINE());
    return object;
}

// ---- sending ---------------------------------------------------------------------------------

void LearnIMUtil::sendMessage(const QString &msg)
{
    // With another SDK type nothing is sent and nothing reported, though the sequence has already
    // moved on.
    if (sdkType == SDKType::Agora)
        gateway()->agoraSendMessageByChannel(msg, sequence);
}

void LearnIMUtil::sendMessageToUserId(const QString &userId, const QString &msg)
{
    if (sdkType == SDKType::Agora)
        gateway()->agoraSendMessageToUser(userId, msg, sequence);
}

int64_t LearnIMUtil::sendPlainMessage(const QString &msg)
{
    return m_sender.chatText(msg);
}
int64_t LearnIMUtil::sendImageMessage(const QString &url, const QString &backUrl)
{
    return m_sender.chatImage(url, backUrl);
}
void LearnIMUtil::sendSwitchClassAskMessage(const QString &switchClassId, const QString &pdfUrl)
{
    m_sender.switchClassAsk(switchClassId, pdfUrl);
}
void LearnIMUtil::sendSwitchClassConfirmMessage(const QJsonObject &dict)
{
    m_sender.switchClassConfirm(dict);
}
void LearnIMUtil::sendEncourageMessage(const QString &toUserId)
{
    m_sender.encourage(toUserId);
}
void LearnIMUtil::sendPlaySoundMessage(const QString &soundID)
{
    m_sender.playSound(soundID);
}
void LearnIMUtil::sendChangePageMessage(int64_t toPage)
{
    m_sender.pageChange(toPage, std::nullopt);
}
void LearnIMUtil::sendChangePageMessageTo(const QString &uid, int64_t page)
{
    // The argument order turns round here: the sender takes the page first and the addressee
    // second.
    m_sender.pageChange(page, uid);
}
void LearnIMUtil::sendHighlighterMessage(int64_t atPage, int64_t color, const QList<uint64_t> &ptArray)
{
    m_sender.stroke(atPage, color, ptArray);
}
void LearnIMUtil::sendStroke(const LearnIMWire::Stroke &stroke)
{
    // Only page, color and points are taken from the packed element; the sender adds the owner
    // from the current user and sets the size itself.
    const LearnIMWire::StrokeElement element = stroke.pack();
    m_sender.stroke(element.page, element.color, element.ptArray);
}
void LearnIMUtil::sendEraseMessage(int64_t toPage)
{
    m_sender.erase(toPage);
}
void LearnIMUtil::sendStartScreenShareMessage()
{
    // No addressee means the whole channel, and only this form carries the video size.
    m_sender.screenShareStart(std::nullopt);
}
void LearnIMUtil::sendStartScreenShareMessageTo(const QString &uid)
{
    m_sender.screenShareStart(uid);
}
void LearnIMUtil::sendStopScreenShareMessage()
{
    m_sender.screenShareStop();
}
void LearnIMUtil::sendDrawTextMessage(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize,
                                      const QString &text, int64_t color)
{
    m_sender.drawText(atPage, ptArray, fontSize, text, color);
}
void LearnIMUtil::sendHighlightUserMessage(const QString &uid)
{
    m_sender.highlightUser(uid, 1);
}
void LearnIMUtil::sendUnHighlightUserMessage(const QString &uid)
{
    m_sender.highlightUser(uid, 0);
}
// `type` is passed on as the sender's permissions value, and the message goes to `uid` alone. The
// four audio and drawing calls below differ only in the permission and in 1 for on, 0 for off.
void LearnIMUtil::permissonControl(const QString &uid, int64_t enable, int64_t type)
{
    m_sender.permission(uid, enable, type);
}
void LearnIMUtil::sendEnableRemoteAudioMessage(const QString &uid)
{
    permissonControl(uid, 1, LearnIMWire::kPermissionAudio);
}
void LearnIMUtil::sendDisableRemoteAudioMessage(const QString &uid)
{
    permissonControl(uid, 0, LearnIMWire::kPermissionAudio);
}
void LearnIMUtil::sendEnableRemoteDrawLineMessage(const QString &uid)
{
    permissonControl(uid, 1, LearnIMWire::kPermissionWhiteboard);
}
void LearnIMUtil::sendDisableRemoteDrawLineMessage(const QString &uid)
{
    permissonControl(uid, 0, LearnIMWire::kPermissionWhiteboard);
}

// ---- page cache ------------------------------------------------------------------------------

void LearnIMUtil::cachePageMessage(int64_t page)
{
    if (!m_session) {
        logWarning(QStringLiteral("page %1 not cached: no class is open").arg(page));
        return;
    }
    // The first page creates the list; later ones are added behind it, so arrival order and
    // repeats are kept. The explicit qlonglong matters: where int64_t is `long`, the variant would
    // have another type id and cachedPages would reject it.
    m_session->pendingCommands()[RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE].append(
        QVariant::fromValue<qlonglong>(page));
}

// Tells "nothing was ever cached" from "cached, then cleared". Pages 3 and 5 give the list 3, 5;
// after clearing it gives an empty list. With no class open, or no page cached yet, there is no
// list at all.
std::optional<QList<int64_t>> LearnIMUtil::cachedPages() const
{
    if (!m_session)
        return std::nullopt;
    const auto &pending = m_session->pendingCommands();
    const auto it = pending.constFind(RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE);
    if (it == pending.constEnd())
        return std::nullopt;
    QList<int64_t> pages;
    for (const QVariant &value : *it) {
        // One entry of another type voids the whole answer instead of being skipped.
        if (value.typeId() != QMetaType::LongLong)
            return std::nullopt;
        pages.append(value.toLongLong());
    }
    return pages;
}

void LearnIMUtil::clearCachedPageMessage()
{
    if (!m_session)
        return;
    auto &pending = m_session->pendingCommands();
    const auto it = pending.find(RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE);
    // Empties the list but keeps its entry, which is why cachedPages then answers with an empty
    // list.
    if (it != pending.end())
        it->clear();
}

// ---- receiving -------------------------------------------------------------------------------

void LearnIMUtil::messageDeassemble(const QString &userId, const QJsonObject &dict)
{
    m_dispatcher.receive(userId, dict);
}

void LearnIMUtil::receiveMessage(const QString &userId, const QVariant &msg)
{
    // Strokes and chat texts as the senders write them skip the general JSON reader: most of the
    // traffic, and the largest messages.
    if (sdkType == SDKType::Agora && msg.typeId() == QMetaType::QString) {
        const QString text = msg.toString();
        std::optional<LearnIMWire::UnreadStroke> unread;
        // The dispatcher may decline a message that was read the short way; it then goes through
        // the JSON path below like any other.
        bool handled = false;
        // The order matters: `unread` gets its value from this failed attempt, and chat is tried
        // only when the text was not a stroke envelope.
        if (const auto stroke = LearnIMWire::StrokeMessage::fromEnvelopeText(text, &unread)) {
            handled = m_dispatcher.receiveStroke(userId, *stroke);
        } else if (unread) {
            // The unread stroke may hold just a position in the envelope, so the text has to go
            // with it.
            handled = m_dispatcher.receiveStroke(userId, *unread, text);
        } else if (auto chat = LearnIMWire::ChatText::fromEnvelopeText(text)) {
            handled = m_dispatcher.receiveChat(userId, *chat);
            // Handed over only after the dispatcher has had it, since the content is moved from
            // here on. A declined chat is read afresh from `msg`, which is untouched.
            releaseOffThread(std::move(chat->content));
        }
        if (handled)
            return;
    }
    if (const auto dict = messageDeflate(msg))
        messageDeassemble(userId, *dict);
}

// ---- raw signalling events -------------------------------------------------------------------

void LearnIMUtil::onLoginSuccess()
{
    // The receiver hears of the login before the channel join is asked for.
    if (auto *d = imLoginDelegate.get())
        d->onLoginSuccess();
    if (sdkType == SDKType::Agora) {
        logInfo(QStringLiteral("login success: ") + channelID());
        m_gateway->joinChannel(channelID());
    }
    // A full set of retries is given back on login, whether or not the join that follows succeeds.
    recoverConnection();
}

void LearnIMUtil::onLoginFailed(uint64_t code)
{
    logInfo(QStringLiteral("login fail: ") + QString::number(code));
    if (auto *d = imLoginDelegate.get())
        d->onLoginFailed(QString::number(code));
    // The receiver was told first, so it hears of each failed attempt, including those that are
    // tried again.
    lostConnectionAndRetry();
}

void LearnIMUtil::onLoginout(uint64_t code)
{
    logInfo(QStringLiteral("login out: ") + QString::number(code));
    if (auto *d = imLoginDelegate.get())
        d->onLogout();
    // A logout is treated as a lost connection and uses a retry, just like a failed login.
    lostConnectionAndRetry();
}

// Unlike a logout, this starts no retry: the account stays out until something else asks for a
// login.
void LearnIMUtil::onKickout()
{
    logInfo(QStringLiteral("kick out"));
    if (auto *d = imLoginDelegate.get())
        d->onKickout();
}

void LearnIMUtil::onChannelJoined()
{
    logInfo(QStringLiteral("onChannelJoined"));
    if (auto *d = imLoginDelegate.get())
        d->onChannelJoined();
}

void LearnIMUtil::onChannelJoinFailed(uint64_t code)
{
    // Reported but not retried; the retry count covers logins only.
    logError(QStringLiteral("onChannelJoinFailed: ") + QString::number(code));
    if (auto *d = imLoginDelegate.get())
        d->onChannelJoinFailed(QString::number(code));
}

void LearnIMUtil::onChannelLeaved()
{
    logInfo(QStringLiteral("onChannelLeaved"));
}

void LearnIMUtil::onChannelUserJoined(const QString &userId)
{
    logInfo(QStringLiteral("onChannelUserJoined: ") + userId);
    if (m_session)
        m_session->addMember(userId);
    if (auto *d = interactDelegate.get())
        d->onUserJoinedWithUserId(userId);
    // Comes last, so that the member is listed and the receiver knows the user before messages
    // held for that user are released.
    m_dispatcher.releaseEarlyMessages(userId);
}

void LearnIMUtil::onChannelUserLeaved(const QString &userId)
{
    logInfo(QStringLiteral("onChannelUserLeaved: ") + userId);
    // The session is updated first, so a receiver that looks at the members no longer finds this
    // user.
    if (m_session)
        m_session->removeMember(userId);
    if (auto *d = interactDelegate.get())
        d->onUserLeavedWithUserId(userId);
}

void LearnIMUtil::onMessageSendError(uint64_t code, int64_t seq)
{
    logError(QStringLiteral("onMessageSendError: %1: %2").arg(code).arg(seq));
    if (auto *d = imDelegate.get())
        d->onMessageSendErrorWithErrorMsg(QString::number(code), seq);
}

void LearnIMUtil::onMessageSendSuccess(int64_t seq)
{
    logInfo(QStringLiteral("onMessageSendSuccess: ") + QString::number(seq));
    if (auto *d = imDelegate.get())
        d->onMessageSendSuccessWithSeq(seq);
}

void LearnIMUtil::onMessageChannelReceive(const QString &userId, const QVariant &msg)
{
    // Admission decides only whether a line is logged; the message is handled either way. The
    // logged text is clipped and built only if the line is written.
    if (m_receiveLog.admit(userId))
        logInfo([&] {
            return QString(QStringLiteral("onMessageChannelReceive: ") % userId % QStringLiteral(": ")
                           % LearnIMReceiveLog::clip(msg.toString()));
        });
    receiveMessage(userId, msg);
}

void LearnIMUtil::onMessageInstantReceive(const QString &userId, const QVariant &msg)
{
    if (m_receiveLog.admit(userId))
        logInfo([&] {
            return QString(QStringLiteral("onMessageInstantReceive: ") % userId % QStringLiteral(": ")
                           % LearnIMReceiveLog::clip(msg.toString()));
        });
    // Direct messages take the same path as channel ones; past the log line nothing tells them
    // apart.
    receiveMessage(userId, msg);
}

void LearnIMUtil::onChannelUserList(const QStringList &uids)
{
    QStringList quoted;
    for (const QString &uid : uids)
        quoted.append(QLatin1Char('"') + uid + QLatin1Char('"'));
    logInfo(QStringLiteral("onChannelUserList: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    // The session gets the full list, including this user, while the receiver below gets only the
    // others. For the ids a and b with b as the own account, the members are a and b and the
    // receiver hears of a.
    if (m_session)
        m_session->setMembers(uids);
    QStringList others;
    for (const QString &uid : uids) {
        if (uid != user().learnIMUserId)
            others.append(uid);
    }
    if (auto *d = interactDelegate.get())
        d->onUserListWithUids(others);
    // No single user is named, because the list covers the whole channel. As with a single join,
    // this waits until session and receiver know the members.
    m_dispatcher.releaseEarlyMessages(std::nullopt);
}

// This and the three handlers below have no user id to work with, so they log and leave members,
// receivers and dispatcher alone.
void LearnIMUtil::onChannelUserJoinedError()
{
    logInfo(QStringLiteral("onChannelUserJoinedError: useid = nil"));
}

void LearnIMUtil::onChannelUserLeavedError()
{
    logInfo(QStringLiteral("onChannelUserLeavedError: useid = nil"));
}

void LearnIMUtil::onMessageChannelReceiveError()
{
    logInfo(QStringLiteral("onMessageChannelReceiveError: useid = nil"));
}

void LearnIMUtil::onMessageInstantReceiveError()
{
    logInfo(QStringLiteral("onMessageInstantReceiveError: useid = nil"));
}
