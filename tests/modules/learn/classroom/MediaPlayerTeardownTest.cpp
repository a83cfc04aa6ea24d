// Every media player of the application ends without its decoder calling back into it: each way an
// owner ends its player, driven as the application drives it, with real files and real GStreamer,
// under a watch that counts GStreamer's calls into destroyed players. A row counts only when the
// player's decoder was up before the end and the player was destroyed by it.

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
#include "platform/media/SoundServerWatch.h"
#include "support/LibraryMessages.h"
#include "support/MediaPlayerTeardownWatch.h"
#include "support/TestSupport.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaPlayer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using testsupport::MediaPlayerTeardownWatch;
using testsupport::waitUntil;

constexpr int kWait = 20000;

// One row's run: the watch, and the files it plays, copied from the project's own.
struct Teardown
{
    MediaPlayerTeardownWatch watch;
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
    bool decodersUp() const { return watch.watched() > 0 && watch.withDecoderUp() == watch.watched(); }
    // Watches the players under `root` and waits, with the event loop, until each one's decoder is up.
    bool up(QObject *root)
    {
        watch.watch(root);
        return waitUntil([&] { return decodersUp(); }, kWait);
    }
    // The same without running the event loop: the decoder comes up on GStreamer's threads, while
    // nothing the player reports on the main thread (its length, its end) is handled yet.
    bool upWithoutEvents(QObject *root)
    {
        watch.watch(root);
        return testsupport::waitWithoutEvents([&] { return decodersUp(); }, kWait);
    }
    // After the owner's end: deferred deletes run until every watched player is gone.
    bool settle()
    {
        ended = waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return watch.destroyed() == watch.watched();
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
        const bool up = row->player() && run.up(row->player()->player());
        EXPECT_TRUE(up) << run.watch.summary().toStdString();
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
         ASSERT_TRUE(run.up(room.reward())) << run.watch.summary().toStdString();
         room.kits.clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds + 0.1);
         ASSERT_EQ(room.reward()->audioPlayer(), nullptr) << "the celebration has cleaned up";
         ASSERT_TRUE(run.settle());
     }},
    {"ASecondRewardThenTheCelebrationEnds",
     [](Teardown &run) {
         RewardRoom room;
         room.rewardTheTeacher();
         ASSERT_TRUE(run.up(room.reward())) << run.watch.summary().toStdString();
         room.kits.clock.advance(0.5);
         room.rewardTheTeacher();
         EXPECT_EQ(run.watch.watch(room.reward()), 0) << "one sound a celebration";
         room.kits.clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds);
         ASSERT_EQ(room.reward()->audioPlayer(), nullptr);
         ASSERT_TRUE(run.settle());
         room.kits.clock.advance(1.0); // the second flight ends too
     }},
    {"TheClassroomClosesDuringTheRewardSound",
     [](Teardown &run) {
         RewardRoom room;
         room.rewardTheTeacher();
         ASSERT_TRUE(run.up(room.reward())) << run.watch.summary().toStdString();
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
         ASSERT_TRUE(run.up(row.get())) << run.watch.summary().toStdString();
         ASSERT_TRUE(run.settle()) << "the probe goes once it has read the length";
         EXPECT_GT(row->duration(), 0);
     }},
    {"AudioRowClosedWhileProbing",
     [](Teardown &run) {
         // The probe loads its file once the sound server has answered.
         ASSERT_TRUE(waitUntil([] { return SoundServerWatch::instance()->answers(); }, kWait));
         AudioClass lesson;
         auto row = lesson.readyRow(run.copy(kCoursewareAudio));
         ASSERT_TRUE(run.upWithoutEvents(row.get())) << run.watch.summary().toStdString();
         ASSERT_NE(row->findChild<QMediaPlayer *>(), nullptr) << "still probing";
         // Qt 6.4 reads the caps of each pad its decoder adds; a pad added as the player stops
         // has none, and GStreamer says so on the decoder's thread (Qt then drops the stream).
         const testsupport::KnownLibraryMessage noCaps(
             QStringLiteral("GStreamer"),
             QStringLiteral("gst_caps_get_structure: assertion 'GST_IS_CAPS (caps)' failed"), 1);
         const testsupport::KnownLibraryMessage noStructure(
             QStringLiteral("GStreamer"),
             QStringLiteral("gst_structure_get_name: assertion 'structure != NULL' failed"), 1);
         row.reset();
         ASSERT_TRUE(run.settle());
     }},
    {"VideoWindowClosedThenItsRowGoes",
     [](Teardown &run) {
         VideoClass lesson;
         QWidget *window = lesson.play(run.copy(kCoursewareVideo));
         ASSERT_NE(window, nullptr);
         ASSERT_TRUE(run.up(window)) << run.watch.summary().toStdString();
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
         ASSERT_TRUE(run.up(window)) << run.watch.summary().toStdString();
         ASSERT_NE(lesson.play(file), window);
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
    const std::string summary = run.watch.summary().toStdString();
    EXPECT_TRUE(run.ended) << summary;
    EXPECT_GT(run.watch.watched(), 0) << summary;
    EXPECT_EQ(run.watch.withDecoderUp(), run.watch.watched()) << "each decoder was up before the end: " << summary;
    EXPECT_EQ(run.watch.destroyed(), run.watch.watched()) << summary;
    EXPECT_EQ(run.watch.callsIntoDestroyedPlayers(), 0) << summary;
}

INSTANTIATE_TEST_SUITE_P(Owners, MediaPlayerTeardown, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
