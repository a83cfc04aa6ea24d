// A teacher's and a student's signalling layer on a real broker: chat, a page turn and a stroke
// each reach the right receiver with the right fields.

#include "LearnIMTestSupport.h"

#include "modules/learn/im/LearnIMEncoding.h"
#include "support/MosquittoBroker.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using imtest::Receivers;
using testsupport::MosquittoBroker;
using testsupport::waitUntil;

namespace {

constexpr int kWait = 20000;

using Participant = imtest::BrokerParticipant;

TEST(LearnIMBrokerTest, TeacherAndStudentExchangeChatPageAndStroke)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    Participant teacher(broker.url(), "c1", "10001");
    Participant student(broker.url(), "c1", "20001");

    teacher.login();
    ASSERT_TRUE(waitUntil([&] { return teacher.has("channelJoined"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();
    student.login();
    ASSERT_TRUE(waitUntil(
        [&] {
            return student.has("channelJoined") && student.im->isChannelMember("10001")
                   && teacher.im->isChannelMember("20001");
        },
        kWait))
        << student.receivers.events.join('\n').toStdString();
    EXPECT_TRUE(teacher.has("userJoined:20001"));
    teacher.receivers.take();
    student.receivers.take();

    const QList<uint64_t> points = {LearnIMEncoding::packPoint(0.1, 0.2), LearnIMEncoding::packPoint(0.5, 0.5),
                                    LearnIMEncoding::packPoint(1.0, 1.0)};
    const uint32_t red = LearnIMEncoding::packColor(Qt::red);
    const int64_t chatSeq = teacher.im->sendPlainMessage("hello class");
    teacher.im->sendChangePageMessage(3);
    teacher.im->sendHighlighterMessage(3, red, points);

    const QStringList expected = {
        "plain:10001:hello class",
        "page:10001:3",
        QString("stroke:10001:3:%1:%2").arg(red).arg(imtest::points(points)),
    };
    ASSERT_TRUE(waitUntil([&] { return student.receivers.events.size() >= 3; }, kWait))
        << student.receivers.events.join('\n').toStdString();
    EXPECT_EQ(student.receivers.events, expected);
    // The teacher hears the broker take each message, under the numbers the senders returned.
    ASSERT_TRUE(waitUntil([&] { return teacher.receivers.events.size() >= 3; }, kWait));
    EXPECT_EQ(teacher.receivers.take(),
              QStringList({QString("sendSuccess:%1").arg(chatSeq), QString("sendSuccess:%1").arg(chatSeq + 1),
                           QString("sendSuccess:%1").arg(chatSeq + 2)}));

    // And back: the student's chat reaches the teacher's chat receiver.
    student.im->sendPlainMessage("hi teacher");
    ASSERT_TRUE(waitUntil([&] { return teacher.has("plain:20001:hi teacher"); }, kWait))
        << teacher.receivers.events.join('\n').toStdString();

    // A peer message to the student alone.
    student.receivers.take();
    teacher.im->sendDisableRemoteDrawLineMessage("20001");
    ASSERT_TRUE(waitUntil([&] { return student.has("disableWhiteboard"); }, kWait))
        << student.receivers.events.join('\n').toStdString();
}

} // namespace

#include "support/TcpProxy.h"

namespace {

// A broker that takes the connection and never answers: each login fails after one set-up limit
// with the kit's unreachable code, and the layer's three re-logins follow, then it stops.
TEST(LearnIMBrokerTest, ABrokerThatNeverAnswersFailsEachLoginAfterOneSetUpLimit)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    testsupport::TcpProxy silent(broker.port());
    QString error;
    ASSERT_TRUE(silent.start(&error)) << error.toStdString();
    silent.setMode(testsupport::TcpProxy::Mode::Silent);
    Participant teacher(silent.url(), "c1", "10001");
    teacher.api->setSessionSetupTimeout(std::chrono::milliseconds(300));
    teacher.login();
    const QString failed = QStringLiteral("loginFailed:%1").arg(AgoraAPI::kLoginUnreachable);
    ASSERT_TRUE(waitUntil([&] { return teacher.receivers.events.count(failed) == 4; }, kWait))
        << teacher.receivers.events.join('\n').toStdString();
    EXPECT_EQ(teacher.im->retryTimes, 0);
    EXPECT_EQ(silent.accepted(), 4); // one connection per login: no retries inside the kit
}

} // namespace
