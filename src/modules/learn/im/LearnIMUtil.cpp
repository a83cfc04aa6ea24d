#include "modules/learn/im/LearnIMUtil.h"

#include "general/utils/logger/Log.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>

LearnIMUtil *LearnIMUtil::instance()
{
    static LearnIMUtil *const util = [] {
        auto *created = new LearnIMUtil(LearnVendorKit::instance(), LearnUser::instance(), LearnGlobalInfo::instance());
        if (QCoreApplication::instance() && created->thread() != QCoreApplication::instance()->thread())
            created->moveToThread(QCoreApplication::instance()->thread());
        return created;
    }();
    return util;
}

LearnIMUtil::LearnIMUtil(LearnVendorKit *gateway, LearnUser *classroomUser, LearnGlobalInfo *globalInfo,
                         QObject *parent)
    : QObject(parent), user(classroomUser), gateway_(gateway), globalInfo_(globalInfo)
{
}

// ---- connection ------------------------------------------------------------------------------

void LearnIMUtil::login(LearnIMLoginRelevantDelegate *loginReceiver, LearnMessageDelegate *messageReceiver,
                        LearnPDFDelegate *pdfReceiver, LearnInterestInteractDelegate *interactReceiver)
{
    // A classroom opens: strokes held for pages of an earlier class must not be drawn into it.
    if (globalInfo_)
        globalInfo_->clearHeldStrokes();
    startLogin(loginReceiver, messageReceiver, pdfReceiver, interactReceiver);
}

void LearnIMUtil::startLogin(LearnIMLoginRelevantDelegate *loginReceiver, LearnMessageDelegate *messageReceiver,
                             LearnPDFDelegate *pdfReceiver, LearnInterestInteractDelegate *interactReceiver)
{
    unExecuteCmds.clear();
    channelMembers.clear();
    imLoginDelegate = loginReceiver;
    messageDelegate = messageReceiver;
    pdfDelegate = pdfReceiver;
    interactDelegate = interactReceiver;
    channelID = user->classId;
    if (sdkType != SDKType::Agora)
        return;
    // Without a complete identity the login would run with an empty account or channel, or with
    // what a previous class left behind.
    if (!user->hasClassroomIdentity()) {
        logWarning(QStringLiteral("signalling login skipped: the classroom identity is incomplete"));
        return;
    }
    gateway_->agoraLogin(user->learnIMUserId, user->imToken, this);
}

void LearnIMUtil::reconnectIM()
{
    const LoginStatus state = loginState();
    if (state != LoginStatus::UnLogin && state != LoginStatus::LoginFailed)
        return;
    startLogin(imLoginDelegate.get(), messageDelegate.get(), pdfDelegate.get(), interactDelegate.get());
}

LoginStatus LearnIMUtil::loginState() const
{
    return gateway_->loginState;
}

void LearnIMUtil::lostConnectionAndRetry()
{
    if (retryTimes <= 0)
        return;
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
    QJsonObject envelope;
    envelope.insert(QStringLiteral("sender"), user->learnIMUserId);
    envelope.insert(QStringLiteral("sequence"), qint64(sequence));
    ++sequence;
    envelope.insert(QStringLiteral("src"), 6);
    envelope.insert(QStringLiteral("version"), 2);
    return envelope;
}

std::optional<QString> LearnIMUtil::messageCompress(const QJsonObject &dict) const
{
    return QString::fromUtf8(QJsonDocument(dict).toJson(QJsonDocument::Indented));
}

std::optional<QJsonObject> LearnIMUtil::messageDeflate(const QVariant &data) const
{
    if (sdkType != SDKType::Agora)
        return std::nullopt;
    if (data.typeId() != QMetaType::QString)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logError(error.errorString(), __builtin_FILE(), "messageDeflate(data:)", __builtin_LINE());
        return std::nullopt;
    }
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// ---- page cache ------------------------------------------------------------------------------

void LearnIMUtil::cachePageMessage(int64_t page)
{
    unExecuteCmds[RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE].append(QVariant::fromValue<qlonglong>(page));
}

std::optional<QList<int64_t>> LearnIMUtil::cachedPages() const
{
    const auto it = unExecuteCmds.constFind(RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE);
    if (it == unExecuteCmds.constEnd())
        return std::nullopt;
    QList<int64_t> pages;
    for (const QVariant &value : *it) {
        if (value.typeId() != QMetaType::LongLong)
            return std::nullopt;
        pages.append(value.toLongLong());
    }
    return pages;
}

void LearnIMUtil::clearCachedPageMessage()
{
    const auto it = unExecuteCmds.find(RawMessageType::LEARN_MESSAGE_WHITEBOARD_PAGE);
    if (it != unExecuteCmds.end())
        it->clear();
}

// ---- raw signalling events -------------------------------------------------------------------

void LearnIMUtil::onLoginSuccess()
{
    if (auto *d = imLoginDelegate.get())
        d->onLoginSuccess();
    if (sdkType == SDKType::Agora) {
        logInfo(QStringLiteral("login success: ") + channelID);
        gateway_->joinChannel(channelID);
    }
    recoverConnection();
}

void LearnIMUtil::onLoginFailed(uint64_t code)
{
    logInfo(QStringLiteral("login fail: ") + QString::number(code));
    if (auto *d = imLoginDelegate.get())
        d->onLoginFailed(QString::number(code));
    lostConnectionAndRetry();
}

void LearnIMUtil::onLoginout(uint64_t code)
{
    logInfo(QStringLiteral("login out: ") + QString::number(code));
    if (auto *d = imLoginDelegate.get())
        d->onLogout();
    lostConnectionAndRetry();
}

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
    channelMembers.insert(userId);
    if (auto *d = interactDelegate.get())
        d->onUserJoinedWithUserId(userId);
}

void LearnIMUtil::onChannelUserLeaved(const QString &userId)
{
    logInfo(QStringLiteral("onChannelUserLeaved: ") + userId);
    channelMembers.remove(userId);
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
    logInfo(QStringLiteral("onMessageChannelReceive: ") + userId + QStringLiteral(": ") + msg.toString());
    receive(userId, msg);
}

void LearnIMUtil::onMessageInstantReceive(const QString &userId, const QVariant &msg)
{
    logInfo(QStringLiteral("onMessageInstantReceive: ") + userId + QStringLiteral(": ") + msg.toString());
    receive(userId, msg);
}

void LearnIMUtil::receive(const QString &userId, const QVariant &msg)
{
    if (const auto dict = messageDeflate(msg))
        messageDeassemble(userId, *dict);
}

void LearnIMUtil::onChannelUserList(const QStringList &uids)
{
    QStringList quoted;
    for (const QString &uid : uids)
        quoted.append(QLatin1Char('"') + uid + QLatin1Char('"'));
    logInfo(QStringLiteral("onChannelUserList: [") + quoted.join(QStringLiteral(", ")) + QLatin1Char(']'));
    channelMembers = QSet<QString>(uids.begin(), uids.end());
    QStringList others;
    for (const QString &uid : uids) {
        if (uid != user->learnIMUserId)
            others.append(uid);
    }
    if (auto *d = interactDelegate.get())
        d->onUserListWithUids(others);
}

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
