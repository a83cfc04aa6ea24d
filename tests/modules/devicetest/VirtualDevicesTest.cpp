// The pages on the real media engine over a private PulseAudio server with virtual devices
// (scripts/virtual-audio.sh): the meter follows the chosen microphone, the speaker test plays on
// the chosen sink, and devices that come and go reach the lists.

#include "DeviceTestFixture.h"

#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/VolumeView.h"
#include "platform/rtc/AgoraRtcEngineKit.h"
#include "support/LibraryMessages.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(15000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString pactl(const QStringList &arguments)
{
    return run(QStringLiteral("pactl"), arguments);
}

// A device this test plugs in, named for this process, so that its name says whose it is.
QString own(const char *name)
{
    return QString::fromLatin1(name) + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

int rowNamed(QComboBox *combo, const QString &name)
{
    return combo->findText(name);
}

// The virtual sound server of this program's tests: one of its own, in a private folder, stopped
// and removed when the program ends. Never a server other processes use: each device these tests
// plug in or out makes Qt 6.4 print a critical in every process connected to it (see
// deviceMonitorFault below), and one program ending must not stop a server another still uses.
class VirtualSoundServer : public ::testing::Environment
{
public:
    // Its PULSE_SERVER address, the server started on first use; empty, with what the script
    // said in `why`, when there is none.
    QString address(QString *why)
    {
        if (!m_address.isEmpty())
            return m_address;
        if (m_ownFolder.isEmpty()) {
            // Short: the socket's path has a limit.
            QTemporaryDir folder(QStringLiteral("/tmp/pemvo-test-audio-XXXXXX"));
            if (!folder.isValid()) {
                *why = QStringLiteral("no private folder: ") + folder.errorString();
                return {};
            }
            folder.setAutoRemove(false);
            m_ownFolder = folder.path();
        }
        const QString said = virtualAudio(QStringLiteral("start"), m_ownFolder);
        const qsizetype at = said.indexOf(marker);
        if (at < 0) {
            *why = said;
            return {};
        }
        m_address = said.mid(at + marker.size()).section('\'', 0, 0);
        return m_address;
    }

    // After the last test: the process's own server goes, even when its start failed midway.
    void TearDown() override
    {
        if (m_ownFolder.isEmpty())
            return;
        virtualAudio(QStringLiteral("stop"), m_ownFolder);
        QDir(m_ownFolder).removeRecursively();
        m_ownFolder.clear();
        m_address.clear();
    }

private:
    static constexpr QLatin1String marker{"PULSE_SERVER='"};

    // Runs scripts/virtual-audio.sh's `command` in `folder`; returns all it said.
    static QString virtualAudio(const QString &command, const QString &folder)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PEMVO_AUDIO_DIR"), folder);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("bash"), {testsupport::sourcePath("scripts/virtual-audio.sh"), command});
        process.waitForFinished(15000);
        return QString::fromUtf8(process.readAll()).trimmed();
    }

    QString m_ownFolder;
    QString m_address;
};

VirtualSoundServer *const soundServer = [] {
    auto *server = new VirtualSoundServer; // gtest owns it
    ::testing::AddGlobalTestEnvironment(server);
    return server;
}();

class VirtualDevicesTest : public ::testing::Test
{
protected:
    // A sound device that goes makes Qt 6.4 Multimedia free the device of GStreamer's
    // "device-removed" message before the message itself (GstMessageDeviceRemoved, seen in gdb;
    // scripts/tsan.sh's notes say the same): a fault of Qt's own, no frame of ours.
    testsupport::KnownLibraryMessage deviceMonitorFault{
        QStringLiteral("GLib-GObject"), QStringLiteral("g_object_unref: assertion 'G_IS_OBJECT (object)' failed")};
    std::unique_ptr<AgoraRtcEngineKit> engine;
    FakeSignallingKit kit;
    std::unique_ptr<LearnVendorKit> gateway;
    QStringList modules;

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
        ASSERT_TRUE(testsupport::waitUntil([] { return !LearnTestUtil::microphoneDeviceList().isEmpty(); }, 20000));
    }
    void TearDown() override
    {
        LearnTestUtil::stopTest();
        for (auto it = modules.crbegin(); it != modules.crend(); ++it)
            pactl({"unload-module", *it});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LearnTestUtil::setGateway(nullptr);
        gateway.reset();
        engine.reset();
        UserDefaults::standard().removeAllForTesting();
    }
    void load(const QStringList &arguments) { modules.append(pactl(QStringList{"load-module"} + arguments)); }
    // The highest level over a few reports.
    static float levelOver(VolumeView *meter, int ms)
    {
        float peak = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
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
    const QString feed = own("pemvo_silent_feed"), silentMicrophone = own("PemVo-Silent-Microphone");
    load({"module-null-sink", "sink_name=" + feed, "sink_properties=device.description=" + own("PemVo-Silent-Feed")});
    load({"module-remap-source", "master=" + feed + ".monitor", "source_name=" + own("pemvo_silent_mic"),
          "source_properties=device.description=" + silentMicrophone});
    QComboBox *combo = page->microPhoneCombox();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowNamed(combo, silentMicrophone) >= 0; }, 20000));
    EXPECT_TRUE(engine->isRecordingDeviceTestRunning());

    emit combo->activated(rowNamed(combo, silentMicrophone));
    EXPECT_EQ(Preferences::testingMicrophoneDevice()->deviceName, silentMicrophone);
    ASSERT_TRUE(testsupport::waitUntil([page] { return page->volumView()->limatedProgress() < 0.02f; }, 20000));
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
    const QString sink = own("pemvo_speaker_two"), speaker = own("PemVo-Speaker-Two");
    load({"module-null-sink", "sink_name=" + sink, "sink_properties=device.description=" + speaker});
    ASSERT_TRUE(testsupport::waitUntil([&] { return rowNamed(combo, speaker) >= 0; }, 20000));

    emit combo->activated(rowNamed(combo, speaker));
    page->audioButton()->click();
    ASSERT_TRUE(engine->isPlaybackDeviceTestRunning());
    QString sinkIndex;
    for (const QString &line : pactl({"list", "short", "sinks"}).split('\n'))
        if (line.section('\t', 1, 1) == sink)
            sinkIndex = line.section('\t', 0, 0);
    ASSERT_FALSE(sinkIndex.isEmpty());
    const auto playsOnTwo = [&] {
        for (const QString &line : pactl({"list", "short", "sink-inputs"}).split('\n'))
            if (line.section('\t', 1, 1) == sinkIndex)
                return true;
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(playsOnTwo, 20000));
    page->audioButton()->click();
    EXPECT_FALSE(engine->isPlaybackDeviceTestRunning());
    delete page;
}

} // namespace
