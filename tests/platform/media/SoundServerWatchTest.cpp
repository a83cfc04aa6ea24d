// The sound server watch on the program's own server: a stop longer than libpulse's time-out is
// silence from its start to its end, and the lists follow a server that restarts.
#include "platform/media/SoundServerWatch.h"

#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>

namespace {

testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

bool lists(const QList<SoundServerWatch::Device> &devices, const QString &id)
{
    return std::any_of(devices.begin(), devices.end(), [&](const SoundServerWatch::Device &d) { return d.id == id; });
}

// The watch is the process's: these run on the program's own server only where they meet the watch
// first (ctest runs each test alone).
class SoundServerWatchTest : private testsupport::OwnSoundServer, public ::testing::Test
{
protected:
    SoundServerWatchTest() : OwnSoundServer(soundServer) {}
    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        ASSERT_TRUE(testsupport::waitUntil([&] { return watch->answers(); }, 15000));
        connect();
    }
    void TearDown() override
    {
        soundServer->resume();
        devices.unplugAll({});
    }
    void connect()
    {
        QObject::connect(watch, &SoundServerWatch::answeringChanged, &context,
                         [this](bool answers) { said.append(answers); });
    }

    SoundServerWatch *const watch = SoundServerWatch::instance();
    QObject context;
    QList<bool> said;
    testsupport::PluggedSoundDevices devices{soundServer};
};

// libpulse gives a request up after 30 s and calls back with no answer: that is no answer.
TEST_F(SoundServerWatchTest, AStopLongerThanLibpulsesTimeOutIsSilenceUntilTheServerAnswers)
{
    ASSERT_TRUE(lists(watch->devices().speakers, "pemvo_speaker"));
    ASSERT_TRUE(soundServer->pause());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !watch->answers(); }, testsupport::scaledMs(5000)));
    QElapsedTimer stopped;
    stopped.start();
    EXPECT_FALSE(testsupport::waitUntil([&] { return watch->answers(); }, 40000))
        << "answered " << stopped.elapsed() << " ms into the stop";
    // What it listed stays while the server only stops answering.
    EXPECT_TRUE(lists(watch->devices().speakers, "pemvo_speaker"));
    ASSERT_TRUE(soundServer->resume());
    EXPECT_TRUE(testsupport::waitUntil([&] { return watch->answers(); }, testsupport::scaledMs(5000)));
    EXPECT_EQ(said, (QList<bool>{false, true}));
}

// The server's devices as it lists them now: a monitor is no microphone, a device that comes or
// goes is listed or not within about a second, also after the server restarted, and one that goes
// and comes back (a loose plug) is told as a change.
TEST_F(SoundServerWatchTest, TheListsFollowTheServerThroughARestart)
{
    const SoundServerWatch::Devices first = watch->devices();
    EXPECT_TRUE(lists(first.microphones, "pemvo_microphone"));
    EXPECT_FALSE(lists(first.microphones, "pemvo_speaker.monitor"));
    EXPECT_EQ(first.defaultSpeaker, "pemvo_speaker");
    EXPECT_EQ(first.defaultMicrophone, "pemvo_microphone");

    const QString headset = testsupport::ownDeviceName("pemvo_headset");
    for (const char *round : {"before a restart", "after a restart"}) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + headset}));
        EXPECT_TRUE(testsupport::waitUntil([&] { return lists(watch->devices().speakers, headset); },
                                           testsupport::scaledMs(3000)));
        ASSERT_TRUE(devices.unplugAll({}));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !lists(watch->devices().speakers, headset); },
                                           testsupport::scaledMs(3000)));
        if (QLatin1String(round) == QLatin1String("before a restart")) {
            ASSERT_TRUE(soundServer->restart());
            // Gone while the server was away, listed again once the new one answers.
            EXPECT_TRUE(testsupport::waitUntil([&] { return lists(watch->devices().speakers, "pemvo_speaker"); },
                                               testsupport::scaledMs(5000)));
            EXPECT_TRUE(watch->answers());
        }
    }

    // A default source that is a speaker's monitor is no microphone to fall back on.
    soundServer->pactl({"set-default-source", "pemvo_speaker.monitor"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return watch->devices().defaultMicrophone.isEmpty(); },
                                       testsupport::scaledMs(3000)));
    soundServer->pactl({"set-default-source", "pemvo_microphone"});
    EXPECT_TRUE(testsupport::waitUntil([&] { return watch->devices().defaultMicrophone == "pemvo_microphone"; },
                                       testsupport::scaledMs(3000)));

    // Gone and back within 150 ms: the same name, told all the same.
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + headset}));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return lists(watch->devices().speakers, headset); }, testsupport::scaledMs(3000)));
    const auto indexOf = [&] {
        for (const SoundServerWatch::Device &d : watch->devices().speakers)
            if (d.id == headset)
                return qint64(d.index);
        return qint64(-1);
    };
    const qint64 before = indexOf();
    ASSERT_TRUE(devices.unplugAll({}));
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + headset}));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return indexOf() >= 0 && indexOf() != before; }, testsupport::scaledMs(3000)));
}

} // namespace
