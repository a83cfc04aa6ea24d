#pragma once
// The classroom's signalling layer: logs the teacher in through the gateway, joins the class
// channel, logs in again within a budget, turns classroom actions into JSON messages and hands
// every received message to the receiver that owns its type.
//
// Messages are acted on only when their sender, as the signalling kit authenticated it, is a
// member of the class channel; fields inside the JSON never decide who sent a message.
//
// A class's state lives in its ClassroomSession, which the classroom window makes and hands over
// with openClass() before login(); closeClass() lets go of it (the process's layer also on
// "LearningClassClosed"), and a destroyed session reads as none. What the layer keeps itself is
// the run's: the message counter and the re-login budget. The message formats are LearnIMWire;
// the receive side LearnIMDispatcher.

#include "modules/learn/im/LearnIMDelegate.h"
#include "modules/learn/im/LearnIMDispatcher.h"
#include "modules/learn/im/LearnIMLoginRelevantDelegate.h"
#include "modules/learn/im/LearnIMReceiveLog.h"
#include "modules/learn/im/LearnIMSender.h"
#include "modules/learn/im/LearnIMWire.h"
#include "modules/learn/im/LearnInterestInteractDelegate.h"
#include "modules/learn/im/LearnMessageDelegate.h"
#include "modules/learn/im/LearnPDFDelegate.h"
#include "modules/learn/im/RawMessageType.h"
#include "modules/learn/im/SDKType.h"
#include "modules/learn/session/ClassroomSession.h"
#include "modules/learn/vendor/LearnRawIMDelegate.h"
#include "modules/learn/vendor/LearnWeakDelegate.h"
#include "modules/learn/vendor/LoginStatus.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <optional>

class LearnGlobalInfo;
class LearnUser;
class LearnVendorKit;

class LearnIMUtil : public QObject, public LearnRawIMDelegate
{
    Q_OBJECT
public:
    static constexpr int64_t kRetryTimes = 3;

    // The process's signalling layer over the process's gateway, created on first use.
    static LearnIMUtil *instance();
    // The layer whose open class the classroom's process-wide facades (LearnUser, LearnAVManager,
    // LearnVideoUtil, LearnAudioUtil) reach, and through it that class's gateway: the process's
    // layer once it exists (never made here), or the one a test put in its place.
    static LearnIMUtil *classroomLayer();
    static void setClassroomLayerForTesting(LearnIMUtil *layer);

    // A layer over the given gateway and drawing settings (which must outlive it).
    LearnIMUtil(LearnVendorKit *gateway, LearnGlobalInfo *globalInfo, QObject *parent = nullptr);
    ~LearnIMUtil() override;

    // ---- fields ----
    SDKType sdkType = SDKType::Agora;
    LearnWeakDelegate<LearnIMLoginRelevantDelegate> imLoginDelegate;
    LearnWeakDelegate<LearnIMDelegate> imDelegate;
    LearnWeakDelegate<LearnMessageDelegate> messageDelegate;
    LearnWeakDelegate<LearnPDFDelegate> pdfDelegate;
    LearnWeakDelegate<LearnInterestInteractDelegate> interactDelegate;
    // Counts for the whole run: a new class goes on from where the last one stopped.
    int64_t sequence = 0;
    int64_t retryTimes = kRetryTimes;

    // The open class's channel: its class id.
    QString channelID() const;
    // The open class's user record; an empty one while no class is open.
    const LearnUser &user() const;

    LearnVendorKit *gateway() const { return m_gateway; }
    LearnGlobalInfo *globalInfo() const { return m_globalInfo; }
    // The open class; null before openClass(), after closeClass() and once it is destroyed.
    ClassroomSession *session() const { return m_session.data(); }
    // Whether the kit reported the account in the open class's channel.
    bool isChannelMember(const QString &userId) const { return m_session && m_session->isMember(userId); }
    LearnIMDispatcher &dispatcher() { return m_dispatcher; }
    // Bounds the log lines of received messages.
    LearnIMReceiveLog &receiveLog() { return m_receiveLog; }

    // ---- connection ----
    void setSdkType(SDKType type) { sdkType = type; }
    // A class opens: its session replaces any earlier one (the pending commands and members start
    // empty). The session must outlive the class or be destroyed, which closes it here too.
    void openClass(ClassroomSession *session);
    // Logs in with the open class's account and token and joins its channel after the login; the
    // login is skipped (with a warning) while no class is open or its identity is incomplete.
    void login(LearnIMLoginRelevantDelegate *imLoginDelegate = nullptr, LearnMessageDelegate *messageDelegate = nullptr,
               LearnPDFDelegate *pdfDelegate = nullptr, LearnInterestInteractDelegate *interactDelegate = nullptr);
    // The class ends: the layer lets go of its session and of the class's receivers, its own and
    // the gateway's room receiver, so that what the kits still report reaches nobody. Leaving the
    // channel and logging out stay with the gateway.
    void closeClass();
    // Logs in again with the stored receivers while the gateway is logged out or failed; within
    // an open class the class's held strokes and share state stay.
    void reconnectIM();
    LoginStatus loginState() const;
    void lostConnectionAndRetry();
    void recoverConnection();

    // ---- format ----
    QJsonObject messageAssemble();
    std::optional<QString> messageCompress(const QJsonObject &dict) const;
    std::optional<QJsonObject> messageDeflate(const QVariant &data) const;

    // ---- sending ----
    void sendMessage(const QString &msg);
    void sendMessageToUserId(const QString &userId, const QString &msg);

    int64_t sendPlainMessage(const QString &msg);
    int64_t sendImageMessage(const QString &url, const QString &backUrl);
    void sendSwitchClassAskMessage(const QString &switchClassId, const QString &pdfUrl);
    void sendSwitchClassConfirmMessage(const QJsonObject &dict);
    void sendEncourageMessage(const QString &toUserId);
    void sendPlaySoundMessage(const QString &soundID);
    void sendChangePageMessage(int64_t toPage);
    void sendChangePageMessageTo(const QString &uid, int64_t page);
    void sendHighlighterMessage(int64_t atPage, int64_t color, const QList<uint64_t> &ptArray);
    // A typed stroke, packed here for the wire.
    void sendStroke(const LearnIMWire::Stroke &stroke);
    void sendEraseMessage(int64_t toPage);
    void sendStartScreenShareMessage();
    void sendStartScreenShareMessageTo(const QString &uid);
    void sendStopScreenShareMessage();
    void sendDrawTextMessage(int64_t atPage, const QList<uint64_t> &ptArray, double fontSize, const QString &text,
                             int64_t color);
    void sendHighlightUserMessage(const QString &uid);
    void sendUnHighlightUserMessage(const QString &uid);
    void permissonControl(const QString &uid, int64_t enable, int64_t type);
    void sendEnableRemoteAudioMessage(const QString &uid);
    void sendDisableRemoteAudioMessage(const QString &uid);
    void sendEnableRemoteDrawLineMessage(const QString &uid);
    void sendDisableRemoteDrawLineMessage(const QString &uid);

    // ---- page cache (of the open class) ----
    void cachePageMessage(int64_t page);
    std::optional<QList<int64_t>> cachedPages() const;
    void clearCachedPageMessage();

    // ---- receiving ----
    // Acts on one received envelope from `userId`, the account the kit reported as its sender.
    void messageDeassemble(const QString &userId, const QJsonObject &dict);
    // The received-message entry of both receive handlers (after their log line): reads the text
    // and acts on it.
    void receiveMessage(const QString &userId, const QVariant &msg);

    // ---- raw signalling events (main thread) ----
    void onLoginSuccess() override;
    void onLoginFailed(uint64_t code) override;
    void onLoginout(uint64_t code) override;
    void onKickout() override;
    void onChannelJoined() override;
    void onChannelJoinFailed(uint64_t code) override;
    void onChannelLeaved() override;
    void onChannelUserJoined(const QString &userId) override;
    void onChannelUserLeaved(const QString &userId) override;
    void onMessageSendError(uint64_t code, int64_t seq) override;
    void onMessageSendSuccess(int64_t seq) override;
    void onMessageChannelReceive(const QString &userId, const QVariant &msg) override;
    void onMessageInstantReceive(const QString &userId, const QVariant &msg) override;
    void onChannelUserList(const QStringList &uids) override;
    void onChannelUserJoinedError() override;
    void onChannelUserLeavedError() override;
    void onMessageChannelReceiveError() override;
    void onMessageInstantReceiveError() override;

private:
    void startLogin(LearnIMLoginRelevantDelegate *loginReceiver, LearnMessageDelegate *messageReceiver,
                    LearnPDFDelegate *pdfReceiver, LearnInterestInteractDelegate *interactReceiver);

    LearnVendorKit *m_gateway = nullptr;
    LearnGlobalInfo *m_globalInfo = nullptr;
    QPointer<ClassroomSession> m_session;
    LearnIMSender m_sender{*this};
    LearnIMDispatcher m_dispatcher{*this};
    LearnIMReceiveLog m_receiveLog;
};
