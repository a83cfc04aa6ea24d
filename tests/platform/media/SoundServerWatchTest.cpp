// The sound server watch on the program's own server: a stop longer than libpulse's time-out is
// silence from its start to its end, the lists follow a server that restarts, and changes the
// server made while it did not answer the process are listed once it answers again.
#include "platform/media/SoundServerWatch.h"
#include "platform/rtc/AgoraRtcEngineKit.h"

#include "support/RecordingEngineDelegate.h"
#include "support/TcpProxy.h"
#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QElapsedTimer>
#include <QMediaDevices>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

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

// A loopback port free a moment ago.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// The watch reaches the program's server through a relay that can hold what the process sends, while
// pactl changes the server straight: a server that does not answer this process, and tells it of its
// changes all the same. Qt's own connection goes straight to the server, made before the watch's.
class SoundServerWatchBehindARelay : private testsupport::OwnSoundServer, public ::testing::Test
{
protected:
    SoundServerWatchBehindARelay() : OwnSoundServer(soundServer) {}
    void SetUp() override
    {
        PEMVO_ON_OWN_SOUND_SERVER();
        const int port = freePort();
        ASSERT_GT(port, 0);
        ASSERT_TRUE(devices.plug(
            {"module-native-protocol-tcp", QString("port=%1").arg(port), "listen=127.0.0.1", "auth-anonymous=1"}));
        relay.emplace(port);
        QString why;
        ASSERT_TRUE(relay->start(&why)) << why.toStdString();
        QMediaDevices::audioOutputs();
        qputenv("PULSE_SERVER", QString("tcp:127.0.0.1:%1").arg(relay->port()).toUtf8());
        watch = SoundServerWatch::instance();
        ASSERT_TRUE(testsupport::waitUntil([&] { return watch->answers(); }, 15000));
    }
    void TearDown() override
    {
        if (relay)
            relay->releaseRequests();
        engine.reset();
        devices.unplugAll({});
        relay.reset();
    }

    SoundServerWatch *watch = nullptr;
    testsupport::PluggedSoundDevices devices{soundServer};
    std::optional<testsupport::TcpProxy> relay;
    testsupport::RecordingEngineDelegate events;
    std::unique_ptr<AgoraRtcEngineKit> engine;
};

// A speaker plugged in and the chosen one unplugged while the server holds the process's requests
// for longer than libpulse gives a listing twice: libpulse gives the listings up, the server told of
// every change meanwhile and tells of none after. Once it answers again, the lists are the server's
// within a few seconds, and the engine plays no more on the speaker that went.
TEST_F(SoundServerWatchBehindARelay, WhatChangedWhileTheServerDidNotAnswerIsListedOnceItAnswers)
{
    const QString chosen = testsupport::ownDeviceName("pemvo_chosen");
    const QString plugged = testsupport::ownDeviceName("pemvo_plugged");
    const auto speakerListed = [&](const QString &id) { return lists(watch->devices().speakers, id); };
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + chosen}));
    const QString chosenModule = soundServer->pactl({"list", "short", "modules"})
                                     .split('\n')
                                     .filter("sink_name=" + chosen)
                                     .value(0)
                                     .section('\t', 0, 0);
    ASSERT_FALSE(chosenModule.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return speakerListed(chosen); }, testsupport::scaledMs(5000)));
    engine = std::make_unique<AgoraRtcEngineKit>("app", &events);
    ASSERT_EQ(engine->setDevice(AgoraRtcDeviceTypeAudioPlayout, chosen), 0);
    ASSERT_EQ(engine->playableSpeaker().toStdString(), chosen.toStdString());

    relay->holdRequests();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !watch->answers(); }, testsupport::scaledMs(5000)));
    ASSERT_TRUE(devices.plug({"module-null-sink", "sink_name=" + plugged}));
    soundServer->pactl({"unload-module", chosenModule});
    // The first listing waits 30 s; the one the changes during it call for, 30 s more.
    testsupport::waitUntil([] { return false; }, 62000);
    EXPECT_FALSE(watch->answers());
    relay->releaseRequests();

    ASSERT_TRUE(testsupport::waitUntil([&] { return watch->answers(); }, testsupport::scaledMs(5000)));
    QElapsedTimer answered;
    answered.start();
    EXPECT_TRUE(testsupport::waitUntil([&] { return speakerListed(plugged) && !speakerListed(chosen); },
                                       testsupport::scaledMs(5000)))
        << "plugged listed: " << speakerListed(plugged) << ", unplugged listed: " << speakerListed(chosen) << ", "
        << answered.elapsed() << " ms after the server answered";
    EXPECT_EQ(engine->playableSpeaker().toStdString(), "pemvo_speaker");
}

} // namespace
