// The device-test facade against a recording engine: which engine calls each operation makes, in
// what order, who holds the test delegate, and which device the remembered choices select.

#include "modules/learn/util/LearnTestUtil.h"
#include "general/utils/Preferences.h"
#include "general/utils/UserDefaults.h"
#include "modules/learn/vendor/LearnVendorKit.h"
#include "support/FakeClass.h"

#include <QFile>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Records the volumes it is given, so a test with several receivers can tell which of them the
// gateway called. Each test compares the held delegate with the receiver's address.
class Receiver : public QObject, public LearnTestDelegate
{
public:
    QList<int64_t> volumes;
    void onMicrophoneVolume(int64_t volume) override { volumes.append(volume); }
};

// Builds a device record as the engine lists it. The type is the engine's own number: in these
// tests 0 goes with microphones, 1 with speakers and 3 with cameras.
AgoraRtcDeviceInfo info(int type, const QString &id, const QString &name)
{
    AgoraRtcDeviceInfo d;
    d.type = type;
    d.deviceId = id;
    d.deviceName = name;
    return d;
}

// Builds the application's own device record, the form in which a choice is remembered and in
// which a device is handed to the facade.
LearnDevice device(DeviceType type, const QString &id, const QString &name)
{
    LearnDevice d;
    d.deviceType = type;
    d.deviceId = id;
    d.deviceName = name;
    return d;
}

// The tests compare whole lists, so an extra, missing or reordered engine call fails just as a
// wrong argument does.
const QStringList kStartCalls{"monitorDeviceChange(true)", "startRecordingDeviceTest(200)", "enableLocalVideo(true)",
                              "startCaptureDeviceTest(view)"};
// Not a mirror of the start list: playback is stopped although a start never begins it, and local
// video is not switched off again.
const QStringList kStopCalls{"monitorDeviceChange(false)", "stopRecordingDeviceTest", "stopPlaybackDeviceTest",
                             "stopCaptureDeviceTest"};

// The facade keeps its gateway, testing flag, delegate and sound folder in static state, and the
// remembered devices live in the user defaults. Both are put back before and after each test, so
// the order in which tests run does not matter. The engine and gateway used below come from the
// FakeGateway base.
class LearnTestUtilTest : public ::testing::Test, protected testsupport::FakeGateway
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removeAllForTesting();
        LearnTestUtil::setGateway(gateway.get());
        // A flag left true would make the first start of a test only swap the delegate, and the
        // expected engine calls would be missing.
        LearnTestUtil::setIsTesting(false);
        LearnTestUtil::soundResourceFolder = QStringLiteral(":/sounds/");
    }
    void TearDown() override
    {
        // Stopping comes first because it still needs the gateway. The pointer is dropped next,
        // since the gateway belongs to the fixture and goes away with it.
        LearnTestUtil::stopTest();
        LearnTestUtil::setGateway(nullptr);
        LearnTestUtil::soundResourceFolder = QStringLiteral(":/sounds/");
        UserDefaults::standard().removeAllForTesting();
    }
    LearnTestDelegate *heldDelegate() const { return gateway->testDelegate.get(); }
};

TEST_F(LearnTestUtilTest, FirstStartRunsTheTestsLaterStartsOnlySwapTheDelegate)
{
    Receiver first, second;
    LearnTestUtil::startTestWithDelegate(&first);
    // Taking the calls also empties the recording, so the checks for no calls below cover just the
    // start before them.
    EXPECT_EQ(engine.takeCalls(), kStartCalls);
    EXPECT_TRUE(LearnTestUtil::isTesting());
    EXPECT_EQ(heldDelegate(), &first);

    LearnTestUtil::startTestWithDelegate(&second);
    EXPECT_TRUE(engine.takeCalls().isEmpty());
    EXPECT_EQ(heldDelegate(), &second);

    // A null delegate only takes the receiver away. The device tests keep running and the flag
    // stays true until stopTest.
    LearnTestUtil::startTestWithDelegate(nullptr);
    EXPECT_TRUE(engine.takeCalls().isEmpty());
    EXPECT_EQ(heldDelegate(), nullptr);
    EXPECT_TRUE(LearnTestUtil::isTesting());

    // The preview is black until the camera draws into it.
    EXPECT_EQ(LearnTestUtil::cameraView()->palette().color(QPalette::Window), QColor(Qt::black));
    // Qt paints a child widget's Window colour only when this is set; with the palette alone the
    // preview would show its parent's background.
    EXPECT_TRUE(LearnTestUtil::cameraView()->autoFillBackground());
}

TEST_F(LearnTestUtilTest, StopTestStopsEverythingInOrderAndClearsTheDelegate)
{
    // Never started: every test is asked to stop all the same.
    Receiver classroom;
    // The delegate is put in place without a start, so the facade has remembered no earlier one to
    // give back, and the stop leaves null.
    gateway->testDelegate = &classroom;
    LearnTestUtil::stopTest();
    EXPECT_EQ(engine.takeCalls(), kStopCalls);
    EXPECT_EQ(heldDelegate(), nullptr);
    EXPECT_FALSE(LearnTestUtil::isTesting());

    Receiver page;
    LearnTestUtil::startTestWithDelegate(&page);
    // Throws away the start calls so that the next comparison sees the stop alone.
    engine.takeCalls();
    LearnTestUtil::stopTest();
    EXPECT_EQ(engine.takeCalls(), kStopCalls);
    EXPECT_FALSE(LearnTestUtil::isTesting());
    EXPECT_EQ(heldDelegate(), nullptr);

    // After a stop the next start runs the tests again.
    LearnTestUtil::startTestWithDelegate(&page);
    EXPECT_EQ(engine.takeCalls(), kStartCalls);
}

TEST_F(LearnTestUtilTest, TheClassroomGetsItsDelegateBackWhenTheSettingsAndWizardClose)
{
    Receiver classroom, settingsPage, wizardPage;
    gateway->testDelegate = &classroom; // set directly, as the classroom does

    LearnTestUtil::startTestWithDelegate(&settingsPage); // settings page opens
    LearnTestUtil::startTestWithDelegate(&wizardPage);   // its wizard takes over
    LearnTestUtil::stopTest();                           // the wizard is left
    // One stop goes back past both pages. The wizard took over without a stop in between, so its
    // start must not replace the remembered classroom with the settings page.
    EXPECT_EQ(heldDelegate(), &classroom);
    LearnTestUtil::setDefaultConfiguration(); // the page restarts its tests
    LearnTestUtil::startTestWithDelegate(&settingsPage);
    EXPECT_EQ(heldDelegate(), &settingsPage);
    LearnTestUtil::stopTest(); // the settings close
    EXPECT_EQ(heldDelegate(), &classroom);

    // The classroom hears the levels again.
    gateway->rtcEngineReportAudioVolumeIndicationOfSpeakers(&engine, {}, 77);
    // The speaker list is empty, yet the total of 77 still arrives as the microphone volume, and
    // only at the delegate held now.
    EXPECT_EQ(classroom.volumes, QList<int64_t>{77});
    EXPECT_TRUE(settingsPage.volumes.isEmpty());

    // The classroom's own stop clears it.
    LearnTestUtil::stopTest();
    // The classroom was already given back by the previous stop and that memory is used up, so
    // this stop has nothing to restore.
    EXPECT_EQ(heldDelegate(), nullptr);

    // A receiver gone meanwhile is not given back.
    auto *gone = new Receiver;
    // Created on the heap so that it can be deleted while the settings page holds the delegate.
    // The facade has to notice the deletion; a plain remembered pointer would hand a dead object
    // back to the gateway.
    gateway->testDelegate = gone;
    LearnTestUtil::startTestWithDelegate(&settingsPage);
    delete gone;
    LearnTestUtil::stopTest();
    EXPECT_EQ(heldDelegate(), nullptr);
}

// Uses no fixture, because SetUp would install a gateway and this test has to begin without one.
TEST(LearnTestUtilGateway, TheProvidersGatewayIsBuiltWhenFirstNeededAndNoneWithoutOne)
{
    FakeRtcEngine engine;
    FakeSignallingKit kit;
    engine.devices[0] = {info(0, "mic-1", "Desk Mic")};
    // Declared after the engine and the kit, whose addresses it receives, so it is destroyed
    // before them.
    std::unique_ptr<LearnVendorKit> built;
    int asked = 0;
    LearnTestUtil::setGateway(nullptr);
    EXPECT_EQ(LearnTestUtil::gateway(), nullptr);
    // Without a gateway or a provider a listing comes back empty instead of failing.
    EXPECT_TRUE(LearnTestUtil::microphoneDeviceList().isEmpty());

    LearnTestUtil::setGatewayProvider([&] {
        ++asked;
        built = std::make_unique<LearnVendorKit>(&engine, &kit);
        return built.get();
    });
    // Setting the provider does not call it; the listing below is the first thing that needs a
    // gateway.
    EXPECT_EQ(asked, 0);
    const QList<LearnDevice> listed = LearnTestUtil::microphoneDeviceList();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().deviceName, "Desk Mic");
    EXPECT_EQ(LearnTestUtil::gateway(), built.get());
    // The listing and the gateway() call together asked once, so the built gateway is kept and not
    // requested again.
    EXPECT_EQ(asked, 1);
    // The provider refers to local variables and the kept gateway is owned by one of them. Both
    // must be cleared before this function returns, or a later test would reach destroyed objects.
    LearnTestUtil::setGatewayProvider(nullptr);
    LearnTestUtil::setGateway(nullptr);
}

TEST_F(LearnTestUtilTest, DeviceKindsMapToEngineTypes)
{
    struct Case
    {
        DeviceType kind;
        QString call;
    };
    // The camera's engine number is 3, not 2, so a kind cannot be turned into its engine type by
    // counting on from the speaker.
    for (const Case &c :
         {Case{DeviceType::Microphone, "setDevice(0,id-1)"}, Case{DeviceType::Speaker, "setDevice(1,id-1)"},
          Case{DeviceType::Camera, "setDevice(3,id-1)"}}) {
        LearnTestUtil::setDeviceWithDevice(device(c.kind, "id-1", "Name"));
        EXPECT_EQ(engine.takeCalls(), QStringList{c.call});
    }

    const QList<LearnDevice> records = LearnTestUtil::devicesFormatWithDevices(
        {info(0, "a", "Mic"), info(1, "b", "Out"), info(2, "c", "Render"), info(3, "d", "Cam"), info(9, "e", "Odd"),
         info(0, "", "No id"), info(1, "f", "<b>Bold</b>")});
    // Seven entries go in and six come out. Types 2 and 9 have no kind of their own and become
    // microphones, at positions 2 and 4.
    const QList<DeviceType> kinds{DeviceType::Microphone, DeviceType::Speaker,    DeviceType::Microphone,
                                  DeviceType::Camera,     DeviceType::Microphone, DeviceType::Speaker};
    // Stops the test on a mismatch, because the loop and the indexed checks below would otherwise
    // read past the end.
    ASSERT_EQ(records.size(), kinds.size()); // the entry without an id is left out
    for (qsizetype i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].deviceType, kinds[i]) << i;
    EXPECT_EQ(records[3].deviceId, "d");
    EXPECT_EQ(records[3].deviceName, "Cam");
    // Entry "f" moves from position 6 to 5 because the one without an id before it is dropped. Its
    // name is kept character for character, tags included.
    EXPECT_EQ(records[5].deviceName, "<b>Bold</b>");
}

TEST_F(LearnTestUtilTest, ListsAskTheGatewayAfreshAndFillItsLists)
{
    engine.devices[0] = {info(0, "m1", "Mic 1")};
    engine.devices[1] = {info(1, "s1", "Out 1"), info(1, "s2", "Out 2")};
    engine.devices[3] = {};
    EXPECT_EQ(LearnTestUtil::microphoneDeviceList().size(), 1);
    EXPECT_EQ(LearnTestUtil::speakerDeviceList().size(), 2);
    EXPECT_TRUE(LearnTestUtil::cameraDeviceList().isEmpty());
    // One enumeration for each listing, in the order asked, and also for the camera kind that has
    // no devices.
    EXPECT_EQ(engine.takeCalls(), (QStringList{"enumerateDevices(0)", "enumerateDevices(1)", "enumerateDevices(3)"}));
    // Listing the speakers also fills the gateway's own list, so code reading that list sees the
    // same two devices.
    EXPECT_EQ(gateway->playoutDevices.size(), 2);
    engine.devices[0].append(info(0, "m2", "Mic 2"));
    // The added microphone appears at once, which a list kept from the first call would not show.
    EXPECT_EQ(LearnTestUtil::microphoneDeviceList().size(), 2);
}

TEST_F(LearnTestUtilTest, DefaultConfigurationSelectsTheListedDeviceOfTheRememberedName)
{
    struct Case
    {
        const char *name;
        AgoraRtcDeviceInfoList listed;
        std::optional<LearnDevice> remembered;
        QString selected; // the setDevice call for the kind, empty for none
    };
    // Devices are matched by exact name, not by id. "Headset" was remembered as old-2 and is now
    // listed as new-2, so new-2 is chosen although new-1 comes first. With two devices called
    // "Same" the first wins, even though the remembered id is that of the second. "usb mic" does
    // not match "USB Mic", so the first listed device is taken.
    const QList<Case> cases{
        {"listed under another id",
         {info(0, "new-1", "USB Mic"), info(0, "new-2", "Headset")},
         device(DeviceType::Microphone, "old-2", "Headset"),
         "new-2"},
        {"not listed",
         {info(0, "a", "Built-in"), info(0, "b", "USB Mic")},
         device(DeviceType::Microphone, "x", "Gone Mic"),
         "a"},
        {"none remembered", {info(0, "a", "Built-in")}, std::nullopt, "a"},
        {"duplicate names take the first",
         {info(0, "a", "Same"), info(0, "b", "Same")},
         device(DeviceType::Microphone, "b", "Same"),
         "a"},
        {"name differs in case",
         {info(0, "a", "Built-in"), info(0, "b", "usb mic")},
         device(DeviceType::Microphone, "b", "USB Mic"),
         "a"},
        {"empty list", {}, device(DeviceType::Microphone, "a", "USB Mic"), ""},
        {"empty list, none remembered", {}, std::nullopt, ""},
    };
    // Ties an engine type to the preference setter and getter of its kind, so that the seven cases
    // run unchanged for all three kinds, 21 runs in total.
    struct Kind
    {
        int engineType;
        DeviceType kind;
        void (*remember)(const std::optional<LearnDevice> &);
        std::optional<LearnDevice> (*read)();
    };
    const QList<Kind> kinds{
        {0, DeviceType::Microphone, &Preferences::setTestingMicrophoneDevice, &Preferences::testingMicrophoneDevice},
        {1, DeviceType::Speaker, &Preferences::setTestingPlayerDevice, &Preferences::testingPlayerDevice},
        {3, DeviceType::Camera, &Preferences::setTestingCameraDevice, &Preferences::testingCameraDevice},
    };
    for (const Kind &k : kinds) {
        for (const Case &c : cases) {
            // Without this, a device remembered in the previous run would still be stored when a
            // case with none remembered starts.
            UserDefaults::standard().removeAllForTesting();
            engine.devices.clear();
            // The cases are written as microphones, so a copy is given the engine type of the kind
            // under test. The remembered device is copied and changed in the same way, leaving the
            // table intact for the next kind.
            AgoraRtcDeviceInfoList listed = c.listed;
            for (AgoraRtcDeviceInfo &d : listed)
                d.type = k.engineType;
            engine.devices[k.engineType] = listed;
            std::optional<LearnDevice> remembered = c.remembered;
            if (remembered) {
                remembered->deviceType = k.kind;
                k.remember(remembered);
            }
            engine.takeCalls();
            LearnTestUtil::setDefaultConfiguration();
            QStringList expected{"enumerateDevices(0)", "enumerateDevices(1)", "enumerateDevices(3)"};
            // The selection must directly follow the listing of its own kind. For a speaker with
            // "a" selected, the listing is at index 1, so setDevice(1,a) goes in at index 2,
            // before the camera is enumerated. An empty selection expects the three listings
            // alone.
            if (!c.selected.isEmpty())
                expected.insert(expected.indexOf(QStringLiteral("enumerateDevices(%1)").arg(k.engineType)) + 1,
                                QStringLiteral("setDevice(%1,%2)").arg(k.engineType).arg(c.selected));
            EXPECT_EQ(engine.takeCalls(), expected) << c.name << " kind " << k.engineType;
            // The fallback is never written back.
            const auto stored = k.read();
            EXPECT_EQ(stored.has_value(), remembered.has_value()) << c.name;
            if (stored && remembered) {
                // A match does not update the stored id either: in the first case old-2 stays
                // stored although new-2 was selected.
                EXPECT_EQ(stored->deviceId, remembered->deviceId) << c.name;
            }
        }
    }
}

TEST_F(LearnTestUtilTest, SpeakerTestPlaysTheSoundAsARealFileAndNothingWithoutIt)
{
    LearnTestUtil::startSpeakerTest();
    const QStringList calls = engine.takeCalls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_TRUE(calls[0].startsWith("startPlaybackDeviceTest(")) << calls[0].toStdString();
    // The text up to and including the opening bracket is 24 characters long. Taking 25 off the
    // length removes that and the closing bracket, which leaves the bare path.
    const QString path = calls[0].mid(24, calls[0].size() - 25);
    // A path starting with a colon names a Qt resource, which only Qt can open. The engine needs a
    // file on disk.
    EXPECT_FALSE(path.startsWith(':'));
    EXPECT_TRUE(path.endsWith("/platform_audio_test_voice_en.mp3"));
    QFile copy(path), original(":/sounds/platform_audio_test_voice_en.mp3");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());

    // The second start reuses the file.
    LearnTestUtil::startSpeakerTest();
    // The recorded call includes the path, so equal calls mean that the same file was used again.
    EXPECT_EQ(engine.takeCalls(), calls);

    LearnTestUtil::soundResourceFolder = QStringLiteral(":/no-such-folder/");
    LearnTestUtil::startSpeakerTest();
    // With no sound to play the engine is not called at all, rather than being given an empty
    // path.
    EXPECT_TRUE(engine.takeCalls().isEmpty());
    EXPECT_TRUE(LearnTestUtil::soundFilePath("platform_audio_test_voice", "wav").isEmpty());

    LearnTestUtil::soundResourceFolder = QStringLiteral(":/sounds/");
    // The same request failed a moment ago, so a failed lookup must not be remembered once the
    // folder is right again.
    EXPECT_FALSE(LearnTestUtil::soundFilePath("platform_audio_test_voice", "wav").isEmpty());
}

TEST_F(LearnTestUtilTest, SingleTestsLeaveTheTestingFlagAlone)
{
    LearnTestUtil::startMicrophoneTest();
    LearnTestUtil::stopMicrophoneTest();
    LearnTestUtil::startCameraTest();
    LearnTestUtil::stopCameraTest();
    LearnTestUtil::stopSpeakerTest();
    // Starting the camera alone also enables local video first, while stopping it ends just the
    // capture test.
    EXPECT_EQ(engine.takeCalls(),
              (QStringList{"startRecordingDeviceTest(200)", "stopRecordingDeviceTest", "enableLocalVideo(true)",
                           "startCaptureDeviceTest(view)", "stopCaptureDeviceTest", "stopPlaybackDeviceTest"}));
    // The flag belongs to the full start and stop. If a single test set it, the next full start
    // would only swap the delegate and begin nothing.
    EXPECT_FALSE(LearnTestUtil::isTesting());
}

TEST_F(LearnTestUtilTest, ThePreviewViewOutlivesThePagesThatBorrowIt)
{
    QWidget *view = LearnTestUtil::cameraView();
    EXPECT_EQ(LearnTestUtil::cameraView(), view);
    {
        QWidget page;
        view->setParent(&page);
        // A QWidget deletes its children when it is destroyed, so the view has to be released
        // before the page leaves its scope.
        view->setParent(nullptr); // the page gives it back when it goes
    }
    EXPECT_EQ(LearnTestUtil::cameraView(), view);

    // A page that forgot to give it back: the next user gets a live view, never a dangling one.
    QPointer<QWidget> watched = view;
    {
        QWidget page;
        view->setParent(&page);
    }
    // The view was deleted together with the page, so the old pointer must not be used from here
    // on.
    EXPECT_TRUE(watched.isNull());
    // The facade has to notice that its view is gone and build another one instead of returning
    // the old address.
    QWidget *fresh = LearnTestUtil::cameraView();
    ASSERT_NE(fresh, nullptr);
    fresh->resize(10, 10); // usable
}

} // namespace
