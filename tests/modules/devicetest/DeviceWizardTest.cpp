// The wizard's walk through its steps, its ending from every step, and the settings' compact test
// that opens it and takes the tests back afterwards.

#include "DeviceTestFixture.h"

#include "app/shell/AppDelegate.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/NSHoverButton.h"
#include "modules/devicetest/CameraViewController.h"
#include "modules/devicetest/DeviceConfigurationViewController.h"
#include "modules/devicetest/DeviceReportViewController.h"
#include "modules/devicetest/DeviceTestViewController.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/PlayerViewController.h"
#include "modules/devicetest/RoundedView.h"
#include "modules/devicetest/SegmentItem.h"
#include "modules/devicetest/VolumeView.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Takes the place of an open class's receiver. Only its address matters: the settings test checks
// that the gateway points to it again at the end.
class Receiver : public QObject, public LearnTestDelegate
{};

// Takes the seven characters after the first "color: ", so "color: #666666" gives "#666666". It
// needs a sheet with a colour in that form, and an earlier "background-color: " would be found
// first.
QColor labelColour(QLabel *label)
{
    const QString sheet = label->styleSheet();
    const int at = sheet.indexOf("color: ") + 7;
    return QColor(sheet.mid(at, 7));
}

// Counts the wizard's notification and what the facade looked like when it came.
struct FinishedWatch
{
    int posts = 0;
    // Both flags start as true, so the EXPECT_FALSE checks fail if no notification ever comes.
    bool testingAtPost = true;
    bool delegateAtPost = true;
    QStringList callsAtPost;
    NotificationCenter::Token token = 0;
    FinishedWatch(FakeRtcEngine *engine, LearnVendorKit *gateway)
    {
        // The observer keeps this object's address, so a FinishedWatch has to stay in place while
        // it is registered. The engine and the gateway have to outlive it too.
        token = NotificationCenter::instance().addObserver(NotificationName::DeviceConfigurationFinished,
                                                           [this, engine, gateway](const Notification &) {
                                                               ++posts;
                                                               testingAtPost = LearnTestUtil::isTesting();
                                                               delegateAtPost = gateway->testDelegate.get() != nullptr;
                                                               callsAtPost = engine->calls;
                                                           });
    }
    // Without the removal, the next wizard's notification would call into a destroyed watch.
    ~FinishedWatch() { NotificationCenter::instance().removeObserver(token); }
};

class WizardTest : public DeviceTestFixture
{
protected:
    void SetUp() override
    {
        // First, because the base clears the preferences and sets the gateway on which the wizard
        // relies.
        DeviceTestFixture::SetUp();
        engine.devices[0] = {deviceInfo(0, "m", "Mic")};
        engine.devices[1] = {deviceInfo(1, "s", "Speaker")};
        engine.devices[3] = {deviceInfo(3, "c", "Cam")};
        // The step items are shared by all wizards in the process, so a verdict from one test
        // would still be there in the next.
        for (SegmentItem *item : segmentItems())
            item->usable = false;
    }
    // A wizard in its window, as the shell shows it.
    DeviceConfigurationViewController *openWizard(QPointer<DeviceWindowController> &window)
    {
        // Held in a QPointer because the window deletes itself after closing; the pointer then
        // turns null and the tests can see it.
        window = DeviceWindowController::loadFromStoryboard();
        // Calls QWidget's show on purpose: the window's own show displays nothing when there is no
        // main window, as in these tests.
        window->QWidget::show();
        return qobject_cast<DeviceConfigurationViewController *>(window->contentController());
    }
    // Gives the verdict through the button of the current page and then carries out the deletions
    // this causes. The page that was current is gone afterwards, so callers have to ask the wizard
    // for the new one.
    void answer(DeviceConfigurationViewController *wizard, bool usable)
    {
        auto *page = wizard->currentSubControlelr();
        (usable ? page->usableButton() : page->unusableButton())->click();
        flushDeletes();
    }
};

// Walks once through the steps with a mixed set of verdicts, goes back from the report to test
// again, and ends on the second report.
TEST_F(WizardTest, WalksTheStepsRecordsVerdictsAndFinishes)
{
    LogCapture log;
    FinishedWatch watch(&engine, gateway.get());
    QPointer<DeviceWindowController> window;
    DeviceConfigurationViewController *wizard = openWizard(window);
    ASSERT_TRUE(wizard);
    EXPECT_FALSE(wizard->prepareContainerView()->isHidden());
    EXPECT_TRUE(wizard->testingContainerView()->isHidden());
    EXPECT_FALSE(LearnTestUtil::isTesting());

    wizard->startTestingHandle();
    EXPECT_TRUE(wizard->prepareContainerView()->isHidden());
    EXPECT_FALSE(wizard->testingContainerView()->isHidden());
    EXPECT_TRUE(LearnTestUtil::isTesting());

    struct Step
    {
        const char *page;
        // The marker moves by 150 per step: 0, 150, 300, 450.
        qreal offset;
        bool verdict;
    };
    const Step steps[] = {{"PlayerViewController", 0, true},
                          {"MicroPhoneViewController", 150, false},
                          {"CameraViewController", 300, true},
                          {"DeviceReportViewController", 450, true}};
    // Turns null by itself once the page is deleted. It is also null in the first round, when no
    // page has been replaced yet.
    QPointer<QWidget> previous;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(steps[i].page);
        DeviceTestPage *page = wizard->currentSubControlelr();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->objectName(), steps[i].page);
        EXPECT_EQ(wizard->currentItemViewLeading(), steps[i].offset);
        EXPECT_EQ(wizard->currentItemView()->x(), int(steps[i].offset));
        for (int l = 0; l < 4; ++l)
            EXPECT_EQ(labelColour(wizard->itemLabels()[l]), l == i ? QColor(Qt::white) : QColor(0x666666)) << l;
        EXPECT_TRUE(previous.isNull()); // the page it replaced is gone
        // Device pages hear the device events; the report leaves the tests running for nobody.
        EXPECT_EQ(gateway->testDelegate.get(), dynamic_cast<LearnTestDelegate *>(page));
        EXPECT_TRUE(LearnTestUtil::isTesting());
        if (i == 3) {
            auto *report = qobject_cast<DeviceReportViewController *>(page);
            ASSERT_TRUE(report);
            // Only the three device steps hand in a verdict; the report has none of its own yet.
            EXPECT_EQ(report->results.size(), 3);
            EXPECT_EQ(report->results.value(SegmentItemType::player), true);
            EXPECT_EQ(report->results.value(SegmentItemType::microPhone), false);
            EXPECT_EQ(report->results.value(SegmentItemType::camera), true);
            // Leaves the report open and unanswered, as the code after the loop answers it.
            break;
        }
        previous = page;
        if (i == 1) {
            // A verdict under another step's type still lands on the current step.
            page->setDelegate(nullptr);
            wizard->deviceTesting(SegmentItemType::camera, false);
            flushDeletes();
        } else {
            answer(wizard, steps[i].verdict);
        }
    }
    EXPECT_EQ(segmentItems()[1]->usable, false);

    // Test again: back to the speaker, earlier verdicts kept until answered again.
    answer(wizard, false);
    EXPECT_TRUE(log.text().contains("重新检测设备"));
    EXPECT_EQ(wizard->currentItemViewLeading(), 0);
    EXPECT_EQ(wizard->currentSubControlelr()->objectName(), "PlayerViewController");
    EXPECT_TRUE(segmentItems()[0]->usable);
    EXPECT_EQ(wizard->currentIndex(), 0);

    for (int i = 0; i < 3; ++i)
        answer(wizard, true);
    ASSERT_EQ(wizard->currentSubControlelr()->objectName(), "DeviceReportViewController");
    // From here only the calls of the ending are recorded, so the stops seen by the watch cannot
    // come from an earlier step.
    engine.takeCalls();
    answer(wizard, true); // finish
    const QString text = log.text();
    const qsizetype finished = text.indexOf("结束设备检测");
    ASSERT_GE(finished, 0);
    // Finishing writes its own line first and then goes the same way as closing, which writes the
    // second.
    EXPECT_GT(text.indexOf("退出设备检测"), finished);
    EXPECT_EQ(watch.posts, 1);
    EXPECT_FALSE(watch.testingAtPost);
    EXPECT_FALSE(watch.delegateAtPost);
    // The tests are already stopped when the notification goes out. This order matters to a
    // listener that starts its own tests on it: a later stop would end those again.
    EXPECT_TRUE(watch.callsAtPost.contains("stopCaptureDeviceTest"));
    EXPECT_TRUE(watch.callsAtPost.contains("monitorDeviceChange(false)"));
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(log.text().count("DeviceViewController deinit"), 1);
}

TEST_F(WizardTest, ClosesFromEveryStep)
{
    // -1: the prepare page.
    for (int step = -1; step < 4; ++step) {
        SCOPED_TRACE(step);
        // Each round begins with the tests off, whatever the round before left behind.
        LearnTestUtil::stopTest();
        // All true beforehand, so a close that wrongly recorded a false verdict would show at the
        // end of the round.
        for (SegmentItem *item : segmentItems())
            item->usable = true;
        LogCapture log;
        FinishedWatch watch(&engine, gateway.get());
        QPointer<DeviceWindowController> window;
        DeviceConfigurationViewController *wizard = openWizard(window);
        if (step >= 0) {
            wizard->startTestingHandle();
            // Answers the steps before the wanted one: for step 2 the speaker and the microphone,
            // which leaves the camera page open. For step 3 the report is open.
            for (int i = 0; i < step; ++i)
                answer(wizard, true);
        }
        wizard->closeButton()->click();
        flushDeletes();
        const QString text = log.text();
        EXPECT_EQ(text.count("退出设备检测"), 1);
        // Only the exit line appears. The finish line belongs to the report's own button, not to
        // the close button, even on the last step.
        EXPECT_FALSE(text.contains("结束设备检测"));
        EXPECT_EQ(watch.posts, 1);
        EXPECT_FALSE(watch.testingAtPost);
        EXPECT_TRUE(window.isNull());
        EXPECT_TRUE(text.contains("DeviceViewController deinit"));
        for (SegmentItem *item : segmentItems())
            EXPECT_TRUE(item->usable); // the step answered at closing keeps its former verdict
    }
}

TEST_F(WizardTest, IndexOutsideTheStepsMovesNothingAndCloseShowsItsCross)
{
    DeviceConfigurationViewController wizard;
    wizard.setCurrentIndex(2);
    // The index itself takes the new value, 4 or -1, but no step belongs to it, so the marker
    // stays at step 2: 2 * 150 = 300.
    for (qint64 index : {4, -1}) {
        wizard.setCurrentIndex(index);
        EXPECT_EQ(wizard.currentIndex(), index);
        EXPECT_EQ(wizard.currentItemViewLeading(), 300);
    }
    EXPECT_EQ(DeviceConfigurationViewController::segmentItemAt(4), nullptr);
    EXPECT_EQ(DeviceConfigurationViewController::segmentItemAt(-1), nullptr);
    NSHoverButton *close = wizard.closeButton();
    EXPECT_TRUE(close->image().isNull());
    // The cross is an image that is present only while the pointer is on the button; the handlers
    // stand for entering and leaving.
    close->mouseEnterHandle()(close);
    EXPECT_FALSE(close->image().isNull());
    close->mouseExitedHandle()(close);
    EXPECT_TRUE(close->image().isNull());
    // Outside any sheet: the tests stop and the notice goes, nothing to close.
    FinishedWatch watch(&engine, gateway.get());
    wizard.dismiss();
    EXPECT_EQ(watch.posts, 1);
}

TEST_F(WizardTest, TheWindowIsAFramelessRoundedSheetOnTheMainWindowOnly)
{
    // Clears the main window first, to show that the sheet does not appear without one.
    AppDelegate::shared().setWindow(nullptr);
    std::unique_ptr<DeviceWindowController> alone(DeviceWindowController::loadFromStoryboard());
    ASSERT_TRUE(alone);
    alone->show();
    EXPECT_FALSE(alone->isVisible());

    QWidget main;
    main.setGeometry(100, 100, 1000, 700);
    main.show();
    AppDelegate::shared().setWindow(&main);
    QPointer<DeviceWindowController> window = DeviceWindowController::loadFromStoryboard();
    window->show();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), &main);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    // The mask cuts the corners with a radius of 8: (0, 0) falls outside the arc, while (8, 8),
    // its centre, is inside. The middle of the top edge belongs to the shape, so only the corners
    // are cut.
    const QRegion shape = DeviceWindowController::roundedMask(window->rect(), 8);
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(window->width() - 1, window->height() - 1)));
    EXPECT_TRUE(shape.contains(QPoint(window->width() / 2, 0)));
    EXPECT_TRUE(shape.contains(QPoint(8, 8)));

    // Dragged by its background.
    const QPoint start = window->pos();
    // The global position is taken before the window moves. The move and the release are built
    // from this fixed point, otherwise the distance would change along with the window.
    const QPoint grab = window->mapToGlobal(QPoint(5, 300));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 300), QPointF(grab), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    // Goes from (5, 300) to (35, 320), a distance of (30, 20), which the window has to follow
    // exactly. As in a real move event, no button changes, while the left one counts as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(35, 320), QPointF(grab + QPoint(30, 20)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(35, 320), QPointF(grab + QPoint(30, 20)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(window, &release);
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    window->close();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    // The main window lives on this test's stack, so the shared delegate must let go of it before
    // the test returns.
    AppDelegate::shared().setWindow(nullptr);
}

// Unlike the sheet, which has the main window as its parent and blocks only that, this form has no
// parent and blocks each window of the application.
TEST_F(WizardTest, ShownAsModalTheWindowBlocksTheWholeApplicationUntilItCloses)
{
    QWidget main;
    main.show();
    AppDelegate::shared().setWindow(&main);
    QPointer<DeviceWindowController> window = DeviceWindowController::loadFromStoryboard();
    ASSERT_TRUE(window);
    window->showAsModal();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    // Asks Qt itself which window holds the modal state; after the close it must be none, or the
    // application would stay blocked.
    EXPECT_EQ(QApplication::activeModalWidget(), window.data());
    window->close();
    flushDeletes();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    AppDelegate::shared().setWindow(nullptr);
}

class SettingsDeviceTest : public WizardTest
{};

// The gateway has one receiver at a time. It passes from the class to the settings page, then to
// the wizard's pages, back to the settings page and finally to the class.
TEST_F(SettingsDeviceTest, RunsItsTestsAndTakesThemBackAfterTheWizard)
{
    Receiver classroom;
    gateway->testDelegate = &classroom; // a class is open
    engine.takeCalls();
    QWidget settings;
    settings.resize(700, 500);
    auto *page = new DeviceTestViewController(&settings);
    // Showing the page starts the tests, so the calls are taken only after this.
    settings.show();
    QStringList calls = engine.takeCalls();
    // Only the first four calls are fixed in their order; the device selection comes later and is
    // checked on its own.
    EXPECT_EQ(calls.mid(0, 4), (QStringList{"monitorDeviceChange(true)", "startRecordingDeviceTest(200)",
                                            "enableLocalVideo(true)", "startCaptureDeviceTest(view)"}));
    EXPECT_TRUE(calls.contains("setDevice(0,m)"));
    EXPECT_EQ(gateway->testDelegate.get(), page);
    QWidget *preview = LearnTestUtil::cameraView();
    EXPECT_EQ(preview->parentWidget(), page->cameraView());
    // The settings page shows the shared preview at 240 by 180, the wizard's camera page at 280 by
    // 210. The size therefore has to be set again after the wizard.
    EXPECT_EQ(preview->geometry(), QRect(0, 0, 240, 180));

    // Levels are divided by 255 here as well: 51 / 255 = 0.2.
    for (auto [volume, progress] : {std::pair{51, 0.2f}, {0, 0.0f}, {255, 1.0f}}) {
        page->onMicrophoneVolume(volume);
        EXPECT_FLOAT_EQ(page->microVolumeView()->progress(), progress);
    }

    page->playButton()->click();
    EXPECT_EQ(page->playButtonImageName(), "setting_pause");
    EXPECT_TRUE(engine.takeCalls().last().startsWith("startPlaybackDeviceTest("));

    // The wizard, closed on its microphone step.
    LogCapture log;
    page->testingButton()->click();
    DeviceWindowController *sheet = nullptr;
    // The page opens the wizard itself and hands out no pointer, so the visible sheet is looked up
    // among the application's windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *s = qobject_cast<DeviceWindowController *>(w); s && s->isVisible())
            sheet = s;
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), &settings);
    QPointer<DeviceWindowController> watchSheet = sheet;
    auto *wizard = qobject_cast<DeviceConfigurationViewController *>(sheet->contentController());
    wizard->startTestingHandle();
    EXPECT_EQ(gateway->testDelegate.get(), dynamic_cast<LearnTestDelegate *>(wizard->currentSubControlelr()));
    // Moves on to the microphone step, whose page stops the recording test when it goes. That is
    // the harder case for the settings page, which needs the same test running again.
    answer(wizard, true);
    ASSERT_EQ(wizard->currentSubControlelr()->objectName(), "MicroPhoneViewController");
    engine.takeCalls();
    wizard->closeButton()->click();
    flushDeletes();
    EXPECT_TRUE(watchSheet.isNull());
    calls = engine.takeCalls();
    // The meter runs again: the recording test's last word is a start.
    EXPECT_GT(calls.lastIndexOf("startRecordingDeviceTest(200)"), calls.lastIndexOf("stopRecordingDeviceTest"));
    EXPECT_TRUE(log.text().contains("count: ==== "));
    // The page has taken the receiver back from the wizard, whose own pages are deleted by now.
    EXPECT_EQ(gateway->testDelegate.get(), page);
    EXPECT_TRUE(LearnTestUtil::isTesting());
    EXPECT_EQ(preview->parentWidget(), page->cameraView());
    EXPECT_EQ(preview->geometry(), QRect(0, 0, 240, 180));
    // The sound stopped with the wizard: the button says so.
    EXPECT_EQ(page->playButtonImageName(), "setting_play");
    EXPECT_FALSE(page->playButton()->isChecked());

    // Device changes select the listed record of the remembered name, storing nothing.
    Preferences::setTestingCameraDevice(learnDevice(DeviceType::Camera, "old", "USB Cam"));
    engine.devices[3].append(deviceInfo(3, "new", "USB Cam"));
    engine.takeCalls();
    page->cameraDevicesChanged();
    // The USB camera is matched by name and selected by its listed id, "new". The exact list shows
    // that the capture test is not restarted, unlike on the wizard's camera page.
    EXPECT_EQ(engine.takeCalls(), (QStringList{"enumerateDevices(3)", "setDevice(3,new)"}));
    EXPECT_EQ(Preferences::testingCameraDevice()->deviceId, "old");

    // Leaving the row stops everything and gives the class its receiver back.
    page->viewDidDisappear();
    EXPECT_FALSE(LearnTestUtil::isTesting());
    // The class's receiver was remembered when the page took over and survived the wizard in
    // between.
    EXPECT_EQ(gateway->testDelegate.get(), &classroom);
    // Deleted before its parent, which then no longer owns it, so that the effects of its end can
    // be checked here.
    delete page;
    EXPECT_EQ(preview->parentWidget(), nullptr);
    // No observer is left, so a later wizard's notification cannot reach the deleted page.
    EXPECT_EQ(NotificationCenter::instance().observerCount(NotificationName::DeviceConfigurationFinished), 0);
}

} // namespace
