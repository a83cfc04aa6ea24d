// Every media player of the application ends with nothing of its pipeline left: each way an owner
// ends its player, driven as the application drives it, with real files and real GStreamer. A row
// counts only when the player's decoder was up before the end; every decoder must then be finalized
// (every reference to it given back, its streaming threads stopped) once the owner has ended it.

#include "ClassroomTestSupport.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "modules/learn/classroom/PVLearnController.h"
#include "modules/learn/courseware/CoursewareTestSupport.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/participants/LearnVideoView.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "modules/learn/videochat/PVVideoChatController.h"
#include "platform/media/SilentAudioPlayer.h"
#include "support/Decoders.h"
#include "support/LibraryMessages.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::waitUntil;

constexpr int kWait = 20000;

// One row's run: the watch, and the files it plays, copied from the project's own.
struct Teardown
{
    testsupport::Decoders own;
    QTemporaryDir dir;
    // Why the row has nothing to end (the owner rightly refused to start): the row is skipped.
    std::string skipped;
    bool ended = false;

    QString copy(const QString &relative)
    {
        const QString target = dir.filePath(QFileInfo(relative).fileName());
        const bool copied = QFile::copy(testsupport::sourcePath(relative), target);
        EXPECT_TRUE(copied) << relative.toStdString();
        return copied ? target : QString();
    }
    // Until `count` decoders are up (each its first pad added).
    bool ownUp(int count = 1)
    {
        return waitUntil([&] { return own.up() >= count; }, kWait);
    }
    // After the owner's end: deferred deletes run until every decoder is gone.
    bool settle()
    {
        ended = waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return own.alive() == 0;
            },
            kWait);
        return ended;
    }
};

// ---- owners, as the classroom builds them ------------------------------------------------------

const QString kCoursewareAudio = QStringLiteral("tools/sample-service/data/files/courseware/m2102/long-a-words.mp3");
const QString kCoursewareVideo = QStringLiteral("tools/sample-service/data/files/courseware/m2102/mouth-shapes.mp4");

// The classroom's controller over fake kits; the reward plays in it.
struct RewardRoom
{
    classroomtest::Kits kits;
    std::unique_ptr<PVLearnController> learn = std::make_unique<PVLearnController>(kits.services());

    RewardRoom()
    {
        learn->setLesson(ScheduleLesson(classroomtest::lessonJson()));
        learn->loadViewIfNeeded();
        learn->resize(1024, 690);
    }
    LearnRewardAnimation *reward() const { return learn->reward(); }
    void rewardTheTeacher()
    {
        QWidget *tile = learn->videoController()->teacherViewView();
        learn->showEncourageAnimationTo(tile->geometry(), tile->parentWidget());
    }
};

// A class for the audio courseware's rows, its facades pointed at it.
struct AudioClass : testsupport::FakeClass<>
{
    AudioClass() { LearnIMUtil::setClassroomLayerForTesting(im.get()); }
    ~AudioClass()
    {
        session->players().disposal();
        session->players().delegate.clear();
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
    }
    // A ready row for `file`; it starts reading the file's length.
    std::unique_ptr<LearnAudioUnitView> readyRow(const QString &file)
    {
        auto row = std::make_unique<LearnAudioUnitView>(*session, 1);
        row->setState(1);
        row->setFileURL(file);
        return row;
    }
    // A row playing the courseware's audio, its player's decoder up; null on a failure.
    std::unique_ptr<LearnAudioUnitView> playingRow(Teardown &run)
    {
        auto row = readyRow(run.copy(kCoursewareAudio));
        row->leftButton()->click();
        const bool up = row->player() && run.ownUp();
        EXPECT_TRUE(up);
        return up ? std::move(row) : nullptr;
    }
};

// A video row of the class whose window shares and mixes through recording facades.
struct VideoClass
{
    VideoClass() { LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen); }
    ~VideoClass()
    {
        row.reset();
        LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
    }
    coursewaretest::FacadeStandIn facades;
    std::unique_ptr<LearnVideoUnitView> row = std::make_unique<LearnVideoUnitView>(*facades.session, 0);

    // The row ready for `file` and clicked: its window opens and plays.
    QWidget *play(const QString &file)
    {
        facades.user.setTeacherVideoOpened(true);
        facades.user.setShareWindowId(-1);
        row->setFileURL(file);
        row->setState(1);
        row->playButton()->click();
        return row->videoWindow();
    }
};

// ---- the table ------------------------------------------------------------------------------------

struct Case
{
    const char *name;
    std::function<void(Teardown &)> run;
};

const Case kCases[] = {
    {"RewardCelebrationEnds",
     [](Teardown &run) {
         RewardRoom room;
         room.rewardTheTeacher();
         ASSERT_TRUE(run.ownUp());
         room.kits.clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds + 0.1);
         ASSERT_EQ(room.reward()->audioPlayer(), nullptr) << "the celebration has cleaned up";
         ASSERT_TRUE(run.settle());
     }},
    {"ASecondRewardThenTheCelebrationEnds",
     [](Teardown &run) {
         RewardRoom room;
         room.rewardTheTeacher();
         ASSERT_TRUE(run.ownUp());
         room.kits.clock.advance(0.5);
         room.rewardTheTeacher();
         EXPECT_EQ(run.own.up(), 1) << "one sound a celebration";
         room.kits.clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds);
         ASSERT_EQ(room.reward()->audioPlayer(), nullptr);
         ASSERT_TRUE(run.settle());
         room.kits.clock.advance(1.0); // the second flight ends too
     }},
    {"TheClassroomClosesDuringTheRewardSound",
     [](Teardown &run) {
         RewardRoom room;
         room.rewardTheTeacher();
         ASSERT_TRUE(run.ownUp());
         room.kits.clock.advance(0.5);
         room.learn.reset();
         ASSERT_TRUE(run.settle());
     }},
    {"CoursewareAudioDroppedAsTheClassCloses",
     [](Teardown &run) {
         AudioClass lesson;
         auto row = lesson.playingRow(run);
         ASSERT_NE(row, nullptr);
         NotificationCenter::instance().post(NotificationName::LearningClassClosed);
         EXPECT_EQ(row->player(), nullptr);
         ASSERT_TRUE(run.settle());
     }},
    {"CoursewareAudioRowClosedWhilePlaying",
     [](Teardown &run) {
         AudioClass lesson;
         auto row = lesson.playingRow(run);
         ASSERT_NE(row, nullptr);
         row.reset();
         ASSERT_TRUE(run.settle());
     }},
    {"AudioRowLengthProbeFinishes",
     [](Teardown &run) {
         AudioClass lesson;
         auto row = lesson.readyRow(run.copy(kCoursewareAudio));
         ASSERT_TRUE(run.ownUp());
         ASSERT_TRUE(run.settle()) << "the probe goes once it has read the length";
         EXPECT_GT(row->duration(), 0);
     }},
    {"AudioRowClosedWhileProbing",
     [](Teardown &run) {
         AudioClass lesson;
         auto row = lesson.readyRow(run.copy(kCoursewareAudio));
         // Its decoder comes up on GStreamer's threads while the length is not read yet.
         ASSERT_TRUE(testsupport::waitWithoutEvents([&] { return run.own.up() > 0; }, kWait));
         ASSERT_NE(row->findChild<SilentAudioPlayer *>(), nullptr) << "still probing";
         row.reset();
         ASSERT_TRUE(run.settle());
     }},
    {"VideoWindowClosedThenItsRowGoes",
     [](Teardown &run) {
         VideoClass lesson;
         QWidget *window = lesson.play(run.copy(kCoursewareVideo));
         ASSERT_NE(window, nullptr);
         ASSERT_TRUE(run.ownUp());
         window->close();
         lesson.row.reset();
         ASSERT_TRUE(run.settle());
     }},
    {"VideoWindowReplacedByTheNextVideo",
     [](Teardown &run) {
         VideoClass lesson;
         const QString file = run.copy(kCoursewareVideo);
         QWidget *window = lesson.play(file);
         ASSERT_NE(window, nullptr);
         ASSERT_TRUE(run.ownUp());
         ASSERT_NE(lesson.play(file), window);
         ASSERT_TRUE(run.ownUp(2));
         // The first window's pipeline goes with it, while the next one plays.
         EXPECT_TRUE(waitUntil(
             [&] {
                 QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                 return run.own.alive() == 1;
             },
             kWait));
         lesson.row.reset();
         ASSERT_TRUE(run.settle());
     }},
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class MediaPlayerTeardown : public ::testing::TestWithParam<Case>
{};

TEST_P(MediaPlayerTeardown, NoCallReachesADestroyedPlayer)
{
    Teardown run;
    ASSERT_TRUE(run.dir.isValid());
    GetParam().run(run);
    if (HasFatalFailure())
        return;
    // Here, not in the row: a skip there would only leave the row's own function.
    if (!run.skipped.empty())
        GTEST_SKIP() << run.skipped;
    EXPECT_TRUE(run.ended) << run.own.alive() << " of " << run.own.up() << " decoders still held";
}

INSTANTIATE_TEST_SUITE_P(Owners, MediaPlayerTeardown, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
