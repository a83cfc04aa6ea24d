// The pages on the real media engine over a private PulseAudio server with virtual devices
// (testsupport::VirtualSoundServer): the meter follows the chosen microphone, the speaker test plays on
// the chosen sink, and devices that come and go reach the lists.

#include "DeviceTestFixture.h"

#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/VolumeView.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/TestSupport.h"
#include "support/VirtualSoundServer.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>

namespace {

using testsupport::ownDeviceName;

// Gives -1 while no row carries the name. The match is on the exact whole text, so a device whose
// name only contains this one does not count.
int rowNamed(QComboBox *combo, const QString &name)
{
    return combo->findText(name);
}

// One server serves both tests, so a device left plugged in by one would show up in the other's
// lists. TearDown therefore unplugs what a test added.
testsupport::VirtualSoundServer *const soundServer = testsupport::VirtualSoundServer::forThisProgram();

// SetUp builds the chain that the pages use: the engine, the gateway over it, and LearnTestUtil
// pointed at the gateway. TearDown takes it apart from the other end. The tests then act through a
// page's combo box and buttons and check the result on the meter, the engine or the server.
class VirtualDevicesTest : public ::testing::Test
{
protected:
    std::unique_ptr<AgoraRtcEngineKit> engine;
    FakeSignallingKit kit;
    std::unique_ptr<LearnVendorKit> gateway;
    testsupport::PluggedSoundDevices devices{soundServer};
    QStringList pluggedNames; // as the device lists show them

    void SetUp() override
    {
        // This process talks only to the virtual server, before QtMultimedia first connects.
        QString why;
        const QString server = soundServer->address(&why);
        ASSERT_FALSE(server.isEmpty()) << "no virtual sound server: " << why.toStdString();
        qputenv("PULSE_SERVER", server.toUtf8());
        UserDefaults::standard().removeAllForTesting();
        DeviceTestModule::registerStoryboards();
        engine = std::make_unique<AgoraRtcEngineKit>(QStringLiteral("test"), nullptr);
        gateway = std::make_unique<LearnVendorKit>(engine.get(), &kit);
        LearnTestUtil::setGateway(gateway.get());
        LearnTestUtil::setIsTesting(false);
        // The device list can still be empty just after the engine is created, so no test body
        // starts before a microphone is listed.
        ASSERT_TRUE(testsupport::waitUntil([] { return !LearnTestUtil::microphoneDeviceList().isEmpty(); }, 20000));
    }
    void TearDown() override
    {
        LearnTestUtil::stopTest();
        // Waits until neither list shows a plugged name. A failure here is only noted, so the rest
        // of the teardown still runs.
        EXPECT_TRUE(devices.unplugAll([this] {
            const QStringList listed =
                names(LearnTestUtil::microphoneDeviceList() + LearnTestUtil::speakerDeviceList());
            return std::none_of(pluggedNames.begin(), pluggedNames.end(),
                                [&](const QString &name) { return listed.contains(name); });
        }));
        // Objects queued with deleteLater go now, while the gateway and engine they may use still
        // exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The shared pointer is cleared before its target is destroyed, and the gateway goes
        // before the engine, whose raw pointer it was given.
        LearnTestUtil::setGateway(nullptr);
        gateway.reset();
        engine.reset();
        UserDefaults::standard().removeAllForTesting();
    }
    // Plugs in a device named `name` in the lists.
    void plug(const QStringList &arguments, const QString &name)
    {
        // A failed assertion returns only from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(devices.plug(arguments)) << arguments.join(' ').toStdString();
        // An empty name plugs the device in without making TearDown wait for it to leave the
        // lists.
        if (!name.isEmpty())
            pluggedNames.append(name);
    }
    static QStringList names(const QList<LearnDevice> &list)
    {
        QStringList result;
        for (const LearnDevice &device : list)
            result.append(device.deviceName);
        return result;
    }
    // The highest level over a few reports.
    static float levelOver(VolumeView *meter, int ms)
    {
        float peak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // The meter changes only as events are handled, so the loop must keep running them.
            // Readings of 0.01, 0.05 and 0 give 0.05: one short peak is enough to fail a check for
            // silence.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            peak = std::max(peak, meter->limatedProgress());
        }
        return peak;
    }
};

TEST_F(VirtualDevicesTest, TheMeterFollowsTheChosenMicrophoneWithoutARestart)
{
    auto *page = MicroPhoneViewController::loadFromStoryboard();
    ASSERT_TRUE(page);
    LearnTestUtil::startTestWithDelegate(page);
    page->resize(600, 400);
    // The tone arrives after the source settles (about 1.2 s).
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->volumView()->limatedProgress() > 0.2f; }, 20000));
    const QImage image = page->volumView()->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(0xff8278)); // the first bar is lit

    // A silent microphone plugged in meanwhile joins the list.
    const QString feed = ownDeviceName("pemvo_silent_feed"),
                  silentMicrophone = ownDeviceName("PemVo-Silent-Microphone");
    const QString feedName = ownDeviceName("PemVo-Silent-Feed");
    ASSERT_NO_FATAL_FAILURE(
        plug({"module-null-sink", "sink_name=" + feed, "sink_properties=device.description=" + feedName}, feedName));
    // The microphone is a remapped monitor of the null sink above, which nothing plays into, so it
    // stays silent. The sink must be loaded first because the master names its monitor.
    ASSERT_NO_FATAL_FAILURE(
        plug({"module-remap-source", "master=" + feed + ".monitor", "source_name=" + ownDeviceName("pemvo_silent_mic"),
              "source_properties=device.description=" + silentMicrophone},
             silentMicrophone));
    QComboBox *combo = page->microPhoneCombox();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowNamed(combo, silentMicrophone) >= 0; }, 20000));
    EXPECT_TRUE(engine->isRecordingDeviceTestRunning());

    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so the test emits
    // it itself. The row is looked up at each use because rows can shift as devices come and go.
    emit combo->activated(rowNamed(combo, silentMicrophone));
    EXPECT_EQ(Preferences::testingMicrophoneDevice()->deviceName, silentMicrophone);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->volumView()->limatedProgress() < 0.02f; }, 20000));
    // One low reading could be a gap in the tone, so the level must stay down for a whole second.
    EXPECT_LT(levelOver(page->volumView(), 1000), 0.02f);

    emit combo->activated(rowNamed(combo, "PemVo-Microphone"));
    EXPECT_TRUE(testsupport::waitUntil([page] { return page->volumView()->limatedProgress() > 0.2f; }, 20000));
    EXPECT_TRUE(engine->isRecordingDeviceTestRunning());
    delete page;
}

TEST_F(VirtualDevicesTest, TheSpeakerTestPlaysOnTheChosenSinkAndNewSinksJoinTheList)
{
    auto *page = PlayerViewController::loadFromStoryboard();
    ASSERT_TRUE(page);
    LearnTestUtil::startTestWithDelegate(page);
    QComboBox *combo = page->audioCombox();
    // The first is the server's name for the sink, matched in pactl's output; the second is the
    // description, matched in the combo box.
    const QString sink = ownDeviceName("pemvo_speaker_two"), speaker = ownDeviceName("PemVo-Speaker-Two");
    ASSERT_NO_FATAL_FAILURE(
        plug({"module-null-sink", "sink_name=" + sink, "sink_properties=device.description=" + speaker}, speaker));
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowNamed(combo, speaker) >= 0; }, 20000));

    emit combo->activated(rowNamed(combo, speaker));
    page->audioButton()->click();
    ASSERT_TRUE(engine->isPlaybackDeviceTestRunning());
    QString sinkIndex;
    // Sink inputs refer to their sink by index, so the name is resolved first. A sink line
    // starting "3", tab, name gives "3"; an input line "7", tab, "3" is then a stream on that
    // sink.
    for (const QString &line : soundServer->pactl({"list", "short", "sinks"}).split('\n'))
        if (line.section('\t', 1, 1) == sink)
            sinkIndex = line.section('\t', 0, 0);
    // An empty index would equal the missing second field of a blank output line, and playsOnTwo
    // would report a stream that is not there.
    ASSERT_FALSE(sinkIndex.isEmpty());
    const auto playsOnTwo = [&] {
        for (const QString &line : soundServer->pactl({"list", "short", "sink-inputs"}).split('\n'))
            if (line.section('\t', 1, 1) == sinkIndex)
                return true;
        return false;
    };
    // The stream can reach the server some time after the click, so the server is asked
    // repeatedly.
    EXPECT_TRUE(testsupport::waitUntil(playsOnTwo, 20000));
    // The same button stops the test on a second click.
    page->audioButton()->click();
    EXPECT_FALSE(engine->isPlaybackDeviceTestRunning());
    delete page;
}

} // namespace
