// The classroom's players when the sound server stops answering while they play (SIGSTOP): the
// reward's sound, a courseware audio row and the courseware video window. Their end, pause and close,
// and the application's quit after them, never hold the window for the server.

#include "general/utils/ProcessTeardown.h"
#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "modules/learn/courseware/CoursewareTestSupport.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnVideoPlayController.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/FakeSignallingKit.h"
#include "support/LibraryMessages.h"
#include "support/MainThreadGaps.h"
#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace {

using testsupport::waitUntil;

testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

constexpr int kWait = 15000;
const QString kCoursewareAudio = QStringLiteral("tools/sample-service/data/files/courseware/m2102/long-a-words.mp3");
const QString kCoursewareVideo = QStringLiteral("tools/sample-service/data/files/courseware/m2102/mouth-shapes.mp4");

bool heard()
{
    return testsupport::OwnSoundServer::playingClients(soundServer) > 0;
}

// What one case plays: its owners, made and playing before the server stops.
struct Stage
{
    QTemporaryDir dir;
    QWidget root;
    ManualAnimationClock clock;
    std::unique_ptr<LearnRewardAnimation> reward;
    std::unique_ptr<coursewaretest::FacadeStandIn> facades;
    std::unique_ptr<LearnAudioUnitView> audioRow;
    std::unique_ptr<LearnVideoUnitView> videoRow;

    Stage() { root.resize(1024, 690); }
    ~Stage()
    {
        videoRow.reset();
        audioRow.reset();
        facades.reset();
        LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
    }

    QString copy(const QString &relative)
    {
        const QString target = dir.filePath(QFileInfo(relative).fileName());
        EXPECT_TRUE(QFile::copy(testsupport::sourcePath(relative), target)) << relative.toStdString();
        return target;
    }
    // The reward's sound, heard.
    void playReward()
    {
        reward = std::make_unique<LearnRewardAnimation>(&root, &clock, [](uint32_t) { return 0u; });
        reward->showEncourageAnimationTo(QRect(10, 10, 160, 90), &root);
        ASSERT_NE(reward->audioPlayer(), nullptr);
        ASSERT_TRUE(waitUntil(heard, kWait)) << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
    }
    coursewaretest::FacadeStandIn &classFacades()
    {
        if (!facades)
            facades = std::make_unique<coursewaretest::FacadeStandIn>();
        return *facades;
    }
    // An audio row playing `file` past its first 300 ms.
    void playAudioRow(const QString &file)
    {
        audioRow = std::make_unique<LearnAudioUnitView>(*classFacades().session, 1);
        audioRow->setState(1);
        audioRow->setFileURL(file);
        audioRow->leftButton()->click();
        ASSERT_EQ(audioRow->state(), 2);
        ASSERT_TRUE(
            waitUntil([&] { return audioRow->player() && audioRow->player()->player()->position() > 300; }, kWait));
    }
    // The video window playing past its first 300 ms.
    LearnVideoPlayController *playVideo()
    {
        LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
        coursewaretest::FacadeStandIn &f = classFacades();
        f.user.setTeacherVideoOpened(true);
        f.user.setShareWindowId(-1);
        videoRow = std::make_unique<LearnVideoUnitView>(*f.session, 0);
        videoRow->setFileURL(copy(kCoursewareVideo));
        videoRow->setState(1);
        videoRow->playButton()->click();
        LearnVideoPlayController *controller = videoRow->videoController();
        EXPECT_NE(controller, nullptr);
        if (!controller)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return controller->player()->position() > 300; }, kWait));
        return controller;
    }
};

struct Case
{
    const char *name;
    // Plays, before the server stops.
    std::function<void(Stage &)> play;
    // What the teacher or the player does during the stop; it has run its course on return.
    std::function<void(Stage &)> act;
};

void settleDeletes(const std::function<bool()> &gone)
{
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return gone();
        },
        kWait));
}

const Case kCases[] = {
    {"TheRewardEnds", [](Stage &s) { s.playReward(); },
     [](Stage &s) {
         const QPointer<QObject> sound = s.reward->audioPlayer();
         s.clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds + 0.1);
         EXPECT_EQ(s.reward->audioPlayer(), nullptr) << "the celebration has cleaned up";
         settleDeletes([&] { return sound.isNull(); });
     }},
    {"TheClassroomClosesDuringTheReward", [](Stage &s) { s.playReward(); }, [](Stage &s) { s.reward.reset(); }},
    {"TheAudioRowPausesPlaysAndCloses", [](Stage &s) { s.playAudioRow(s.copy(kCoursewareAudio)); },
     [](Stage &s) {
         s.audioRow->leftButton()->click();
         EXPECT_EQ(s.audioRow->state(), 1);
         s.audioRow->leftButton()->click();
         EXPECT_EQ(s.audioRow->state(), 2);
         const qint64 at = s.audioRow->player()->player()->position();
         EXPECT_TRUE(waitUntil([&] { return s.audioRow->player()->player()->position() > at + 300; }, kWait))
             << "it plays on";
         s.audioRow.reset();
     }},
    {"TheAudioRowEnds",
     [](Stage &s) {
         const QString file = s.dir.filePath(QStringLiteral("short.wav"));
         coursewaretest::writeWav(file, 2.0);
         s.playAudioRow(file);
     },
     [](Stage &s) {
         EXPECT_TRUE(waitUntil([&] { return s.audioRow->state() == 1; }, kWait)) << "its end was reached";
         EXPECT_EQ(s.audioRow->start()->text(), QStringLiteral("00:00"));
     }},
    {"TheVideoWindowPausesAndCloses", [](Stage &s) { ASSERT_NE(s.playVideo(), nullptr); },
     [](Stage &s) {
         LearnVideoPlayController *controller = s.videoRow->videoController();
         ASSERT_NE(controller, nullptr);
         controller->player()->pause();
         const qint64 at = controller->player()->position();
         controller->player()->play();
         EXPECT_TRUE(waitUntil([&] { return controller->player()->position() > at + 300; }, kWait))
             << "its pictures play on";
         QPointer<QWidget> window = s.videoRow->videoWindow();
         ASSERT_NE(window, nullptr);
         window->close();
         delete window;
         s.videoRow.reset();
     }},
    {"TheApplicationQuitsWhileAllPlay",
     [](Stage &s) {
         s.playReward();
         s.playAudioRow(s.copy(kCoursewareAudio));
         ASSERT_NE(s.playVideo(), nullptr);
     },
     [](Stage &s) {
         // As the application's quit: the windows go, then the process's objects.
         QElapsedTimer quit;
         quit.start();
         s.videoRow.reset();
         s.audioRow.reset();
         s.reward.reset();
         s.facades.reset();
         ProcessTeardown::releaseAll();
         // The sound devices and the video's pipeline have 500 ms each to close.
         EXPECT_LT(quit.elapsed(), testsupport::scaledMs(1500));
     }},
    {"TheApplicationQuitsLongAfterTheRewardEnded", [](Stage &s) { s.playReward(); },
     [](Stage &s) {
         // The reward's end leaves its stream's close waiting on the server; the quit comes later
         // and does not wait behind it.
         s.reward.reset();
         waitUntil([] { return false; }, 2000);
         QElapsedTimer quit;
         quit.start();
         s.facades.reset();
         ProcessTeardown::releaseAll();
         EXPECT_LT(quit.elapsed(), testsupport::scaledMs(250));
     }},
};

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class PlayersOnStoppedSoundServer : private testsupport::OwnSoundServer, public ::testing::TestWithParam<Case>
{
protected:
    PlayersOnStoppedSoundServer() : OwnSoundServer(soundServer) {}
    void SetUp() override { PEMVO_ON_OWN_SOUND_SERVER(); }
    void TearDown() override { soundServer->resume(); }
};

TEST_P(PlayersOnStoppedSoundServer, NeverHoldTheWindow)
{
    // The speakers' streams may give up on the stopped server within the case on a slow run.
    const testsupport::ExpectedPipelineMessage speakerGivesUp(
        QStringLiteral("reward speaker (error|warning) from .*"),
        QStringLiteral("a speaker's stream given up by libpulse on the stopped server"), 2);
    Stage stage;
    ASSERT_TRUE(stage.dir.isValid());
    GetParam().play(stage);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(soundServer->pause());
    testsupport::MainThreadGaps gaps;
    GetParam().act(stage);
    const qint64 longest = gaps.longestMs();
    EXPECT_LT(longest, testsupport::scaledMs(2000)) << gaps.longestWhere().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Players, PlayersOnStoppedSoundServer, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// ---- where the reward is heard ------------------------------------------------------------------

namespace {

const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

class RewardSpeaker : private testsupport::OwnSoundServer, public ::testing::TestWithParam<bool>
{
protected:
    RewardSpeaker() : OwnSoundServer(soundServer) {}
    void SetUp() override { PEMVO_ON_OWN_SOUND_SERVER(); }
};

} // namespace

// A speaker of the teacher's choice (true), or none chosen (false): the reward plays where the
// members are heard, and not on the other one.
TEST_P(RewardSpeaker, IsHeardWhereTheMembersAre)
{
    const bool choose = GetParam();
    testsupport::PluggedSoundDevices devices(soundServer);
    const QString chosen = testsupport::ownDeviceName("pemvo_reward_speaker");
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + chosen}));
    AgoraRtcEngineKit engine(kAppId, nullptr);
    FakeSignallingKit kit;
    LearnVendorKit gateway(&engine, &kit);
    ASSERT_TRUE(waitUntil(
        [&] {
            const AgoraRtcDeviceInfoList listed = engine.enumerateDevices(AgoraRtcDeviceTypeAudioPlayout);
            return std::any_of(listed.begin(), listed.end(),
                               [&](const AgoraRtcDeviceInfo &d) { return d.deviceId == chosen; });
        },
        kWait));
    if (choose) {
        ASSERT_EQ(engine.setDevice(AgoraRtcDeviceTypeAudioPlayout, chosen), 0);
    }
    const QString where = choose ? chosen : QStringLiteral("pemvo_speaker");
    const QString elsewhere = choose ? QStringLiteral("pemvo_speaker") : chosen;

    QWidget root;
    root.resize(1024, 690);
    ManualAnimationClock clock;
    LearnRewardAnimation reward(
        &root, &clock, [](uint32_t) { return 0u; }, [&] { return gateway.playableSpeaker(); });
    // Each celebration starts once the recording runs; its sound lasts 1.5 s.
    auto celebrateSoon = [&] {
        QTimer::singleShot(300, &root, [&] { reward.showEncourageAnimationTo(QRect(10, 10, 160, 90), &root); });
    };
    celebrateSoon();
    const double there = testsupport::heardShare(soundServer->record(where, 2500));
    clock.advance(LearnRewardAnimation::kFlightDelay + LearnRewardAnimation::kFlightSeconds + 0.1);
    ASSERT_EQ(reward.audioPlayer(), nullptr);
    celebrateSoon();
    const double other = testsupport::heardShare(soundServer->record(elsewhere, 2500));
    // How much of the sound's start survives the speaker's opening is the speaker's own matter:
    // here it counts that the sound reaches this sink, and never the other.
    EXPECT_GT(there, 0.02) << where.toStdString();
    EXPECT_LT(other, 0.005) << elsewhere.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reward, RewardSpeaker, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "Chosen" : "NoneChosen");
});
