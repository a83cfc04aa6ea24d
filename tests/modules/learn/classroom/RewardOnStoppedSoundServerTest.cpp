// The reward's sound on a sound server that stops answering: the celebration plays and ends
// without it, never holding the window, and the next one is heard once the server answers.

#include "modules/learn/classroom/LearnAnimationClock.h"
#include "modules/learn/classroom/LearnRewardAnimation.h"
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcEffectPlayer.h"
#include "support/MainThreadGaps.h"
#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

class RewardOnStoppedSoundServer : private testsupport::StoppedOwnSoundServer, public ::testing::Test
{
protected:
    RewardOnStoppedSoundServer() : StoppedOwnSoundServer(soundServer) {}
    QWidget root;
    ManualAnimationClock clock;
    LearnRewardAnimation reward{&root, &clock, [](uint32_t) { return 0u; }};

    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        ASSERT_TRUE(paused);
        root.resize(1024, 690);
    }
    void TearDown() override { soundServer->resume(); }
    // A celebration to its end; the longest the window waited at its start and at its end (the
    // flight between them is drawn on the test's clock).
    qint64 celebrate()
    {
        QElapsedTimer start;
        start.start();
        reward.showEncourageAnimationTo(QRect(10, 10, 160, 90), &root);
        const qint64 startMs = start.elapsed();
        const QPointer<AgoraRtcEffectPlayer> sound = reward.audioPlayer();
        EXPECT_NE(sound, nullptr);
        clock.advance(2.1);
        QElapsedTimer end;
        end.start();
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return sound.isNull();
            },
            5000));
        return std::max(startMs, end.elapsed());
    }
};

} // namespace

TEST_F(RewardOnStoppedSoundServer, PlaysAndEndsWithoutItsSoundAndIsHeardOnceTheServerAnswers)
{
    EXPECT_LT(celebrate(), testsupport::scaledMs(2000));
    EXPECT_LT(celebrate(), testsupport::scaledMs(2000)) << "again";

    ASSERT_TRUE(soundServer->resume());
    ASSERT_TRUE(testsupport::waitUntil([] { return SoundServerWatch::instance()->answers(); }, 15000));
    reward.showEncourageAnimationTo(QRect(10, 10, 160, 90), &root);
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return testsupport::OwnSoundServer::playingClients(soundServer) > 0; }, 15000))
        << soundServer->pactl({"list", "short", "sink-inputs"}).toStdString();
    clock.advance(2.1);
}

TEST_F(RewardOnStoppedSoundServer, StartedLongIntoTheStopItHoldsTheWindowNoLongerThanAtItsStart)
{
    // Past libpulse's 30 s time-out on the stopped server, which ends what waited on it.
    QElapsedTimer stopped;
    stopped.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return stopped.elapsed() >= 35000; }, 40000));
    testsupport::MainThreadGaps gaps;
    EXPECT_LT(celebrate(), testsupport::scaledMs(2000));
    EXPECT_LT(gaps.longestMs(), testsupport::scaledMs(2000)) << gaps.longestWhere().toStdString();
}
