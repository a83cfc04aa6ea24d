// Two gateways, a teacher's and a student's, over real signalling kits and the project's test
// broker: login, channel join, channel and peer messages with their ids, own messages never coming
// back, and the class closed by exitRoom.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/FakeRtcEngine.h"
#include "support/FakeSignallingKit.h"
#include "support/LogCapture.h"
#include "support/MainThreadGaps.h"
#include "support/MosquittoBroker.h"
#include "support/SwallowingAddress.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

namespace {

// Turns each callback it overrides into one line of text with its arguments after colons, such as
// "sendError:504:43", so a test can wait for a line or print the whole history when it fails. It
// is a QObject because the gateway holds its receivers weakly and takes a plain object for none.
class Receiver : public QObject, public LearnRawIMDelegate
{
public:
    QStringList events;
    // Once set it stays set, so one check at the end of a test covers the callbacks noted so far.
    bool offMain = false;
    void note(const QString &e)
    {
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
        events.append(e);
    }
    void onLoginSuccess() override { note("loginSuccess"); }
    void onLoginFailed(uint64_t code) override { note(QString("loginFailed:%1").arg(code)); }
    void onLoginout(uint64_t code) override { note(QString("loginout:%1").arg(code)); }
    void onKickout() override { note("kickout"); }
    void onChannelJoined() override { note("channelJoined"); }
    void onChannelUserJoined(const QString &u) override { note("userJoined:" + u); }
    void onChannelUserLeaved(const QString &u) override { note("userLeaved:" + u); }
    void onMessageSendError(uint64_t code, int64_t seq) override
    {
        note(QString("sendError:%1:%2").arg(code).arg(seq));
    }
    void onMessageSendSuccess(int64_t seq) override { note(QString("sendSuccess:%1").arg(seq)); }
    void onMessageChannelReceive(const QString &u, const QVariant &m) override
    {
        note(QString("channelMsg:%1:%2").arg(u, m.toString()));
    }
    void onMessageInstantReceive(const QString &u, const QVariant &m) override
    {
        note(QString("instantMsg:%1:%2").arg(u, m.toString()));
    }

    // Searches the whole history, so an event that came before the call counts too. A second
    // occurrence of the same text can't be waited for this way.
    bool waitFor(const QString &event) const
    {
        return testsupport::waitUntil([&] { return events.contains(event); }, 15000);
    }
};

// One participant with its own kit, gateway and receiver; the media engine is a fake, so only
// signalling crosses the broker. The engine and kit are declared before the gateway, which takes
// their addresses, and so they outlive it. The channel state and receiver go first, which the
// gateway allows: it then reads both as absent.
struct Member
{
    explicit Member(const QString &brokerUrl) : kit(LearnVendorKit::applicationId()), gateway(&engine, &kit)
    {
        // Both settings come before a login: the kit has to know where to connect, and the login
        // writes its account and channel into the state given here.
        kit.setBrokerUrl(brokerUrl);
        gateway.setChannelState(&channel);
    }
    FakeRtcEngine engine;
    AgoraAPI kit;
    LearnVendorKit gateway;
    LearnChannelState channel;
    Receiver receiver;
};

// An account the broker does not list gives an empty token, so the mistake shows up as a login
// that does not succeed rather than here.
QString tokenOf(const QString &account)
{
    for (const auto &a : testsupport::MosquittoBroker::sampleAccounts()) {
        if (a.name == account)
            return a.token;
    }
    return {};
}

TEST(LearnVendorKitBroker, TeacherAndStudentExchangeClassMessages)
{
    testsupport::MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    Member teacher(broker.url());
    Member student(broker.url());

    // The teacher is logged in and joined before the student starts, so the teacher is already in
    // the channel to be told of the student's arrival.
    for (auto [member, account] : {std::pair{&teacher, QString("10001")}, std::pair{&student, QString("20001")}}) {
        member->gateway.agoraLogin(account, tokenOf(account), &member->receiver);
        ASSERT_TRUE(member->receiver.waitFor("loginSuccess"))
            << member->receiver.events.join(' ').toStdString() << broker.log().toStdString();
        EXPECT_EQ(member->gateway.loginState, LoginStatus::LoginSuccess);
        member->gateway.joinChannel("class-1");
        ASSERT_TRUE(member->receiver.waitFor("channelJoined"));
        EXPECT_EQ(member->gateway.channelID(), QString("class-1"));
    }
    ASSERT_TRUE(teacher.receiver.waitFor("userJoined:20001"));

    // The number 7 is the caller's message id. It comes back to the sender in sendSuccess:7, while
    // the student sees the sender's account and the text.
    teacher.gateway.agoraSendMessageByChannel("{\"type\":1}", 7);
    ASSERT_TRUE(student.receiver.waitFor("channelMsg:10001:{\"type\":1}"));
    ASSERT_TRUE(teacher.receiver.waitFor("sendSuccess:7"));

    student.gateway.agoraSendMessageToUser("10001", "hi teacher", 3);
    ASSERT_TRUE(teacher.receiver.waitFor("instantMsg:20001:hi teacher"));
    ASSERT_TRUE(student.receiver.waitFor("sendSuccess:3"));

    // The teacher's own channel message never came back to the teacher.
    for (const QString &e : teacher.receiver.events)
        EXPECT_FALSE(e.startsWith("channelMsg:10001")) << e.toStdString();
    EXPECT_FALSE(teacher.receiver.offMain);
    EXPECT_FALSE(student.receiver.offMain);

    teacher.gateway.exitRoom();
    // Checked without a wait: exitRoom resets the login state and the channel itself, before the
    // broker has confirmed anything.
    EXPECT_EQ(teacher.gateway.loginState, LoginStatus::UnLogin);
    EXPECT_FALSE(teacher.gateway.channelID().has_value());
    ASSERT_TRUE(student.receiver.waitFor("userLeaved:10001"));
    // With the channel forgotten the gateway answers for the kit, keeping the caller's id 8. The
    // error is delivered later, hence the wait.
    teacher.gateway.agoraSendMessageByChannel("after class", 8);
    ASSERT_TRUE(teacher.receiver.waitFor(QString("sendError:%1:8").arg(LearnVendorKit::kMessageSendErrorNotInChannel)));
}

class Room : public QObject, public LearnRoomRelevant
{
public:
    QStringList events;
    bool offMain = false;
    void note(const QString &e)
    {
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
        events.append(e);
    }
    void tokenExpired() override { note("tokenExpired"); }
    void enterRoomSuccess() override { note("enterRoomSuccess"); }
    void enterRoomFailedWithMsg(const QString &msg) override { note("enterRoomFailed:" + msg); }
    void remoteVideoLeaveWithUserId(const QString &userId) override { note("remoteVideoLeave:" + userId); }
    void leaveRoomSuccess() override { note("leaveRoomSuccess"); }
    void leaveRoomFailedWithMsg(const QString &msg) override { note("leaveRoomFailed:" + msg); }
    bool waitFor(const QString &event) const
    {
        return testsupport::waitUntil([&] { return events.contains(event); }, 15000);
    }
};

// The media engine is real here and the signalling kit a fake, so the room events come from an
// actual media channel while the kit just records its calls.
TEST(LearnVendorKitBroker, TheTeachersRoomFollowsTheMediaChannel)
{
    // Pairs of account and key. The uids and media keys used for the two joins below have to match
    // them.
    testsupport::MosquittoBroker broker({{"30001", "media-key-a"}, {"30002", "media-key-b"}});
    PEMVO_START_BROKER(broker);
    const QString appId = LearnVendorKit::applicationId();
    AgoraRtcEngineKit engine(appId, nullptr);
    engine.setBrokerUrl(broker.url());
    FakeSignallingKit kit;
    LearnVendorKit gateway(&engine, &kit);
    Room room;

    gateway.enterRoom("lesson-9", 30001, "media-key-a", &room);
    ASSERT_TRUE(room.waitFor("enterRoomSuccess")) << room.events.join(' ').toStdString();

    AgoraRtcEngineKit student(appId, nullptr);
    student.setBrokerUrl(broker.url());
    bool studentIn = false;
    // A result of 0 says just that the join was started; its completion arrives through the
    // callback.
    ASSERT_EQ(student.joinChannelByKey("media-key-b", "lesson-9", {}, 30002,
                                       [&](const QString &, quint64, qint64) { studentIn = true; }),
              0);
    // Both sides must have seen the join before the student leaves, or the teacher's engine might
    // have no remote user to report as gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return studentIn && engine.remoteUids().contains(30002); }, 15000));
    ASSERT_EQ(student.leaveChannel(nullptr), 0);
    ASSERT_TRUE(room.waitFor("remoteVideoLeave:30002"));

    gateway.exitRoom();
    ASSERT_TRUE(room.waitFor("leaveRoomSuccess"));
    // No signalling login took place, so there is no channel name to leave with and the brackets
    // are empty. The logout is still sent.
    EXPECT_EQ(kit.calls(), (QStringList{"channelLeave()", "logout"}));
    EXPECT_FALSE(room.offMain);
    EXPECT_FALSE(room.events.contains("leaveRoomFailed:离开频道调用失败: -18"));
}

// A media broker whose packets are swallowed: the room is entered without a wait, and fails as a
// join refused at once does, only later; leaving during the connect ends the room at once.
TEST(LearnVendorKitBroker, AMediaBrokerOutOfReachFailsTheRoomLaterAndHoldsNoLeave)
{
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    // The engine answers with the negated error code, so the minus sign stands in the text before
    // the positive constant.
    const QString failed = QStringLiteral("enterRoomFailed:进入频道调用失败: -%1").arg(AgoraRtcErrorCodeNotReady);
    for (const bool leaveFirst : {false, true}) {
        SCOPED_TRACE(leaveFirst ? "the room is left during the connect" : "the connect's limit passes");
        AgoraRtcEngineKit engine(LearnVendorKit::applicationId(), nullptr);
        engine.setBrokerUrl(nowhere.url());
        // A short limit keeps both rounds quick, and lets the 1000 ms wait of the second round run
        // well past it.
        engine.setBrokerConnectTimeoutForTesting(500);
        FakeSignallingKit kit;
        LearnVendorKit gateway(&engine, &kit);
        Room room;
        LogCapture log;
        // Started before enterRoom so that a connect blocking the main thread inside that call
        // would show up as a long gap.
        testsupport::MainThreadGaps gaps;

        gateway.enterRoom("lesson-9", 30001, "media-key-a", &room);
        EXPECT_TRUE(room.events.isEmpty()) << room.events.join(' ').toStdString();
        if (leaveFirst) {
            gateway.exitRoom();
            ASSERT_TRUE(testsupport::waitUntil([&] { return room.events.contains("leaveRoomSuccess"); }, 1000));
            testsupport::waitUntil([] { return false; }, 1000); // past the connect's limit
            // The whole list is compared, so a late enterRoomFailed from the abandoned connect
            // would fail the test.
            EXPECT_EQ(room.events, QStringList{"leaveRoomSuccess"});
        } else {
            ASSERT_TRUE(room.waitFor(failed)) << room.events.join(' ').toStdString();
            EXPECT_EQ(room.events, QStringList{failed});
            // Dropping the part before the first colon leaves the bare message as the gateway logs
            // it. A count of 1 means the failure is neither lost nor logged twice.
            EXPECT_EQ(log.text().count(failed.section(u':', 1)), 1) << log.text().toStdString();
            EXPECT_FALSE(engine.isInChannel());
        }
        EXPECT_FALSE(room.offMain);
        EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();
    }
}

} // namespace
