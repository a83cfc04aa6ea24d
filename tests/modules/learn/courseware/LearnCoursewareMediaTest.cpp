// Courseware with the real media engine: the sample service's audio played by the rows while the
// engine mixes it into the call, and the video window shared with a simulated student over a real
// broker.

#include "CoursewareTestSupport.h"
#include "support/OpenClass.h"

#include "general/utils/Preferences.h"
#include "models/LessonAudio.h"
#include "modules/learn/courseware/LearnAudioUnitView.h"
#include "modules/learn/courseware/LearnYinpinView.h"
#include "modules/learn/util/LearnMediaPlayers.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "platform/signalling/AgoraAPI.h"
#include "support/MosquittoBroker.h"
#include "support/SimulatedStudent.h"

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using testsupport::MosquittoBroker;
using testsupport::SimulatedStudent;
using testsupport::waitUntil;

namespace {

// Milliseconds, as an upper limit for each single wait; a wait ends as soon as its condition
// holds.
constexpr int kWait = 20000;
const QString kAppId = QStringLiteral("0123456789abcdef0123456789abcdef");

// The mid is fixed to the folder the sample files are taken from, so a test needs to give only a
// name and an address.
std::shared_ptr<LessonResource> audio(const QString &name, const QString &url)
{
    auto resource = std::make_shared<LessonAudio>();
    resource->setMid(QStringLiteral("m2102"));
    resource->setName(name);
    resource->setPath(url);
    return resource;
}

// What a row's player is doing, for a failure's message.
std::string playerState(const LearnAudioUnitView *row)
{
    // Only reads, and copes with a row without a player, since a failed wait can leave the row in
    // either condition.
    const LearnMediaAudioPlayer *player = row->player();
    if (!player)
        return "row state " + std::to_string(row->state()) + ", no player";
    const SilentAudioPlayer *media = player->player();
    return "row state " + std::to_string(row->state()) + ", loaded " + std::to_string(media->isLoaded())
           + ", playback state " + std::to_string(int(media->state())) + ", position "
           + std::to_string(media->position()) + " ms of " + std::to_string(media->duration()) + " ms";
}

TEST(AudioCoursewareMedia, RowsPlayTheSampleAudioWhileTheEngineMixesIt)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    Preferences::setResourcePath(root.path());
    SampleService service;
    ASSERT_TRUE(service.listen());
    // From here on each object is given pointers or references to earlier ones, so the order of
    // declaration is also the order of lifetime: the session and the gateway go before the engine.
    AgoraRtcEngineKit engine(kAppId, nullptr);
    FakeSignallingKit kit;
    LearnVendorKit gateway(&engine, &kit);
    LearnGlobalInfo info;
    LearnIMUtil im(&gateway, &info);
    std::unique_ptr<ClassroomSession> session = testsupport::openClass(im);
    coursewaretest::FacadesInstalled facades(&gateway, &im, &session->user());
    {
        // The inner block destroys the panel with its rows while the session, the gateway and the
        // engine still exist.
        LearnYinpinView panel(*session);
        const QString folder = QStringLiteral("m2102");
        panel.setResources(
            {audio("Long A words", coursewaretest::courseware(service, folder, "long-a-words.mp3")),
             audio("Mouth shapes", coursewaretest::courseware(service, folder, "mouth-shapes-voice.mp3"))});
        LearnAudioUnitView *a = panel.unitList()[0];
        LearnAudioUnitView *b = panel.unitList()[1];
        a->downloadButton()->click();
        b->downloadButton()->click();
        ASSERT_TRUE(waitUntil([&] { return a->state() == 1 && b->state() == 1; }, kWait));
        // A separate wait, as the length is read from the file only after the download has put the
        // row in state 1.
        ASSERT_TRUE(waitUntil([&] { return a->duration() > 0 && b->duration() > 0; }, kWait));
        EXPECT_EQ(a->end()->text(), QStringLiteral("00:06"));
        EXPECT_EQ(b->end()->text(), QStringLiteral("00:05"));

        a->leftButton()->click();
        EXPECT_EQ(a->state(), 2);
        EXPECT_TRUE(engine.isAudioMixing());
        // The engine must mix the very file the row's player has open, so that the class hears
        // what the row shows.
        EXPECT_EQ(LearnAudioUtil::audioURL(), a->player()->url().toString());
        ASSERT_TRUE(waitUntil([&] { return a->start()->text() != QStringLiteral("00:00"); }, kWait))
            << "the time advances while the engine mixes the file; " << playerState(a);

        // Another row takes over: its file is mixed, the first shows ready at its start.
        b->leftButton()->click();
        EXPECT_EQ(a->state(), 1);
        EXPECT_EQ(b->state(), 2);
        EXPECT_TRUE(engine.isAudioMixing());
        EXPECT_EQ(LearnAudioUtil::audioURL(), b->player()->url().toString());
        ASSERT_TRUE(waitUntil([&] { return a->start()->text() == QStringLiteral("00:00"); }, kWait));
        ASSERT_TRUE(waitUntil([&] { return b->start()->text() != QStringLiteral("00:00"); }, kWait)) << playerState(b);

        // Pause holds the time and keeps the mix for resuming; play goes on from there.
        b->leftButton()->click();
        EXPECT_EQ(b->state(), 1);
        // The label lags the player by up to a tick: the first tick after the pause shows where it
        // stopped, and the clock, still reading the paused player, holds it there.
        QSignalSpy tick(b->timer(), &QTimer::timeout);
        // Needs the row's timer to keep firing while paused. The first tick brings the label up to
        // date and the second shows that it no longer moves.
        ASSERT_TRUE(waitUntil([&] { return !tick.isEmpty(); }, kWait));
        const QString held = b->start()->text();
        ASSERT_TRUE(waitUntil([&] { return tick.size() >= 2; }, kWait));
        EXPECT_EQ(b->start()->text(), held);
        EXPECT_TRUE(engine.isAudioMixing()) << "paused, not stopped";
        b->leftButton()->click();
        EXPECT_EQ(b->state(), 2);
        EXPECT_EQ(LearnAudioUtil::audioURL(), b->player()->url().toString());
        // The label had already left 00:00 before the pause, so a change from the held text means
        // that playing went on.
        ASSERT_TRUE(waitUntil([&] { return b->start()->text() != held; }, kWait)) << playerState(b);

        // The end: 00:00, ready, nothing mixed.
        ASSERT_TRUE(waitUntil([&] { return b->state() == 1; }, kWait));
        EXPECT_EQ(b->start()->text(), QStringLiteral("00:00"));
        // Waited for instead of checked at once, since the engine can finish its mix a little
        // later than the row reaches its end.
        ASSERT_TRUE(waitUntil([&] { return !engine.isAudioMixing(); }, kWait));
        EXPECT_EQ(LearnAudioUtil::audioURL(), QString());
        // There is no fixture here to do it, so the players are dropped and the delegate cleared
        // by hand, before the panel goes.
        session->players().disposal();
        session->players().delegate.clear();
    }
    Preferences::setResourcePath(std::nullopt);
}

// A base of its own because bases are built before members: the engine and the signalling kit must
// exist when ClassLayer is given pointers to them. As members of Teacher they would be built too
// late.
struct TeacherKits
{
    AgoraRtcEngineKit engine{kAppId, nullptr};
    AgoraAPI api{kAppId};
    // The broker address is set before the class layer is built, and so well before the login uses
    // it.
    explicit TeacherKits(const QString &brokerUrl) { api.setBrokerUrl(brokerUrl); }
};

// The teacher's side of a class: the real media engine and signalling kit on the test's broker.
struct Teacher : TeacherKits, testsupport::ClassLayer
{
    LearnUser &user() { return session->user(); }
    // Made at the end of the constructor, when gateway, im and user are there, and destroyed
    // before the bases that own them.
    std::unique_ptr<coursewaretest::FacadesInstalled> facades;

    explicit Teacher(const QString &brokerUrl) : TeacherKits(brokerUrl), ClassLayer(&engine, &api)
    {
        // The class id has to equal the student's, "c1", or the two would not meet in the same
        // channel.
        user().setClassroomIdentity(QStringLiteral("c1"), QStringLiteral("10001"), QStringLiteral("Ms T"),
                                    QStringLiteral("sig-10001-sample"));
        user().setTeacherVideoOpened(true);
        facades = std::make_unique<coursewaretest::FacadesInstalled>(gateway.get(), im.get(), &user());
    }
    // Asks for both, because window 0 means the whole screen: the id alone would not tell a shared
    // screen from no capture at all.
    bool capturing(quint64 windowId) const
    {
        return engine.isScreenCapturing() && engine.screenCaptureWindowId() == windowId;
    }
};

TEST(VideoCoursewareClass, TheStudentGetsTheVideoWindowAndFollowsItsPlayback)
{
    MosquittoBroker broker;
    PEMVO_START_BROKER(broker);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    SampleService service;
    ASSERT_TRUE(service.listen());
    // A fixed screen size makes the window sizes in the messages the same on every machine.
    LearnVideoPlayController::setScreenSizeForTesting(coursewaretest::kScreen);
    {
        Teacher teacher(broker.url());
        teacher.im->login();
        SimulatedStudent::Identity identity;
        identity.sid = QStringLiteral("20001");
        identity.nickname = QStringLiteral("Kai");
        identity.sigKey = QStringLiteral("sig-20001-sample");
        identity.classId = QStringLiteral("c1");
        SimulatedStudent student(identity, broker.url());
        student.joinSignalling();
        // Waits for both ends: the student has joined, and the teacher's side has seen it, before
        // anything is shared.
        ASSERT_TRUE(student.waitFor("channelJoined", kWait));
        ASSERT_TRUE(waitUntil([&] { return teacher.im->isChannelMember("20001"); }, kWait));

        LearnVideoUnitView row(*teacher.session, 0);
        coursewaretest::downloadVideoRow(row, service, root);
        // Clears what the joining left behind. The same is done before later steps, so that
        // waitFor cannot be satisfied by an earlier message of the same text.
        student.clearEvents();

        row.playButton()->click();
        QWidget *window = row.videoWindow();
        ASSERT_NE(window, nullptr);
        // Kept as a number so that the check after pause and play can tell that the same window is
        // shared again.
        const auto windowId = quint64(window->winId());
        ASSERT_TRUE(student.waitFor("screenShare:960x750", kWait))
            << student.events().join(' ').toStdString() << " share " << teacher.user().shareWindowId();
        EXPECT_TRUE(teacher.capturing(windowId));
        EXPECT_TRUE(teacher.engine.isAudioMixing()) << "the video's sound is in the call";
        EXPECT_EQ(window->size(), coursewaretest::kFittedWindow);
        EXPECT_EQ(row.videoController()->playerView()->size(), coursewaretest::kFitted);

        // The player's pause ends the share for the student; play brings the same window back.
        LearnVideoPlayController *player = row.videoController();
        student.clearEvents();
        // Pausing ends the capture but only pauses the sound, so the mix still counts as running.
        player->playButton()->click();
        ASSERT_TRUE(student.waitFor("stopScreenShare", kWait));
        EXPECT_FALSE(teacher.engine.isScreenCapturing());
        EXPECT_TRUE(teacher.engine.isAudioMixing()) << "paused, kept for resuming";
        player->playButton()->click();
        ASSERT_TRUE(student.waitFor("screenShare:960x750", kWait));
        EXPECT_TRUE(teacher.capturing(windowId));

        // Closing ends the share and the sound.
        student.clearEvents();
        window->close();
        ASSERT_TRUE(student.waitFor("stopScreenShare", kWait));
        EXPECT_FALSE(teacher.engine.isScreenCapturing());
        EXPECT_FALSE(teacher.engine.isAudioMixing());
        // -1 stands for no share, 0 for the whole screen, as at the end of this test, and other
        // values for a window.
        EXPECT_EQ(teacher.user().shareWindowId(), -1);

        // With the share tool on, closing hands the whole screen to the student.
        row.setScreenShareOn(true);
        row.playButton()->click();
        // Fetched again, because the earlier pointer belongs to the window that was closed.
        window = row.videoWindow();
        student.clearEvents();
        ASSERT_TRUE(student.waitFor("screenShare:960x750", kWait));
        EXPECT_TRUE(teacher.capturing(quint64(window->winId())));
        student.clearEvents();
        window->close();
        // The student gets a new size instead of a stop: the share passes from the window to the
        // whole screen, while the video's sound ends as before.
        ASSERT_TRUE(student.waitFor("screenShare:1440x900", kWait));
        EXPECT_TRUE(teacher.capturing(0));
        EXPECT_FALSE(teacher.engine.isAudioMixing());
        EXPECT_EQ(teacher.user().shareWindowId(), 0);
    }
    // The size is a static setting, so it is given back for the tests that follow, after the
    // teacher's side is gone.
    LearnVideoPlayController::setScreenSizeForTesting(std::nullopt);
}

} // namespace
