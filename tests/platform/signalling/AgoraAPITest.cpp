// The signalling kit against a real broker with the project's configuration: a teacher's and a
// student's kit (and, where needed, a second teacher or a raw MQTT client) in one process.
#include "platform/signalling/AgoraAPI.h"
#include "platform/signalling/MqttConnection.h"

#include "general/utils/logger/LogDispatcher.h"

#include "SignallingTestClient.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

using namespace signallingtest;

TEST_F(AgoraAPITest, LoginJoinAndMemberList)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    EXPECT_EVENT(*teacher, "userList 10001 / 10001");

    auto student = inChannel(kStudent, kStudentToken, "class-1");
    EXPECT_EVENT(*student, "userList 20001,10001 / 20001,10001");
    EXPECT_EVENT(*teacher, "userJoined 20001 20001");

    // A member of another channel is not listed.
    auto other = inChannel("20002", "sig-20002-sample", "class-2");
    EXPECT_EVENT(*other, "userList 20002 / 20002");
    EXPECT_FALSE(teacher->raisedOnMainThread());
    EXPECT_FALSE(student->raisedOnMainThread());
    EXPECT_TRUE(teacher->matching("userJoined 20002").isEmpty());
}

TEST_F(AgoraAPITest, ChannelMessagesTravelBothWaysWithTheirIdsAcknowledged)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    const QString json = QStringLiteral("{\n    \"sender\": \"10001\",\n    \"data\": \"翻页\"\n}");
    teacher->api->messageChannelSend("class-1", json, "42");
    EXPECT_EVENT(*teacher, "sendOk 42");
    EXPECT_EVENT(*student, "channelMessage class-1 10001 10001 " + json);

    student->api->messageChannelSend("class-1", "hello teacher", "abc");
    EXPECT_EVENT(*student, "sendOk abc");
    EXPECT_EVENT(*teacher, "channelMessage class-1 20001 20001 hello teacher");
    // The sender does not get its own message back.
    EXPECT_TRUE(teacher->matching("channelMessage class-1 10001").isEmpty());
}

TEST_F(AgoraAPITest, PeerMessagesTravelBothWaysWithTheirIdsAcknowledged)
{
    auto teacher = client();
    auto student = client();
    teacher->login(kTeacher, kTeacherToken);
    student->login(kStudent, kStudentToken);
    ASSERT_EVENT(*teacher, "loginSuccess 10001");
    ASSERT_EVENT(*student, "loginSuccess 20001");

    teacher->api->messageInstantSend(kStudent, 0, "to the student", "7");
    EXPECT_EVENT(*teacher, "sendOk 7");
    EXPECT_EVENT(*student, "instantMessage 10001 10001 to the student");
    student->api->messageInstantSend(kTeacher, 0, "to the teacher", "8");
    EXPECT_EVENT(*student, "sendOk 8");
    EXPECT_EVENT(*teacher, "instantMessage 20001 20001 to the teacher");

    // Without a channel the gateway sends to itself: acknowledged, not echoed.
    teacher->api->messageInstantSend(kTeacher, 0, "to myself", "9");
    EXPECT_EVENT(*teacher, "sendOk 9");
    // Nobody else reads a peer message.
    auto other = client();
    other->login("20002", "sig-20002-sample");
    ASSERT_EVENT(*other, "loginSuccess 20002");
    teacher->api->messageInstantSend(kStudent, 0, "second", "10");
    EXPECT_EVENT(*student, "instantMessage 10001 10001 second");
    EXPECT_TRUE(other->matching("instantMessage").isEmpty());
}

TEST_F(AgoraAPITest, SendsThatCannotBeDeliveredReportTheirIds)
{
    auto teacher = client();
    teacher->api->messageChannelSend("class-1", "x", "1");
    teacher->api->messageInstantSend(kStudent, 0, "x", "2");
    EXPECT_EVENT(*teacher, QStringLiteral("sendError 1 %1").arg(AgoraAPI::kSendNotLoggedIn));
    EXPECT_EVENT(*teacher, QStringLiteral("sendError 2 %1").arg(AgoraAPI::kSendNotLoggedIn));

    teacher->login(kTeacher, kTeacherToken);
    ASSERT_EVENT(*teacher, "loginSuccess 10001");
    struct Case
    {
        QString channel;
        QString account;
        QString id;
        int code;
    };
    const Case cases[] = {
        {"class-9", {}, "3", AgoraAPI::kSendNotInChannel},
        {"bad/channel", {}, "4", AgoraAPI::kSendInvalidArgument},
        {{}, "20001/from/x", "5", AgoraAPI::kSendInvalidArgument},
        {{}, "+", "6", AgoraAPI::kSendInvalidArgument},
    };
    const QString tooLong(AgoraAPI::kMaxMessageBytes + 1, u'x');
    teacher->api->messageInstantSend(kStudent, 0, tooLong, "7");
    EXPECT_EVENT(*teacher, QStringLiteral("sendError 7 %1").arg(AgoraAPI::kSendInvalidArgument));
    for (const Case &c : cases) {
        if (!c.channel.isEmpty())
            teacher->api->messageChannelSend(c.channel, "x", c.id);
        else
            teacher->api->messageInstantSend(c.account, 0, "x", c.id);
        EXPECT_EVENT(*teacher, QStringLiteral("sendError %1 %2").arg(c.id).arg(c.code));
    }
    EXPECT_FALSE(teacher->raisedOnMainThread());
}

TEST_F(AgoraAPITest, SecondLoginOfTheAccountKicksTheFirstOut)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    auto again = client();
    again->login(kTeacher, kTeacherToken);
    EXPECT_EVENT(*again, "loginSuccess 10001");
    EXPECT_EVENT(*teacher, "logout 103");
    EXPECT_EVENT(*student, "userLeaved 10001 10001");

    // The new session joins; the student sees the teacher back, and the old one stays out.
    again->api->channelJoin("class-1");
    EXPECT_EVENT(*again, "userList 10001,20001 / 10001,20001");
    EXPECT_EVENT(*student, "userJoined 10001 10001");
    student->api->messageChannelSend("class-1", "after", "s1");
    EXPECT_EVENT(*again, "channelMessage class-1 20001 20001 after");
    EXPECT_EQ(teacher->matching("logout").size(), 1);
    EXPECT_TRUE(teacher->matching("channelMessage").isEmpty());
    teacher->api->messageChannelSend("class-1", "old", "t1");
    EXPECT_EVENT(*teacher, QStringLiteral("sendError t1 %1").arg(AgoraAPI::kSendNotLoggedIn));
}

TEST_F(AgoraAPITest, ALoginReplacesTheRunningSessionWithoutALogout)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    teacher->login("20002", "sig-20002-sample");
    EXPECT_EVENT(*teacher, "loginSuccess 20002");
    EXPECT_EVENT(*student, "userLeaved 10001 10001");
    EXPECT_TRUE(teacher->matching("logout").isEmpty());
    // The new session starts outside every channel.
    teacher->api->messageChannelSend("class-1", "x", "1");
    EXPECT_EVENT(*teacher, QStringLiteral("sendError 1 %1").arg(AgoraAPI::kSendNotInChannel));
}

TEST_F(AgoraAPITest, LogoutAnswers101AndClearsThePresence)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    teacher->api->logout();
    EXPECT_EVENT(*teacher, "logout 101");
    EXPECT_EVENT(*student, "userLeaved 10001 10001");

    auto late = inChannel("20002", "sig-20002-sample", "class-1");
    EXPECT_EVENT(*late, "userList 20002,20001 / 20002,20001");
    // Logging out when not logged in still answers.
    teacher->api->logout();
    EXPECT_TRUE(waitUntil([&] { return teacher->matching("logout 101").size() == 2; }, kWait));
}

TEST_F(AgoraAPITest, LeavingAChannelAnswers602)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    student->api->channelLeave("class-1");
    EXPECT_EVENT(*student, "leaved class-1 602");
    EXPECT_EVENT(*teacher, "userLeaved 20001 20001");
    student->api->messageChannelSend("class-1", "x", "1");
    EXPECT_EVENT(*student, QStringLiteral("sendError 1 %1").arg(AgoraAPI::kSendNotInChannel));
    teacher->api->messageChannelSend("class-1", "after leave", "2");
    EXPECT_EVENT(*teacher, "sendOk 2");
    student->api->channelLeave("class-1");
    EXPECT_EVENT(*student, QStringLiteral("leaved class-1 %1").arg(AgoraAPI::kChannelNotJoined));
    EXPECT_TRUE(student->matching("channelMessage").isEmpty());

    // Joining again lists the teacher and is announced to them.
    student->api->channelJoin("class-1");
    EXPECT_EVENT(*student, "userList 20001,10001 / 20001,10001");
    EXPECT_TRUE(waitUntil([&] { return teacher->matching("userJoined 20001").size() == 2; }, kWait));
}

TEST_F(AgoraAPITest, JoinNeedsALoginAndAValidName)
{
    auto teacher = client();
    teacher->api->channelJoin("class-1");
    EXPECT_EVENT(*teacher, QStringLiteral("joinFailed class-1 %1").arg(AgoraAPI::kChannelNotLoggedIn));
    teacher->login(kTeacher, kTeacherToken);
    ASSERT_EVENT(*teacher, "loginSuccess 10001");
    for (const QString &name : {QStringLiteral("a/b"), QStringLiteral("#"), QStringLiteral("x+"), QString()}) {
        teacher->api->channelJoin(name);
        EXPECT_EVENT(*teacher, QStringLiteral("joinFailed %1 %2").arg(name).arg(AgoraAPI::kChannelInvalidName));
    }
}

TEST_F(AgoraAPITest, AMemberWhoseConnectionDropsIsReportedLeft)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    student->api->dropConnectionForTesting();
    EXPECT_EVENT(*teacher, "userLeaved 20001 20001");
    // Its presence stays on the broker, but a newcomer does not count it.
    auto late = inChannel("20002", "sig-20002-sample", "class-1");
    EXPECT_EVENT(*late, "userList 20002,10001 / 20002,10001");
    // When the student logs in again, its stale presence is cleared, not revived.
    auto back = client();
    back->login(kStudent, kStudentToken);
    ASSERT_EVENT(*back, "loginSuccess 20001");
    auto later = inChannel("20002", "sig-20002-sample", "class-1"); // takes over `late`
    EXPECT_EVENT(*later, "userList 20002,10001 / 20002,10001");
    EXPECT_TRUE(student->matching("logout").isEmpty());
}

TEST_F(AgoraAPITest, APublishUnderAnotherAccountIsRefusedAndNotDelivered)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    // Declared before the connection, whose callbacks use them until it is closed.
    std::atomic<int> connack{-1};
    std::mutex m;
    QList<int> reasons;
    MqttConnection raw;
    raw.onConnected = [&](int rc) { connack = rc; };
    MqttConnection::Options o;
    o.host = broker.host();
    o.port = broker.port();
    o.clientId = "forger";
    o.username = "20002";
    o.password = "sig-20002-sample";
    QString error;
    ASSERT_TRUE(raw.open(o, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return connack == 0; }, kWait));
    struct Forgery
    {
        QString topic;
        bool retain;
    };
    const Forgery forgeries[] = {
        {"chan/class-1/from/10001", false},
        {"peer/20001/from/10001", false},
        {"pres/class-1/10001", true},
        {"live/10001", true},
        {"gone/10001", true},
        {"sync/10001", false},
    };
    for (const Forgery &f : forgeries)
        ASSERT_GT(raw.publish(f.topic, "forged", 1, f.retain,
                              [&](int, int rc) {
                                  std::lock_guard l(m);
                                  reasons.append(rc);
                              }),
                  0);
    ASSERT_TRUE(waitUntil(
        [&] {
            std::lock_guard l(m);
            return reasons.size() == int(std::size(forgeries));
        },
        kWait));
    for (int rc : reasons)
        EXPECT_EQ(rc, MqttConnection::kReasonNotAuthorized);

    // Sent after the forgeries, so once it is in, they would have been too.
    teacher->api->messageChannelSend("class-1", "authentic", "1");
    EXPECT_EVENT(*student, "channelMessage class-1 10001 10001 authentic");
    EXPECT_TRUE(student->matching("instantMessage").isEmpty());
    EXPECT_EQ(student->matching("channelMessage").size(), 1);
    EXPECT_TRUE(student->matching("userLeaved").isEmpty());
    EXPECT_TRUE(teacher->matching("logout").isEmpty());
    raw.close();
}

TEST_F(AgoraAPITest, LoginFailures)
{
    auto wrong = client();
    wrong->login(kTeacher, "sig-20001-sample");
    EXPECT_EVENT(*wrong, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginRejected));

    auto unknown = client();
    unknown->login("30001", "sig-30001-sample");
    EXPECT_EVENT(*unknown, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginRejected));

    auto malformed = client();
    malformed->login("10001/x", kTeacherToken);
    EXPECT_EVENT(*malformed, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginInvalidArgument));

    auto badUrl = client();
    badUrl->api->setBrokerUrl("http://127.0.0.1:1");
    badUrl->login(kTeacher, kTeacherToken);
    EXPECT_EVENT(*badUrl, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginInvalidArgument));

    // Nothing listens on a stopped broker's port: one retry, then the login fails.
    const QString url = broker.url();
    broker.stop();
    auto unreachable = std::make_unique<Client>(url);
    unreachable->login(kTeacher, kTeacherToken, 1, 1);
    EXPECT_EVENT(*unreachable, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginUnreachable));
    for (auto *c : {wrong.get(), unknown.get(), unreachable.get()})
        EXPECT_EQ(c->events().size(), 1) << c->events().join(u'\n').toStdString();
}

TEST_F(AgoraAPITest, ALostBrokerEndsTheLoginAfterTheRetries)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    teacher->api->messageChannelSend("class-1", "before", "1");
    ASSERT_EVENT(*teacher, "sendOk 1");
    broker.stop();
    EXPECT_EVENT(*teacher, QStringLiteral("logout %1").arg(AgoraAPI::kLogoutConnectionLost));
    teacher->api->messageChannelSend("class-1", "after", "2");
    EXPECT_EVENT(*teacher, QStringLiteral("sendError 2 %1").arg(AgoraAPI::kSendNotLoggedIn));
}

TEST_F(AgoraAPITest, ARestartedBrokerIsReconnectedWithoutALogout)
{
    auto teacher = client();
    auto student = client();
    teacher->login(kTeacher, kTeacherToken, 1, 30);
    student->login(kStudent, kStudentToken, 1, 30);
    ASSERT_EVENT(*teacher, "loginSuccess 10001");
    ASSERT_EVENT(*student, "loginSuccess 20001");
    teacher->api->channelJoin("class-1");
    student->api->channelJoin("class-1");
    ASSERT_EVENT(*teacher, "joined class-1");
    ASSERT_EVENT(*student, "joined class-1");

    QString error;
    ASSERT_TRUE(broker.restart(&error)) << error.toStdString();
    // Sends fail while a kit reconnects, and a message the broker takes before the other side is
    // subscribed again reaches nobody: send until one is acknowledged, on each side (a kit only
    // sends once its subscriptions are restored), then every message must travel.
    auto backOnline = [](Client &c, const QString &account) {
        int sent = 0;
        const auto id = [&](int n) { return QStringLiteral("probe%1-%2").arg(account).arg(n); };
        return waitUntil(
            [&] {
                if (sent > 0 && c.has("sendOk " + id(sent)))
                    return true;
                if (sent == 0 || !c.matching("sendError " + id(sent) + u' ').isEmpty()) {
                    ++sent;
                    c.api->messageChannelSend("class-1", id(sent), id(sent));
                }
                return false;
            },
            60000);
    };
    ASSERT_TRUE(backOnline(*teacher, kTeacher)) << teacher->events().join(u'\n').toStdString();
    ASSERT_TRUE(backOnline(*student, kStudent)) << student->events().join(u'\n').toStdString();
    teacher->api->messageChannelSend("class-1", "after the restart", "t1");
    EXPECT_EVENT(*teacher, "sendOk t1");
    EXPECT_EVENT(*student, "channelMessage class-1 10001 10001 after the restart");
    student->api->messageChannelSend("class-1", "after the restart too", "s1");
    EXPECT_EVENT(*student, "sendOk s1");
    EXPECT_EVENT(*teacher, "channelMessage class-1 20001 20001 after the restart too");
    EXPECT_TRUE(teacher->matching("logout").isEmpty());
    EXPECT_TRUE(student->matching("logout").isEmpty());
    // A newcomer sees both again.
    auto late = inChannel("20002", "sig-20002-sample", "class-1");
    EXPECT_EVENT(*late, "userList 20002,10001,20001 / 20002,10001,20001");
}

TEST_F(AgoraAPITest, TokensNeverReachTheLog)
{
    std::ostringstream captured;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(captured);
    logdetail::Dispatcher::shared().attach({sink});

    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto wrong = client();
    wrong->login(kStudent, "sig-wrong-token");
    EXPECT_EVENT(*wrong, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginRejected));
    const QString url = broker.url();
    broker.stop();
    EXPECT_EVENT(*teacher, QStringLiteral("logout %1").arg(AgoraAPI::kLogoutConnectionLost));
    auto unreachable = std::make_unique<Client>(url);
    unreachable->login(kStudent, kStudentToken, 1, 0);
    EXPECT_EVENT(*unreachable, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginUnreachable));
    // A refused address that carries a password is logged without it.
    auto withUserInfo = client();
    withUserInfo->api->setBrokerUrl("mqtts://10001:sig-in-the-url@broker.example.com");
    withUserInfo->login(kTeacher, kTeacherToken);
    EXPECT_EVENT(*withUserInfo, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginInvalidArgument));

    logdetail::Dispatcher::shared().flush();
    logdetail::Dispatcher::shared().detach({sink});
    const std::string text = captured.str();
    EXPECT_NE(text.find("logging in account 10001"), std::string::npos) << text;
    EXPECT_NE(text.find("user info is not accepted"), std::string::npos) << text;
    for (const char *secret : {"sig-10001-sample", "sig-20001-sample", "sig-wrong-token", "sig-in-the-url"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
}

TEST(AgoraAPIInstance, OneKitPerApplicationId)
{
    AgoraAPI *a = AgoraAPI::getInstanceWithoutMedia("app-a");
    EXPECT_EQ(a, AgoraAPI::getInstanceWithoutMedia("app-a"));
    EXPECT_NE(a, AgoraAPI::getInstanceWithoutMedia("app-b"));
    EXPECT_EQ(a->appId(), "app-a");
}

TEST(AgoraAPINames, AccountsAndChannelsMustFitATopicLevel)
{
    struct Case
    {
        QString name;
        bool valid;
        uint32_t uid;
    };
    const Case cases[] = {
        {"10001", true, 10001},
        {"class-1", true, 0},
        {"4294967295", true, 4294967295u},
        {"4294967296", true, 0},
        {"-1", true, 0},
        {"", false, 0},
        {"a/b", false, 0},
        {"a+", false, 0},
        {"#", false, 0},
        {QString(129, u'x'), false, 0},
        {QStringLiteral("课堂"), true, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AgoraAPI::isValidName(c.name), c.valid) << c.name.toStdString();
        EXPECT_EQ(AgoraAPI::uidForAccount(c.name), c.uid) << c.name.toStdString();
    }
}

} // namespace
