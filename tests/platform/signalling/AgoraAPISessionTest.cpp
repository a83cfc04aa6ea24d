// The kit's broker session over a broken network: a hung broker, a dropped connection while the
// broker stays up (through a relay the test cuts), repeated deliveries and a clean logout.
#include "platform/signalling/AgoraAPI.h"
#include "platform/signalling/MqttConnection.h"

#include "SignallingTestClient.h"
#include "support/MainThreadGaps.h"
#include "support/MosquittoBroker.h"
#include "support/SwallowingAddress.h"
#include "support/TcpProxy.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include <atomic>
#include <mutex>

namespace {

using namespace signallingtest;
using testsupport::TcpProxy;

TEST_F(AgoraAPITest, ABrokerThatNeverAnswersFailsTheFirstLoginAfterOneSetUpLimit)
{
    TcpProxy silent(broker.port());
    QString error;
    ASSERT_TRUE(silent.start(&error)) << error.toStdString();
    silent.setMode(TcpProxy::Mode::Silent);
    auto teacher = std::make_unique<Client>(silent.url());
    teacher->api->setSessionSetupTimeout(std::chrono::milliseconds(300));
    // Three retries 1 s apart stand ready; none is spent on a broker that took the connection
    // and said nothing.
    teacher->login(kTeacher, kTeacherToken, 1, 3);
    ASSERT_EVENT(*teacher, QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginUnreachable));
    EXPECT_EQ(silent.accepted(), 1);
    EXPECT_EQ(teacher->events().size(), 1) << teacher->events().join(u'\n').toStdString();
}

// A broker address whose packets are swallowed: the connect is stuck where the kernel would wait
// minutes. A logout, the next login to a broker that answers, the set-up limit and the kit's end
// all take effect at once.
TEST_F(AgoraAPITest, ABrokerThatSwallowsPacketsHoldsNoLogoutLoginOrTheKitsEnd)
{
    testsupport::SwallowingAddress nowhere;
    QString why;
    ASSERT_TRUE(nowhere.start(&why)) << why.toStdString();
    const int bound = testsupport::scaledMs(2000);
    testsupport::MainThreadGaps gaps;
    QElapsedTimer clock;

    // A logout during the stuck attempt, then the next class's login with the broker back.
    auto teacher = std::make_unique<Client>(nowhere.url());
    teacher->login(kTeacher, kTeacherToken, 1, 3);
    waitUntil([] { return false; }, 300); // the connect is under way
    clock.start();
    teacher->api->logout();
    ASSERT_TRUE(
        waitUntil([&] { return teacher->has(QStringLiteral("logout %1").arg(AgoraAPI::kLogoutByUser)); }, bound))
        << teacher->events().join(u'\n').toStdString();
    teacher->clear();
    teacher->api->setBrokerUrl(broker.url());
    teacher->login(kTeacher, kTeacherToken, 1, 3);
    ASSERT_TRUE(waitUntil([&] { return teacher->has("loginSuccess 10001"); }, bound))
        << teacher->events().join(u'\n').toStdString();
    EXPECT_LT(clock.elapsed(), 2 * bound);

    // The set-up limit ends an attempt that gets nowhere, and the retries follow it.
    auto student = std::make_unique<Client>(nowhere.url());
    student->api->setSessionSetupTimeout(std::chrono::milliseconds(300));
    student->login(kStudent, kStudentToken, 1, 1);
    ASSERT_TRUE(waitUntil(
        [&] { return student->has(QStringLiteral("loginFailed %1").arg(AgoraAPI::kLoginUnreachable)); }, bound + 1000))
        << student->events().join(u'\n').toStdString();

    // The kit's end during a stuck attempt: with the limit far off, the attempt is surely still
    // under way when the kit goes.
    student->api->setSessionSetupTimeout(std::chrono::seconds(60));
    student->clear();
    student->login(kStudent, kStudentToken, 1, 3);
    waitUntil([] { return false; }, 300);
    ASSERT_TRUE(student->events().isEmpty()) << student->events().join(u'\n').toStdString();
    clock.restart();
    student.reset();
    EXPECT_LT(clock.elapsed(), bound);

    EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(1000)) << gaps.longestWhere().toStdString();
}

// Each test below starts its own relay towards the fixture's broker.
#define START_RELAY()                                                                                                  \
    TcpProxy proxy(broker.port());                                                                                     \
    do {                                                                                                               \
        QString relayError;                                                                                            \
        ASSERT_TRUE(proxy.start(&relayError)) << relayError.toStdString();                                             \
    } while (0)

// The teacher, logged in through the relay and in class-1.
std::unique_ptr<Client> behindRelay(const TcpProxy &proxy, int retryCount)
{
    auto c = std::make_unique<Client>(proxy.url());
    c->login(kTeacher, kTeacherToken, 1, retryCount);
    EXPECT_EVENT(*c, "loginSuccess 10001");
    c->api->channelJoin("class-1");
    EXPECT_EVENT(*c, "joined class-1");
    return c;
}

QStringList numbered(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(prefix + QString::number(i));
    return out;
}

QStringList received(const Client &c, const QString &from)
{
    QStringList texts;
    for (const QString &e : c.matching(QStringLiteral("channelMessage class-1 %1 %1 ").arg(from)))
        texts.append(e.section(u' ', 4));
    return texts;
}

void sendEach(Client &c, const QStringList &texts)
{
    for (const QString &t : texts) {
        c.api->messageChannelSend("class-1", t, t);
        ASSERT_EVENT(c, "sendOk " + t);
    }
}

TEST_F(AgoraAPITest, ADroppedConnectionGetsWhatTheClassSentMeanwhileOnceEachInOrder)
{
    START_RELAY();
    auto teacher = behindRelay(proxy, 60);
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");
    sendEach(*student, {"before"});
    ASSERT_EVENT(*teacher, "channelMessage class-1 20001 20001 before");

    // Only the teacher's network goes; the broker stays up and keeps the teacher's session.
    proxy.setMode(TcpProxy::Mode::Refuse);
    proxy.cut();
    ASSERT_TRUE(waitUntil([&] { return !student->matching("userLeaved 10001").isEmpty(); }, kWait))
        << student->events().join(u'\n').toStdString();
    const QStringList meanwhile = numbered("away", 30);
    sendEach(*student, meanwhile);
    proxy.setMode(TcpProxy::Mode::Relay);

    // Sent after the teacher is back: once it is in, everything before it is too.
    ASSERT_TRUE(waitUntil([&] { return !student->matching("userJoined 10001").isEmpty(); }, 60000))
        << student->events().join(u'\n').toStdString();
    sendEach(*student, {"after"});
    ASSERT_EVENT(*teacher, "channelMessage class-1 20001 20001 after");
    EXPECT_EQ(received(*teacher, kStudent), QStringList{"before"} + meanwhile + QStringList{"after"});
    EXPECT_TRUE(teacher->matching("logout").isEmpty()) << teacher->events().join(u'\n').toStdString();
}

TEST_F(AgoraAPITest, ALoginAfterTheKitGaveUpStillGetsWhatTheClassSentMeanwhile)
{
    START_RELAY();
    auto teacher = behindRelay(proxy, 1);
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    proxy.setMode(TcpProxy::Mode::Refuse);
    proxy.cut();
    ASSERT_EVENT(*teacher, QStringLiteral("logout %1").arg(AgoraAPI::kLogoutConnectionLost));
    const QStringList meanwhile = numbered("lost", 10);
    sendEach(*student, meanwhile);

    // The classroom logs in again, as its re-login does, before joining the channel again.
    proxy.setMode(TcpProxy::Mode::Relay);
    teacher->clear();
    teacher->login(kTeacher, kTeacherToken, 1, 1);
    ASSERT_EVENT(*teacher, "loginSuccess 10001");
    ASSERT_TRUE(waitUntil([&] { return received(*teacher, kStudent).size() >= meanwhile.size(); }, kWait))
        << teacher->events().join(u'\n').toStdString();
    EXPECT_EQ(received(*teacher, kStudent), meanwhile);
}

TEST_F(AgoraAPITest, AMessageRepeatedWithinTwoMinutesIsDeliveredOnce)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");
    sendEach(*student, {"same", "same", "other", "same"});
    // The same text from another member is another message.
    auto second = inChannel("20002", "sig-20002-sample", "class-1");
    sendEach(*second, {"same", "last"});
    ASSERT_EVENT(*teacher, "channelMessage class-1 20002 20002 last");
    EXPECT_EQ(received(*teacher, kStudent), QStringList({"same", "other"}));
    EXPECT_EQ(received(*teacher, "20002"), QStringList({"same", "last"}));
}

TEST_F(AgoraAPITest, LogoutEndsTheBrokerSessionCleanlyWithoutAWill)
{
    auto teacher = inChannel(kTeacher, kTeacherToken, "class-1");
    auto student = inChannel(kStudent, kStudentToken, "class-1");
    ASSERT_EVENT(*teacher, "userJoined 20001 20001");

    // A third member watches for the teacher's will.
    std::mutex mutex;
    QStringList wills;
    std::atomic<bool> synced{false};
    MqttConnection observer;
    observer.onMessage = [&](const QString &topic, const QByteArray &payload, bool) {
        if (topic == QLatin1String("sync/20002")) {
            synced = true;
            return;
        }
        std::lock_guard lock(mutex);
        if (!payload.isEmpty())
            wills.append(topic + u' ' + QString::fromUtf8(payload));
    };
    ASSERT_TRUE(connectRaw(observer, broker, "observer", "20002"));
    std::atomic<bool> subscribed{false};
    ASSERT_GT(
        observer.subscribe({"gone/10001", "sync/20002"}, 1, 0, [&](int, const QList<int> &) { subscribed = true; }), 0);
    ASSERT_TRUE(waitUntil([&] { return subscribed.load(); }, kWait));

    // The class is busy while the teacher leaves: the broker owes acknowledgements and has
    // messages on their way to the teacher when the logout comes.
    for (int i = 0; i < 200; ++i) {
        student->api->messageChannelSend("class-1", QStringLiteral("busy%1 ").arg(i) + QString(2000, u'x'),
                                         QStringLiteral("s%1").arg(i));
        teacher->api->messageChannelSend("class-1", QStringLiteral("last%1 ").arg(i) + QString(2000, u'y'),
                                         QStringLiteral("t%1").arg(i));
    }
    teacher->api->logout();
    ASSERT_EVENT(*teacher, QStringLiteral("logout %1").arg(AgoraAPI::kLogoutByUser));

    const QRegularExpression teacherLine(QStringLiteral("Client 10001~\\S+ (disconnected\\.|closed its connection|"
                                                        "disconnected due to|has exceeded)"));
    ASSERT_TRUE(waitUntil([&] { return teacherLine.match(broker.log()).hasMatch(); }, kWait))
        << broker.log().toStdString();
    const QString line = teacherLine.match(broker.log()).captured(0);
    EXPECT_TRUE(line.endsWith(QLatin1String(" disconnected."))) << line.toStdString();
    // Whatever the broker published at the teacher's end has reached the observer once its own
    // later message is back.
    ASSERT_GT(observer.publish("sync/20002", "mark", 1, false), 0);
    ASSERT_TRUE(waitUntil([&] { return synced.load(); }, kWait));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(wills.isEmpty()) << wills.join(u'\n').toStdString();
    }
    observer.close();
}

} // namespace
