// The courseware's players on a sound server that stops answering: the audio rows and the video
// window play without holding the window. Neither plays anything on the server: the row's sound
// reaches the class through the media engine's mixing, and the video window drops its sound track.

#include "CoursewareTestSupport.h"

#include "general/utils/Preferences.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnVideoPlayController.h"
#include "modules/learn/courseware/LearnVideoUnitView.h"
#include "support/MainThreadGaps.h"
#include "support/VirtualSoundServer.h"

#include <QLabel>

using testsupport::waitUntil;

namespace {

testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

class CoursewareOnStoppedSoundServer : private testsupport::StoppedOwnSoundServer, public ::testing::Test
{
protected:
    CoursewareOnStoppedSoundServer() : StoppedOwnSoundServer(soundServer) {}
    QTemporaryDir root;
    SampleService service;
    std::unique_ptr<coursewaretest::FacadeStandIn> facades;

    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        ASSERT_TRUE(paused);
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(service.listen());
        Preferences::setResourcePath(root.path());
        LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
        facades = std::make_unique<coursewaretest::FacadeStandIn>();
    }
    void TearDown() override
    {
        facades.reset();
        soundServer->resume();
        LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
        Preferences::setResourcePath(std::nullopt);
    }
};

} // namespace

TEST_F(CoursewareOnStoppedSoundServer, TheRowsAndTheVideoWindowPlayWithoutHoldingTheWindowNorPlayingOnTheServer)
{
    testsupport::MainThreadGaps gaps;

    // A video window: opened, its pictures played, closed and gone.
    LearnVideoUnitView videoRow(*facades->session, 0);
    coursewaretest::downloadVideoRow(videoRow, service, root);
    videoRow.playButton()->click();
    QPointer<QWidget> window = videoRow.videoWindow();
    ASSERT_NE(window, nullptr);
    LearnVideoPlayController *controller = videoRow.videoController();
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(waitUntil([&] { return controller->player()->position() > 0; }, 15000)) << "the pictures play";
    window->close();
    delete window;

    // An audio row: its length read, played, paused and played again while the server is stopped.
    const QString file = root.filePath(QStringLiteral("m1/long.wav"));
    coursewaretest::writeWav(file, 20);
    LearnAudioUnitView row(*facades->session, 1);
    row.setState(1);
    row.setFileURL(file);
    EXPECT_TRUE(waitUntil([&] { return row.duration() == 20; }, 15000)) << row.duration();
    row.leftButton()->click();
    ASSERT_EQ(row.state(), 2);
    row.leftButton()->click();
    EXPECT_EQ(row.state(), 1);
    row.leftButton()->click();
    EXPECT_EQ(row.state(), 2);
    EXPECT_TRUE(waitUntil([&] { return row.start()->text() != QStringLiteral("00:00"); }, 15000)) << "it plays";
    const qint64 stoppedMs = gaps.longestMs();
    EXPECT_LT(stoppedMs, testsupport::scaledMs(2000));

    // The server answers: the row plays on, and nothing of it is heard on the server's speaker.
    ASSERT_TRUE(soundServer->resume());
    const QString speaker = soundServer->pactl({"get-default-sink"}).trimmed();
    ASSERT_FALSE(speaker.isEmpty());
    EXPECT_LT(testsupport::heardShare(soundServer->record(speaker, 1500)), 0.005);
    EXPECT_EQ(testsupport::OwnSoundServer::playingClients(soundServer), 0)
        << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
    EXPECT_EQ(row.state(), 2);
    EXPECT_LT(std::max(stoppedMs, gaps.longestMs()), testsupport::scaledMs(2000)) << gaps.longestWhere().toStdString();
}
