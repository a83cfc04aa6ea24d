// A teaching day: the application stays open and the teacher gives one class after another,
// the student waiting in the class each time. What a class opens (the kits' broker connections,
// the peer connection's pipeline with its ICE sockets and threads, the classroom's windows and
// players) goes when its window closes: from the second class on, the process's descriptors,
// sockets and threads do not pile up.

#include "ClassroomEndToEndFixture.h"

#include "modules/learn/board/PVPDFController.h"
#include "platform/rtc/AgoraRtcDeviceThread.h"
#include "platform/rtc/AgoraRtcGst.h"
#include "support/ProcessResources.h"

#include <QPdfDocument>

namespace {

using namespace classroome2e;

using ClassroomTeachingDay = ClassroomWithStudent;

TEST_F(ClassroomTeachingDay, ClassAfterClassNothingTheClassOpenedStays)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    useBroker(broker);
    // A picture to send; the sound is the machine's (none when this process has no sound server).
    engine()->setTestDevices(true, {AgoraRtcDeviceTypeVideoCapture});
    const auto identity = SimulatedStudent::Identity::fromLesson(lesson);
    ASSERT_TRUE(identity);
    const quint64 grace = identity->sid.toULongLong();
    student = std::make_unique<SimulatedStudent>(*identity, broker.url());
    student->join();
    ASSERT_TRUE(student->waitFor("channelJoined")) << student->events().join(' ').toStdString();
    ASSERT_TRUE(student->waitFor("mediaIn")) << student->events().join(' ').toStdString();

    testsupport::ResourceTally tally;
    for (int lesson = 1; lesson <= 5; ++lesson) {
        SCOPED_TRACE(lesson);
        student->clearEvents();
        const int drawnBefore = engine()->remoteFramesDrawn(grace);
        openClassroom();
        ASSERT_TRUE(waitUntil(teacherInClass, kWait)) << broker.log().toStdString();
        // The courseware shows, and each side sees the other's picture: the student's tile drops
        // its cover.
        ASSERT_TRUE(waitUntil(
            [&] {
                PVPDFController *pdf = learn()->pdfController();
                return pdf && pdf->document() && pdf->document()->pageCount() > 0;
            },
            kWait));
        ASSERT_TRUE(student->waitFor("mediaVideo:80231")) << student->events().join(' ').toStdString();
        ASSERT_TRUE(waitUntil([&] { return engine()->remoteFramesDrawn(grace) > drawnBefore; }, kWait));
        LearnVideoView *tile = learn()->videoController()->VideoMap.value(identity->sid);
        ASSERT_NE(tile, nullptr);
        ASSERT_TRUE(waitUntil([&] { return tile->videoView() && tile->coverView()->isHidden(); }, kWait));

        // The teacher closes the classroom; the student sees the teacher go from both channels.
        classroom->window()->close();
        ASSERT_TRUE(student->waitFor("userLeaved:80231")) << student->events().join(' ').toStdString();
        ASSERT_TRUE(student->waitFor("mediaLeft:80231")) << student->events().join(' ').toStdString();
        // The closed classroom goes as the lesson pane lets it go.
        classroom.release()->deleteLater();
        // The class's sound devices close on the engine's device thread, and its captures stop on
        // the release thread: counted once they have.
        EXPECT_TRUE(AgoraRtcDeviceThread::drain(testsupport::scaledMs(10000)));
        EXPECT_TRUE(AgoraRtcGst::drainReleases(testsupport::scaledMs(10000)));
        ASSERT_TRUE(tally.classEnded()) << tally.table().toStdString();
    }
}

} // namespace
