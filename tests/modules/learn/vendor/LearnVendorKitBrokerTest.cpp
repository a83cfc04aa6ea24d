// Two gateways, a teacher's and a student's, over real signalling kits and the project's test
// broker: login, channel join, channel and peer messages with their ids, own messages never coming
// back, and the class closed by exitRoom.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "support/FakeRtcEngine.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

namespace {

class Receiver : public QObject, public LearnRawIMDelegate {
public:
    QStringList events;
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
    void onMessageSendError(uint64_t code, int64_t seq) override { note(QString("sendError:%1:%2").arg(code).arg(seq)); }
    void onMessageSendSuccess(int64_t seq) override { note(QString("sendSuccess:%1").arg(seq)); }
    void onMessageChannelReceive(const QString &u, const QVariant &m) override
    {
        note(QString("channelMsg:%1:%2").arg(u, m.toString()));
    }
    void onMessageInstantReceive(const QString &u, const QVariant &m) override
    {
        note(QString("instantMsg:%1:%2").arg(u, m.toString()));
    }

    bool waitFor(const QString &event) const
    {
        return testsupport::waitUntil([&] { return events.contains(event); }, 15000);
    }
};

struct Member {
    explicit Member(const QString &brokerUrl) : kit(LearnVendorKit::applicationId()), gateway(&engine, &kit)
    {
        kit.setBrokerUrl(brokerUrl);
    }
    FakeRtcEngine engine;
    AgoraAPI kit;
    LearnVendorKit gateway;
    Receiver receiver;
};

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

    for (auto [member, account] : {std::pair{&teacher, QString("10001")}, std::pair{&student, QString("20001")}}) {
        member->gateway.agoraLogin(account, tokenOf(account), &member->receiver);
        ASSERT_TRUE(member->receiver.waitFor("loginSuccess")) << member->receiver.events.join(' ').toStdString()
                                                              << broker.log().toStdString();
        EXPECT_EQ(member->gateway.loginState, LoginStatus::LoginSuccess);
        member->gateway.joinChannel("class-1");
        ASSERT_TRUE(member->receiver.waitFor("channelJoined"));
        EXPECT_EQ(member->gateway.channelID, QString("class-1"));
    }
    ASSERT_TRUE(teacher.receiver.waitFor("userJoined:20001"));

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
    EXPECT_EQ(teacher.gateway.loginState, LoginStatus::UnLogin);
    EXPECT_FALSE(teacher.gateway.channelID.has_value());
    ASSERT_TRUE(student.receiver.waitFor("userLeaved:10001"));
    teacher.gateway.agoraSendMessageByChannel("after class", 8);
    ASSERT_TRUE(teacher.receiver.waitFor(QString("sendError:%1:8").arg(LearnVendorKit::kMessageSendErrorNotInChannel)));
}

} // namespace
