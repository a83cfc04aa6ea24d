// A student's tile in the teacher's window against a real broker: the clicks on the tile's
// switches reach that student alone as permission switches, and a reward reaches the channel.

#include "ParticipantsTestSupport.h"
#include "support/OpenClass.h"

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/participants/LearnImageButton.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "support/FakeClass.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"

#include "general/views/NSImageView.h"
#include <QTest>

#include <gtest/gtest.h>

using testsupport::MosquittoBroker;
using testsupport::SimulatedStudent;

namespace {

// The upper limit for each wait on the broker. A wait that succeeds ends earlier, so only a
// failure takes this long.
constexpr int kWait = 20000;

// The teacher's signalling layer, signed in on the broker.
struct Teacher : testsupport::BrokerClass
{
    explicit Teacher(const QString &brokerUrl) : BrokerClass(brokerUrl)
    {
        // The class and the user id must match what the students use below: they join class "c1"
        // and look for "10001" among the channel's members.
        user().setClassroomIdentity(QStringLiteral("c1"), QStringLiteral("10001"), QStringLiteral("Ms T"),
                                    QStringLiteral("sig-10001-sample"));
    }
};

SimulatedStudent::Identity identity(const QString &sid, const QString &token)
{
    // Both students get the same class, so a message to the channel can reach either of them, and
    // only correct addressing keeps a switch from the second one.
    SimulatedStudent::Identity id;
    id.sid = sid;
    id.nickname = QStringLiteral("student ") + sid;
    id.sigKey = token;
    id.classId = QStringLiteral("c1");
    return id;
}

TEST(LearnVideoViewBrokerTest, SwitchesReachOnlyThatStudentAndTheRewardTheChannel)
{
    // Declared first so that it is destroyed last, after the teacher and the students that connect
    // to it.
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    Teacher teacher(broker.url());
    teacher.im->login();
    SimulatedStudent student(identity("20001", "sig-20001-sample"), broker.url());
    SimulatedStudent other(identity("20002", "sig-20002-sample"), broker.url());
    student.joinSignalling();
    other.joinSignalling();
    ASSERT_TRUE(student.waitFor("channelJoined", kWait));
    ASSERT_TRUE(other.waitFor("channelJoined", kWait));
    // Having joined does not mean that the others know of it yet. Waiting until each side lists
    // the other prevents a click from being sent to a student the teacher does not see.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return teacher.im->isChannelMember("20001") && teacher.im->isChannelMember("20002")
                   && student.im()->isChannelMember("10001") && other.im()->isChannelMember("10001");
        },
        kWait));

    QWidget window;
    window.resize(300, 220);
    auto *tile = new LearnVideoView(&window);
    tile->setIMUtil(teacher.im.get());
    tile->setUserId(QStringLiteral("20001"));
    tile->setUserJoined(true);
    ASSERT_TRUE(participantstest::showActive(window));
    participantstest::enter(tile);
    // Events from joining are dropped so that what is recorded from here on comes from the clicks.
    student.clearEvents();
    other.clearEvents();

    // The first click switches off, so the tile has to start with audio allowed. Each result is
    // awaited before the next click, which keeps the order checked below definite.
    QTest::mouseClick(tile->audioSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    ASSERT_TRUE(student.waitFor("disableAudio", kWait));
    QTest::mouseClick(tile->audioSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    ASSERT_TRUE(student.waitFor("enableAudio", kWait));
    QTest::mouseClick(tile->drawlineSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    ASSERT_TRUE(student.waitFor("disableWhiteboard", kWait));
    QTest::mouseClick(tile->drawlineSwitch(), Qt::LeftButton, {}, QPoint(17, 17));
    ASSERT_TRUE(student.waitFor("enableWhiteboard", kWait));
    QTest::mouseClick(tile->encourageBtn(), Qt::LeftButton, {}, QPoint(17, 17));
    ASSERT_TRUE(student.waitFor("encourage:10001:20001", kWait));
    // The reward is sent last, so waiting for it here also gives a misdirected switch time to
    // arrive before the second student's events are examined.
    ASSERT_TRUE(other.waitFor("encourage:10001:20001", kWait)) << "the reward goes to the whole channel";

    // The waits above would not notice a switch that arrived twice. Comparing the filtered list as
    // a whole checks number and order, and ignores unrelated events.
    QStringList switches;
    for (const QString &event : student.events())
        if (event.contains("Audio") || event.contains("Whiteboard"))
            switches.append(event);
    EXPECT_EQ(switches, QStringList({"disableAudio", "enableAudio", "disableWhiteboard", "enableWhiteboard"}));
    for (const QString &event : other.events())
        EXPECT_FALSE(event.contains("Audio") || event.contains("Whiteboard")) << event.toStdString();
}

} // namespace
