// The speaker, microphone and camera pages against a recording engine: which device each selects,
// what it stores, what the teacher's choice and a device change do, and the verdicts.

#include "DeviceTestFixture.h"

#include "general/views/Storyboard.h"
#include "modules/devicetest/CameraViewController.h"
#include "modules/devicetest/DeviceChooser.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/VolumeView.h"

#include <QComboBox>
#include <QPushButton>

namespace {

// Records each verdict together with the engine calls made before it, so a test can check
// afterwards what the page did before it answered. The engine pointer has to be set before a
// click, because deviceTesting reads the calls through it without a null check.
class Verdicts : public QObject, public TestingValueDelegate
{
public:
    FakeRtcEngine *engine = nullptr;
    QList<QPair<SegmentItemType, bool>> answers;
    QStringList callsAtAnswer;
    void deviceTesting(SegmentItemType type, bool usable) override
    {
        answers.append({type, usable});
        // A copy taken at this moment: calls the page makes after the answer do not get into it. A
        // second answer overwrites the first one's snapshot, while answers keeps them both.
        callsAtAnswer = engine->calls;
    }
};

// One row per page, so the same test body runs for the three pages and only the differences are
// spelled out here.
struct PageKind
{
    const char *scene;
    DeviceType kind;
    // Used twice: as the key under which the fake engine lists its devices and as the first
    // argument of the recorded call. For the camera, engine.devices[3] is filled and
    // "setDevice(3,id-2)" expected.
    int engineType;
    bool storesMatched;  // the camera stores the listed record of a match
    bool restartsCamera; // the camera restarts its test for a filled list
};

const PageKind kPages[] = {
    {"player_controller", DeviceType::Speaker, 1, false, false},
    {"micro_phone_controller", DeviceType::Microphone, 0, false, false},
    {"camera_controller", DeviceType::Camera, 3, true, true},
};

// Gives null when the page holds no DeviceChooser, even if it has some other combo box. The combo
// belongs to the page and dies with it.
QComboBox *comboOf(QWidget *page)
{
    return page->findChild<DeviceChooser *>() ? page->findChild<QComboBox *>() : nullptr;
}

// Filters the recorded calls by prefix and keeps their order. A prefix is enough because calls are
// recorded with their arguments: "setDevice" finds "setDevice(1,id-0)" whatever the id.
QStringList only(const QStringList &calls, const QString &prefix)
{
    QStringList kept;
    for (const QString &c : calls)
        if (c.startsWith(prefix))
            kept.append(c);
    return kept;
}

const QStringList kCameraRestart{"stopCaptureDeviceTest", "enableLocalVideo(true)", "startCaptureDeviceTest(view)"};

class DevicePagesTest : public DeviceTestFixture
{};

// Each of the three pages goes through each of the six cases. The remembered device is looked up
// by name in the list the engine gives; without a match the first row is taken and stored.
TEST_F(DevicePagesTest, EachPageSelectsTheRememberedDeviceByNameElseTheFirst)
{
    struct Case
    {
        const char *name;
        QStringList listedNames;
        std::optional<QString> rememberedName;
        int row;           // selected row, -1 for none
        QString appliedId; // empty: nothing applied
        // True where the page fell back to row 0 and has to remember that device from then on.
        bool fallbackStored;
    };
    // Row i gets the id "id-i", so the expected id follows from the row. With the names A, B, B
    // and B remembered, rows 1 and 2 both match and the first wins: row 1, "id-1". An empty list
    // selects nothing and leaves a remembered record as it was.
    const QList<Case> cases{
        {"remembered at row 2", {"A", "B", "C", "D"}, QString("C"), 2, "id-2", false},
        {"none remembered", {"A", "B"}, std::nullopt, 0, "id-0", true},
        {"remembered gone", {"A", "B"}, QString("Z"), 0, "id-0", true},
        {"duplicate names", {"A", "B", "B"}, QString("B"), 1, "id-1", false},
        {"empty list", {}, QString("A"), -1, "", false},
        {"empty list, none remembered", {}, std::nullopt, -1, "", false},
    };
    for (const PageKind &p : kPages) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.scene) + ": " + c.name);
            // The preferences and the engine's lists outlive a page. Without this reset, the
            // device stored by one case would be the remembered one of the next, and "none
            // remembered" would no longer hold.
            UserDefaults::standard().removeAllForTesting();
            engine.devices.clear();
            for (int i = 0; i < c.listedNames.size(); ++i)
                engine.devices[p.engineType].append(
                    deviceInfo(p.engineType, QString("id-%1").arg(i), c.listedNames[i]));
            // The remembered record carries a stale id: only its name counts.
            if (c.rememberedName)
                DeviceChooser::rememberDevice(p.kind, learnDevice(p.kind, "stale-id", *c.rememberedName));
            // Drops what was recorded so far, so the list taken below holds just the calls of the
            // page's construction.
            engine.takeCalls();

            std::unique_ptr<QWidget> page(Storyboard::instantiateController("Device", p.scene));
            ASSERT_TRUE(page);
            const QStringList calls = engine.takeCalls();
            QComboBox *combo = comboOf(page.get());
            ASSERT_TRUE(combo);
            EXPECT_EQ(combo->count(), c.listedNames.size());
            EXPECT_EQ(combo->currentIndex(), c.row);
            const QStringList applied = only(calls, "setDevice");
            if (c.appliedId.isEmpty())
                EXPECT_TRUE(applied.isEmpty()) << applied.join(' ').toStdString();
            else
                EXPECT_EQ(applied, QStringList{QString("setDevice(%1,%2)").arg(p.engineType).arg(c.appliedId)});
            // Three outcomes. After a fallback, or a match on the camera page, the listed record
            // is stored: for "remembered at row 2" the camera replaces "stale-id" with "id-2".
            // After a match on the speaker or microphone page, or with an empty list, the old
            // record stays with "stale-id". With nothing remembered and nothing listed, nothing is
            // stored.
            const auto stored = DeviceChooser::rememberedDevice(p.kind);
            if (c.fallbackStored || (p.storesMatched && !c.appliedId.isEmpty())) {
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->deviceId, c.appliedId);
                EXPECT_EQ(stored->deviceName, c.listedNames[c.row]);
            } else if (c.rememberedName) {
                ASSERT_TRUE(stored);
                EXPECT_EQ(stored->deviceId, "stale-id");
            } else {
                EXPECT_FALSE(stored);
            }
            // The camera restarts its test once for a filled list, never for an empty one.
            const int restarts = int(only(calls, "stopCaptureDeviceTest").size());
            EXPECT_EQ(restarts, p.restartsCamera && !c.listedNames.isEmpty() ? 1 : 0);
        }
    }
}

// Tells a selection made by code from one made by the teacher: the combo's activated signal stands
// for the teacher, a changed current index does not.
TEST_F(DevicePagesTest, TheTeachersChoiceIsStoredOnceWithoutRestartingTheTest)
{
    for (const PageKind &p : kPages) {
        SCOPED_TRACE(p.scene);
        UserDefaults::standard().removeAllForTesting();
        engine.devices.clear();
        engine.devices[p.engineType] = {deviceInfo(p.engineType, "a", "First"),
                                        deviceInfo(p.engineType, "b", "Second")};
        std::unique_ptr<QWidget> page(Storyboard::instantiateController("Device", p.scene));
        QComboBox *combo = comboOf(page.get());
        ASSERT_TRUE(combo);
        // Opening the page already selected and stored "First" as the fallback; those calls are
        // not what is tested here.
        engine.takeCalls();

        // Selecting a row in code is no choice.
        combo->setCurrentIndex(1);
        EXPECT_TRUE(engine.takeCalls().isEmpty());
        // Still "a" from the fallback at opening, although row 1 is now the current one.
        EXPECT_EQ(DeviceChooser::rememberedDevice(p.kind)->deviceId, "a");

        // Qt emits activated for a user's pick but not for setCurrentIndex, so the test emits it
        // itself. Comparing the whole call list also proves that the camera page does not restart
        // its capture here.
        emit combo->activated(1);
        EXPECT_EQ(engine.takeCalls(), QStringList{QString("setDevice(%1,b)").arg(p.engineType)});
        EXPECT_EQ(DeviceChooser::rememberedDevice(p.kind)->deviceName, "Second");

        // Outside the list: nothing.
        emit combo->activated(7);
        emit combo->activated(-1);
        EXPECT_TRUE(engine.takeCalls().isEmpty());
    }
}

// The list grows from one device to two while the page is open, and the selection has to move from
// row 0 to the remembered device in row 1.
TEST_F(DevicePagesTest, ADeviceChangeRefillsTheListAndSelectsAgain)
{
    for (const PageKind &p : kPages) {
        SCOPED_TRACE(p.scene);
        UserDefaults::standard().removeAllForTesting();
        engine.devices.clear();
        engine.devices[p.engineType] = {deviceInfo(p.engineType, "a", "Built-in")};
        std::unique_ptr<QWidget> page(Storyboard::instantiateController("Device", p.scene));
        QComboBox *combo = comboOf(page.get());
        EXPECT_EQ(combo->currentIndex(), 0);
        // The teacher's USB device, chosen on an earlier day, is plugged in again.
        DeviceChooser::rememberDevice(p.kind, learnDevice(p.kind, "old-usb", "USB"));
        engine.takeCalls();

        // The remembered device comes back under a new id.
        engine.devices[p.engineType].append(deviceInfo(p.engineType, "new-usb", "USB"));
        // A cross cast from the widget to the interface that carries the device events. It needs
        // dynamic_cast, as QWidget itself is not related to LearnTestDelegate.
        auto *receiver = dynamic_cast<LearnTestDelegate *>(page.get());
        ASSERT_TRUE(receiver);
        switch (p.kind) {
        case DeviceType::Speaker:
            receiver->speakerDevicesChanged();
            break;
        case DeviceType::Microphone:
            receiver->microphoneDevicesChanged();
            break;
        case DeviceType::Camera:
            receiver->cameraDevicesChanged();
            break;
        }
        const QStringList calls = engine.takeCalls();
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->currentIndex(), 1);
        // The id comes from the new list, not from the remembered record: "new-usb", where the
        // preferences still said "old-usb".
        EXPECT_EQ(only(calls, "setDevice"), QStringList{QString("setDevice(%1,new-usb)").arg(p.engineType)});
        // The recording test keeps running; only the camera restarts its picture.
        EXPECT_TRUE(only(calls, "stopRecordingDeviceTest").isEmpty());
        EXPECT_EQ(only(calls, "stopCaptureDeviceTest").size(), p.restartsCamera ? 1 : 0);
    }
}

// Clicks both verdict buttons on each page and compares the type, the value and the engine calls
// that came before the answer.
TEST_F(DevicePagesTest, VerdictsReachTheDelegateTheSpeakersAfterItsSoundStopped)
{
    for (const PageKind &p : kPages) {
        for (bool usable : {true, false}) {
            SCOPED_TRACE(std::string(p.scene) + (usable ? " usable" : " unusable"));
            std::unique_ptr<QWidget> widget(Storyboard::instantiateController("Device", p.scene));
            auto *page = dynamic_cast<DeviceTestPage *>(widget.get());
            ASSERT_TRUE(page);
            Verdicts verdicts;
            verdicts.engine = &engine;
            page->setDelegate(&verdicts);
            engine.takeCalls();
            (usable ? page->usableButton() : page->unusableButton())->click();
            ASSERT_EQ(verdicts.answers.size(), 1);
            EXPECT_EQ(verdicts.answers[0].first, page->type());
            EXPECT_EQ(verdicts.answers[0].second, usable);
            const bool speaker = p.kind == DeviceType::Speaker;
            // The speaker page stops the playback before it reports, even though no sound was
            // started here. The other two pages report without any engine call first.
            EXPECT_EQ(verdicts.callsAtAnswer, speaker ? QStringList{"stopPlaybackDeviceTest"} : QStringList{});
        }
    }
    // Without a delegate nobody hears, and nothing fails.
    std::unique_ptr<QWidget> widget(Storyboard::instantiateController("Device", "player_controller"));
    {
        // Destroyed at the end of this block, so the click below comes while the page's delegate
        // is already gone. Its engine pointer is null, so a verdict that still reached it would go
        // through a null pointer.
        Verdicts gone;
        static_cast<PlayerViewController *>(widget.get())->setDelegate(&gone);
    }
    static_cast<PlayerViewController *>(widget.get())->usableButton()->click();
}

TEST_F(DevicePagesTest, TheSpeakerToggleStartsAndStopsTheSound)
{
    std::unique_ptr<PlayerViewController> page(PlayerViewController::loadFromStoryboard());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->audioButtonImageName(), "device_player_play");
    EXPECT_EQ(page->audioButtonShadowBlur(), 10);
    engine.takeCalls();
    page->audioButton()->click();
    QStringList calls = engine.takeCalls();
    ASSERT_EQ(calls.size(), 1);
    // Only the start of the call is compared, as its argument depends on where the test sound
    // lies.
    EXPECT_TRUE(calls[0].startsWith("startPlaybackDeviceTest(")) << calls[0].toStdString();
    EXPECT_EQ(page->audioButtonImageName(), "device_player_pause");
    EXPECT_EQ(page->audioButtonShadowBlur(), 4);
    // A device change while it plays reselects without touching the sound.
    page->speakerDevicesChanged();
    EXPECT_TRUE(only(engine.takeCalls(), "stopPlaybackDeviceTest").isEmpty());
    EXPECT_EQ(page->audioButtonImageName(), "device_player_pause");
    page->audioButton()->click();
    EXPECT_EQ(engine.takeCalls(), QStringList{"stopPlaybackDeviceTest"});
    EXPECT_EQ(page->audioButtonImageName(), "device_player_play");
    EXPECT_FALSE(page->playerSource().isEmpty());
}

TEST_F(DevicePagesTest, AMissingTestSoundIsLoggedAsAnErrorAndThePageStillWorks)
{
    // The folder is shared by the whole process. It is put back before the first ASSERT below,
    // because a failing ASSERT leaves the function at once and later tests would then look in the
    // missing folder.
    const QString folder = LearnTestUtil::soundResourceFolder;
    LearnTestUtil::soundResourceFolder = QStringLiteral(":/no-such-folder/");
    std::unique_ptr<PlayerViewController> page;
    QString logged;
    {
        LogCapture log;
        page.reset(PlayerViewController::loadFromStoryboard());
        // Read inside the block, while the capture still exists; the page itself is kept for the
        // checks that follow.
        logged = log.text();
    }
    LearnTestUtil::soundResourceFolder = folder;
    ASSERT_TRUE(page);
    EXPECT_EQ(logged.count(QStringLiteral("[PlayerViewController.cpp:")), 1) << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("] 扬声器设备检测，初始化播放器失败\n")), 1) << logged.toStdString();
    EXPECT_EQ(logged.count(QStringLiteral("[error]")), 1) << logged.toStdString();
    EXPECT_TRUE(page->playerSource().isEmpty());
    // The page never plays that sound itself: the test sound still starts in the engine.
    engine.takeCalls();
    page->audioButton()->click();
    EXPECT_EQ(only(engine.takeCalls(), "startPlaybackDeviceTest").size(), 1);
    page->audioButton()->click();
}

// The raw level is divided by 255. The meter keeps that quotient as it is and limits only what it
// draws: a level of 300 gives a progress of about 1.176 but a drawn value of 1.
TEST_F(DevicePagesTest, MicrophoneLevelsAndItsTestLifetime)
{
    auto *page = MicroPhoneViewController::loadFromStoryboard();
    ASSERT_TRUE(page);
    struct Level
    {
        int64_t volume;
        float progress;
        float drawn;
    };
    for (const Level &l : {Level{0, 0.0f, 0.0f}, Level{128, 128.0f / 255.0f, 128.0f / 255.0f}, Level{255, 1.0f, 1.0f},
                           Level{300, 300.0f / 255.0f, 1.0f}}) {
        page->onMicrophoneVolume(l.volume);
        EXPECT_FLOAT_EQ(page->volumView()->progress(), l.progress) << l.volume;
        EXPECT_FLOAT_EQ(page->volumView()->limatedProgress(), l.drawn) << l.volume;
    }
    EXPECT_NEAR(page->volumView()->progress(), 1.176f, 0.001f);
    // The page stops its recording test once, when it goes.
    engine.takeCalls();
    LogCapture log;
    // Leaving and deleting are two ends of the same page. The exact list below shows that together
    // they stop the recording test once, not twice.
    page->willLeave();
    delete page;
    EXPECT_EQ(engine.takeCalls(), QStringList{"stopRecordingDeviceTest"});
    EXPECT_EQ(log.text().count("MicroPhoneViewController deinit"), 1);
}

TEST_F(DevicePagesTest, TheCameraPageBorrowsThePreviewAndGivesItBack)
{
    engine.devices[3] = {deviceInfo(3, "cam", "Camera")};
    // The preview is one widget shared by the process. Its address is kept to prove that the page
    // moved this very widget and did not create another.
    QWidget *preview = LearnTestUtil::cameraView();
    {
        std::unique_ptr<CameraViewController> page(CameraViewController::loadFromStoryboard());
        EXPECT_EQ(preview->parentWidget(), page->cameraView());
        EXPECT_EQ(preview->geometry(), QRect(0, 0, 280, 210));
    }
    // Deleting the page did not delete the shared view.
    EXPECT_EQ(LearnTestUtil::cameraView(), preview);
    // Without a parent again. A QWidget deletes its children, so the page has to detach the
    // preview before its own widgets are destroyed.
    EXPECT_EQ(preview->parentWidget(), nullptr);
}

} // namespace
