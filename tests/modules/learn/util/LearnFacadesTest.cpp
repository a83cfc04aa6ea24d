// The audio facade's mixing, the video facade's share transitions and the player registry.

#include "modules/learn/im/LearnIMUtil.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/util/LearnAVManager.h"
#include "modules/learn/util/LearnAudioUtil.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "modules/learn/util/LearnVideoUtil.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"
#include "support/FakeRtcEngine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// An engine that can refuse a file for mixing.
class MixEngine : public FakeRtcEngine
{
public:
    // Paths listed here are matched as exact strings, and a test can clear the list midway to let
    // the same file start later.
    QStringList refused;
    int startAudioMixing(const QString &filePath, bool loopback, bool replace, int cycle) override
    {
        // The base fake runs first even for a refused path, so only the result differs: -2 for a
        // listed file, 0 for the rest.
        FakeRtcEngine::startAudioMixing(filePath, loopback, replace, cycle);
        return refused.contains(filePath) ? -2 : 0;
    }
};

// Writes to a journal it does not own, so the list passed in must outlive it.
class Delegate : public QObject, public LearnScreenShareDelegate
{
public:
    QStringList *events;
    explicit Delegate(QStringList *e) : events(e) {}
    void screenBeginShare() override { events->append("begin"); }
    void screenStopShare() override { events->append("stop"); }
};

// The facades are reached through static calls and a process-wide instance, so the fixture points
// them at its own fake layer before each test and detaches them afterwards. Tests then compare
// three records: engine calls, share notices sent through the kit, and delegate events.
class FacadeTest : public ::testing::Test, protected testsupport::FakeClass<MixEngine>
{
protected:
    // Declared before the delegate that keeps its address, so it is destroyed after it.
    QStringList events;
    Delegate delegate{&events};

    void SetUp() override
    {
        user.setClassroomIdentity("c1", "10001", "Ms T", "sig");
        // In the class channel, so share notices reach the kit.
        joinClass();
        // Drops whatever the engine recorded during setup, so a test's first engineCalls() holds
        // only its own calls. The kit needs no such step, because notices() skips everything but
        // channel sends.
        engine.takeCalls();
        LearnIMUtil::setClassroomLayerForTesting(im.get());
        LearnVideoUtil::instance()->delegate = &delegate;
    }

    void TearDown() override
    {
        // The instance outlives the fixture. Both pointers are cleared here, while the delegate
        // and the layer still exist, so the next test cannot reach destroyed objects.
        LearnVideoUtil::instance()->delegate = nullptr;
        LearnIMUtil::setClassroomLayerForTesting(nullptr);
    }

    // Engine calls and share notices ("notice:<status>:<type>") since the last look, in order of
    // kind: the engine's first.
    QStringList engineCalls() { return engine.takeCalls(); }
    // Empties the kit's record, including calls that are not notices, so a second look without new
    // activity returns an empty list.
    QStringList notices()
    {
        QStringList out;
        for (const QString &call : kit.takeCalls()) {
            if (!call.startsWith("messageChannelSend("))
                continue;
            // The text between the first and last comma is the JSON body, so commas inside it
            // survive. In messageChannelSend(c1,{...},x) the first comma is at 21; with the last
            // at 60, the cut takes 38 characters from position 22.
            const QString body = call.mid(call.indexOf(',') + 1, call.lastIndexOf(',') - call.indexOf(',') - 1);
            const QJsonObject data = QJsonDocument::fromJson(body.toUtf8()).object().value("data").toObject();
            // An absent field reads as 0, so a channel message without these fields would show up
            // as notice:0:0.
            out.append(
                QString("notice:%1:%2").arg(data.value("status").toInteger()).arg(data.value("type").toInteger()));
        }
        return out;
    }
};

using LearnAudioUtilTest = FacadeTest;

// The path kept by audioURL() decides what a play does: the same path resumes the mixing, another
// path stops it and starts the new file.
TEST_F(LearnAudioUtilTest, PlayPauseResumeAndReplace)
{
    // Even the first play sends a stop before its start, although this test has mixed nothing yet.
    LearnAudioUtil::playMixAudio("/a.mp3");
    EXPECT_EQ(LearnAudioUtil::audioURL(), "/a.mp3");
    EXPECT_EQ(engineCalls(), QStringList({"stopAudioMixing", "startAudioMixing(/a.mp3,false,false,-1)"}));

    LearnAudioUtil::pauseMixAudio();
    LearnAudioUtil::playMixAudio("/a.mp3");
    EXPECT_EQ(engineCalls(), QStringList({"pauseAudioMixing", "resumeAudioMixing"}));
    EXPECT_EQ(LearnAudioUtil::audioURL(), "/a.mp3");

    LearnAudioUtil::playMixAudio("/b.mp3");
    EXPECT_EQ(engineCalls(), QStringList({"stopAudioMixing", "startAudioMixing(/b.mp3,false,false,-1)"}));
    EXPECT_EQ(LearnAudioUtil::audioURL(), "/b.mp3");

    LearnAudioUtil::stopMixAudio();
    EXPECT_TRUE(LearnAudioUtil::audioURL().isEmpty());
    LearnAudioUtil::playMixAudio("/b.mp3");
    // The first stop comes from stopMixAudio, the second from the play. Because the stop cleared
    // the path, the same file starts again instead of resuming.
    EXPECT_EQ(engineCalls(),
              QStringList({"stopAudioMixing", "stopAudioMixing", "startAudioMixing(/b.mp3,false,false,-1)"}));
}

// A refused start must leave no path behind, or the next play of that file would be taken for a
// resume.
TEST_F(LearnAudioUtilTest, AFailedMixCanBePlayedAgain)
{
    engine.refused = {"/bad.mp3"};
    LearnAudioUtil::playMixAudio("/bad.mp3");
    EXPECT_TRUE(LearnAudioUtil::audioURL().isEmpty());
    engine.refused.clear();
    engineCalls();
    // Not a resume of nothing: the file starts.
    LearnAudioUtil::playMixAudio("/bad.mp3");
    EXPECT_EQ(engineCalls(), QStringList({"stopAudioMixing", "startAudioMixing(/bad.mp3,false,false,-1)"}));
    EXPECT_EQ(LearnAudioUtil::audioURL(), "/bad.mp3");
}

// The engine call is a mute, so its flag is the inverse of the action: closing passes true,
// opening passes false.
TEST_F(LearnAudioUtilTest, Microphone)
{
    LearnAudioUtil::closeLocalAudio();
    LearnAudioUtil::openLocalAudio();
    EXPECT_EQ(engineCalls(), QStringList({"muteLocalAudioStream(true)", "muteLocalAudioStream(false)"}));
}

using LearnVideoUtilTest = FacadeTest;

TEST_F(LearnVideoUtilTest, WholeScreenShareAndStop)
{
    // Window id 0 means the whole screen and is a real share; -1 means nothing is shared. The
    // notice's type follows it: 0 for the screen, 1 for a window.
    LearnVideoUtil::screenShare(0);
    EXPECT_EQ(user.shareWindowId(), 0);
    // Without a primary screen there is no size to compare, so only the size checks are skipped.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        EXPECT_EQ(user.videoWidth, screen->geometry().width());
        EXPECT_EQ(user.videoHeight, screen->geometry().height());
    }
    EXPECT_EQ(notices(), QStringList{"notice:1:0"});
    EXPECT_EQ(engineCalls(), QStringList({"setVideoProfile(40,false)", "startScreenCapture(0)"}));
    EXPECT_EQ(events, QStringList{"begin"});

    // Anything shared: a second start changes nothing.
    LearnVideoUtil::screenShare(7);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(engineCalls().isEmpty());

    LearnVideoUtil::stopScreenShare();
    EXPECT_EQ(user.shareWindowId(), -1);
    // Built after the reset, the notice says "window".
    EXPECT_EQ(notices(), QStringList{"notice:0:1"});
    EXPECT_EQ(engineCalls(), QStringList({"setVideoProfile(30,false)", "stopScreenCapture"}));
    // The list was not cleared after the start, so the earlier "begin" is still in it.
    EXPECT_EQ(events, QStringList({"begin", "stop"}));
}

TEST_F(LearnVideoUtilTest, WholeScreenNeedsTheTeachersVideoAWindowDoesNot)
{
    user.setTeacherVideoOpened(false);
    // A marker width: if the refused share had already stored the screen's size, this 1 would be
    // overwritten.
    user.videoWidth = 1;
    LearnVideoUtil::screenShare(0);
    EXPECT_EQ(user.shareWindowId(), -1);
    EXPECT_EQ(user.videoWidth, 1);
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_TRUE(engineCalls().isEmpty());
    EXPECT_TRUE(events.isEmpty());

    LearnVideoUtil::screenShare(42);
    EXPECT_EQ(user.shareWindowId(), 42);
    EXPECT_EQ(notices(), QStringList{"notice:1:1"});
    // Stopping needs the teacher's video: the share goes on.
    LearnVideoUtil::stopScreenShare();
    EXPECT_EQ(user.shareWindowId(), 42);
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(LearnVideoUtilTest, WindowShareMixesTheVideosSoundAndStopEndsIt)
{
    // The path must be set before the share starts, since that is when the sound is picked up. It
    // replaces the course audio already mixing.
    user.setVideoShareVoiceFileURL("/v.mp3");
    LearnAudioUtil::playMixAudio("/course.mp3");
    engineCalls();
    LearnVideoUtil::screenShare(42);
    EXPECT_EQ(LearnAudioUtil::audioURL(), "/v.mp3");
    EXPECT_EQ(engineCalls(), QStringList({"stopAudioMixing", "startAudioMixing(/v.mp3,false,false,-1)",
                                          "setVideoProfile(40,false)", "startScreenCapture(42)"}));
    LearnVideoUtil::stopScreenShare();
    EXPECT_TRUE(user.videoShareVoiceFileURL().isEmpty());
    EXPECT_TRUE(LearnAudioUtil::audioURL().isEmpty());
    // Capture ends before the sound does. The stored path is cleared as well, so a later window
    // share does not mix this file again.
    EXPECT_EQ(engineCalls(), QStringList({"setVideoProfile(30,false)", "stopScreenCapture", "stopAudioMixing"}));
}

TEST_F(LearnVideoUtilTest, DirectPauseKeepsTheWindowAndDirectShareResumesIt)
{
    LearnVideoUtil::screenShare(42);
    // These three steps discard the traces of the first share, leaving only what the pause
    // produces.
    notices();
    engineCalls();
    events.clear();

    LearnVideoUtil::directStopScreenShare();
    // The kept id is what separates this pause from stopScreenShare(), which resets it to -1.
    EXPECT_EQ(user.shareWindowId(), 42);
    EXPECT_EQ(notices(), QStringList{"notice:0:1"});
    EXPECT_EQ(engineCalls(), QStringList({"setVideoProfile(30,false)", "stopScreenCapture"}));
    EXPECT_EQ(events, QStringList{"stop"});

    // Still counted as shared: the guarded start does nothing.
    LearnVideoUtil::screenShare(42);
    EXPECT_TRUE(notices().isEmpty());

    // The direct start skips the check for a running share. It first stops the capture, even
    // though the pause already did, and then starts it; that inner stop sends no notice, so only
    // notice:1:1 appears.
    LearnVideoUtil::directScreenShare(42);
    EXPECT_EQ(notices(), QStringList{"notice:1:1"});
    EXPECT_EQ(engineCalls(), QStringList({"setVideoProfile(30,false)", "stopScreenCapture", "setVideoProfile(40,false)",
                                          "startScreenCapture(42)"}));
    // Goes straight from window 42 to the whole screen, a switch that screenShare() would ignore
    // while something is shared.
    LearnVideoUtil::directScreenShare(0);
    EXPECT_EQ(user.shareWindowId(), 0);
    EXPECT_EQ(notices(), QStringList{"notice:1:0"});
}

TEST_F(LearnVideoUtilTest, RecordingKeyAndExit)
{
    LearnVideoUtil::instance()->startRecording("key-1");
    EXPECT_EQ(LearnVideoUtil::instance()->recordKey(), "key-1");
    EXPECT_EQ(engine.lastRecordingKey, "key-1");
    LearnVideoUtil::exitRoom();
    EXPECT_TRUE(LearnVideoUtil::instance()->recordKey().isEmpty());
    // The stop has to use the stored key before it is cleared. In the reverse order the engine
    // would already have seen a blank key here.
    EXPECT_EQ(engine.lastRecordingKey, "key-1");
    EXPECT_EQ(gateway->loginState, LoginStatus::UnLogin);
    // Without a recording the stop still goes out, with the empty key.
    LearnVideoUtil::exitRoom();
    EXPECT_EQ(engine.lastRecordingKey, "");
}

TEST_F(LearnVideoUtilTest, ADestroyedDelegateIsNotCalled)
{
    auto gone = std::make_unique<Delegate>(&events);
    LearnVideoUtil::instance()->delegate = gone.get();
    // Destroyed while still registered. The share must still take effect, with only the event
    // missing.
    gone.reset();
    LearnVideoUtil::screenShare(42);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(user.shareWindowId(), 42);
}

// ---- player registry ----

class FakeAudio : public LearnCoursewareAudioPlayer
{
public:
    QString name;
    QStringList *log;
    bool playing = false;
    // Starts at full volume, so a later 0 can only come from registration. Changes are not logged,
    // which keeps the expected logs to playback steps.
    float volume = 1;
    QUrl file;
    FakeAudio(QString n, QStringList *l, QUrl f = {}) : name(std::move(n)), log(l), file(std::move(f)) {}
    void play() override
    {
        playing = true;
        log->append(name + ".play");
    }
    void pause() override
    {
        playing = false;
        log->append(name + ".pause");
    }
    void stop() override
    {
        playing = false;
        log->append(name + ".stop");
    }
    bool isPlaying() const override { return playing; }
    void setCurrentTime(double s) override { log->append(QString("%1.time(%2)").arg(name).arg(s)); }
    void setVolume(float v) override { volume = v; }
    QUrl url() const override { return file; }
};

// Every instance logs under the same name, so the log cannot tell two videos apart.
class FakeVideo : public LearnCoursewareVideoPlayer
{
public:
    QStringList *log;
    explicit FakeVideo(QStringList *l) : log(l) {}
    void seekToStart() override { log->append("video.seek"); }
    void pause() override { log->append("video.pause"); }
};

// Serves as both delegates and shares the players' log, so a test can check how its notifications
// interleave with the players' own calls.
class Panel : public QObject, public LearnAVManagerAudioPlayerDelegate, public LearnAVManagerVideoPlayerDelegate
{
public:
    QStringList *log;
    explicit Panel(QStringList *l) : log(l) {}
    void audioPlay(LearnCoursewareAudioPlayer *p) override
    {
        // The cast holds only because the tests register no audio player type other than
        // FakeAudio.
        log->append("panel.play:" + static_cast<FakeAudio *>(p)->name);
    }
    void stopAllAudioPlay() override { log->append("panel.stopAll"); }
    void videoPlay(LearnCoursewareVideoPlayer *) override { log->append("window.close"); }
};

class LearnAVManagerTest : public FacadeTest
{
protected:
    // Declared first so it is destroyed last, after the panel, the players and the manager that
    // write to it.
    QStringList log;
    Panel panel{&log};
    std::shared_ptr<FakeAudio> a = std::make_shared<FakeAudio>("a", &log, QUrl::fromLocalFile("/a.mp3"));
    std::shared_ptr<FakeAudio> b = std::make_shared<FakeAudio>("b", &log, QUrl::fromLocalFile("/b.mp3"));
    // Last, so it goes first: its destructor stops the players, which write to the log.
    LearnAVManager manager;

    void SetUp() override
    {
        // The base setup comes first so that mixing started through the manager reaches the fake
        // engine. Adding a before b fixes the order of their log entries.
        FacadeTest::SetUp();
        manager.delegate = &panel;
        manager.videoDelegate = &panel;
        manager.addAudioPlayer(a);
        manager.addAudioPlayer(b);
    }
};

// Players are muted because the engine mixes the file itself; an audible player would sound on top
// of it.
TEST_F(LearnAVManagerTest, RegisteredPlayersAreSilent)
{
    EXPECT_EQ(a->volume, 0);
    EXPECT_EQ(b->volume, 0);
}

TEST_F(LearnAVManagerTest, OneAudioAtATimeWithItsFileMixed)
{
    auto video = std::make_shared<FakeVideo>(&log);
    manager.addVideoPlayer(video);
    manager.mutexPlayAudio(a.get());
    // The video is rewound first, then the players are taken in registration order: the chosen one
    // plays and is announced, the other is stopped and rewound. Choosing b later therefore logs
    // a.stop before b.play.
    EXPECT_EQ(log, QStringList({"video.seek", "a.play", "panel.play:a", "b.stop", "b.time(0)"}));
    EXPECT_EQ(LearnAudioUtil::audioURL(), "file:///a.mp3");
    log.clear();
    engineCalls();

    manager.pauseAudio(a.get());
    manager.mutexPlayAudio(a.get());
    // Pausing keeps the mixed path, so playing the same player again resumes its file where it
    // was.
    EXPECT_EQ(engineCalls(), QStringList({"pauseAudioMixing", "resumeAudioMixing"}));

    log.clear();
    manager.mutexPlayAudio(b.get());
    EXPECT_EQ(log, QStringList({"video.seek", "a.stop", "a.time(0)", "b.play", "panel.play:b"}));
    EXPECT_EQ(LearnAudioUtil::audioURL(), "file:///b.mp3");
}

TEST_F(LearnAVManagerTest, AnUnregisteredPlayerPlaysNothing)
{
    // Never added to the manager, so no registered player matches it: both are stopped, and the
    // engine gets no call at all.
    FakeAudio stranger("x", &log);
    manager.mutexPlayAudio(&stranger);
    EXPECT_EQ(log, QStringList({"a.stop", "a.time(0)", "b.stop", "b.time(0)"}));
    EXPECT_TRUE(engineCalls().isEmpty());
}

TEST_F(LearnAVManagerTest, StopAllTellsThePanelAndEndsTheMixing)
{
    // No player is playing, so none is stopped, yet the panel is told and the mixing stop is sent
    // regardless. After a has played, the second call stops and rewinds a but leaves b alone.
    manager.stopAllAudioPlay();
    EXPECT_EQ(log, QStringList{"panel.stopAll"});
    EXPECT_EQ(engineCalls(), QStringList{"stopAudioMixing"});
    manager.mutexPlayAudio(a.get());
    log.clear();
    manager.stopAllAudioPlay();
    EXPECT_EQ(log, QStringList({"a.stop", "a.time(0)", "panel.stopAll"}));
}

TEST_F(LearnAVManagerTest, ASecondVideoWindowClosesTheFirst)
{
    manager.addVideoPlayer(std::make_shared<FakeVideo>(&log));
    // The first video finds no earlier one to close, so the delegate hears nothing until the
    // second is added.
    EXPECT_TRUE(log.isEmpty());
    manager.addVideoPlayer(std::make_shared<FakeVideo>(&log));
    EXPECT_EQ(log, QStringList{"window.close"});
}

TEST_F(LearnAVManagerTest, DisposalStopsEveryPlayerAndTheMixing)
{
    manager.addVideoPlayer(std::make_shared<FakeVideo>(&log));
    manager.mutexPlayAudio(a.get());
    log.clear();
    engineCalls();
    manager.disposal();
    // Disposal stops b although it never played, and unlike stopAllAudioPlay() it neither rewinds
    // the players nor tells the panel.
    EXPECT_EQ(log, QStringList({"video.pause", "a.stop", "b.stop"}));
    EXPECT_FALSE(a->isPlaying());
    // The manager drops its entries, but the fixture's own shared pointer keeps a alive for
    // registering again below.
    EXPECT_TRUE(manager.audioPlayers.isEmpty());
    EXPECT_FALSE(manager.videoPlayer);
    EXPECT_TRUE(LearnAudioUtil::audioURL().isEmpty());
    EXPECT_EQ(engineCalls(), QStringList{"stopAudioMixing"});
    // The next class starts the last file anew.
    manager.addAudioPlayer(a);
    manager.mutexPlayAudio(a.get());
    EXPECT_EQ(engineCalls(), QStringList({"stopAudioMixing", "startAudioMixing(file:///a.mp3,false,false,-1)"}));
}

} // namespace
