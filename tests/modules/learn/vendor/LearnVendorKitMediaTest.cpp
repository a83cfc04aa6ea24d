// The teacher's gateway over the real media engine and the simulated student on a real broker:
// each side receives the other's test pattern and tone.
#include "modules/learn/vendor/LearnVendorKit.h"

#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/rtc/AgoraRtcFrameView.h"
#include "support/FakeSignallingKit.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>

namespace {

// Records the two room events the test waits for and takes ownership of the views it is handed.
// Other room callbacks fall to the interface's own versions.
class Room : public QObject, public LearnRoomRelevant
{
public:
    QStringList events;
    // The gateway hands over a bare pointer and the receiver has to delete it; the vector does so
    // when the room is destroyed, before the gateway and the engine.
    std::vector<std::unique_ptr<QWidget>> views;
    void tokenExpired() override { events.append("tokenExpired"); }
    void enterRoomSuccess() override { events.append("enterRoomSuccess"); }
    void remoteVideoReadyWithView(QWidget *view, const QString &userId) override
    {
        views.emplace_back(view);
        events.append("remoteVideoReady:" + userId);
    }
};

TEST(LearnVendorKitMedia, TheTeacherAndTheSimulatedStudentSeeAndHearEachOther)
{
    testsupport::MosquittoBroker broker({{"30001", "media-key-a"}, {"30002", "media-key-b"}});
    PEMVO_START_BROKER(broker);
    AgoraRtcEngineKit engine(LearnVendorKit::applicationId(), nullptr);
    engine.setBrokerUrl(broker.url());
    // Set before the room is entered, so that the engine sends its test pattern and tone from the
    // start.
    engine.setTestDevices(true);
    FakeSignallingKit kit;
    LearnVendorKit gateway(&engine, &kit);
    Room room;
    gateway.enterRoom("lesson-9", 30001, "media-key-a", &room);
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.events.contains("enterRoomSuccess"); }, 15000));

    testsupport::SimulatedStudent::Identity identity;
    identity.sid = "30002";
    identity.nickname = "Grace";
    // The broker holds one key for account 30002, so signalling and media use the same one.
    identity.sigKey = "media-key-b";
    identity.classId = "lesson-9";
    identity.mediaKey = "media-key-b";
    testsupport::SimulatedStudent student(identity, broker.url());
    student.joinMedia();

    // The student's picture reaches the view the gateway handed to the classroom.
    ASSERT_TRUE(testsupport::waitUntil([&] { return room.events.contains("remoteVideoReady:30002"); }, 20000))
        << room.events.join(' ').toStdString();
    // One remote user is in the channel, so the first view is the student's.
    QWidget *view = room.views.front().get();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // Looked up again on each poll, because the frame view may not be there yet and the
        // pointer may be null.
        const AgoraRtcFrameView *frames = AgoraRtcFrameView::of(view);
        return frames && frames->frame().size() == QSize(640, 360);
    }));
    // The student reports the teacher's picture and tone.
    ASSERT_TRUE(student.waitFor("mediaVideo:30001"));
    EXPECT_EQ(student.receivedFrame(30001).size(), QSize(640, 360));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // Both levels are read afresh on each poll and need to come within 2 dB of each other, as
        // the tone passes through encoding on its way.
        return std::abs(student.receivedLevelDb(30001) - engine.localAudioLevelDb()) < 2.0;
    })) << student.mediaReport(30001).toStdString();
    EXPECT_TRUE(student.mediaReport(30001).contains("connected, 640x360 picture"));

    student.leave();
    // Waits until the engine has noticed the student's leave, so the teacher's exit does not
    // overlap with it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !engine.isPeerConnected(30002); }, 15000));
    gateway.exitRoom();
}

} // namespace
