// The settings sheet: its rows and pages, switching by click and keyboard, closing once, the
// About request opening on the About row, and the presenter's log lines.

#include "SettingTestFixture.h"

#include "app/shell/AppDelegate.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/views/Storyboard.h"
#include "modules/devicetest/DeviceTestViewController.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/setting/AboutViewController.h"
#include "modules/setting/FileManageViewController.h"
#include "modules/setting/SettingItem.h"
#include "modules/setting/SettingTitleCell.h"
#include "modules/setting/SettingViewController.h"

#include <QAbstractButton>
#include <QListWidget>
#include <QPointer>
#include <QTest>

namespace {

class SettingWindowTest : public SettingTestFixture
{
protected:
    // Gives one background/text string per row. A fully transparent background reads "clear",
    // because the colour name alone leaves out the alpha; an unselected row thus gives
    // "clear/#2f3244".
    static QStringList states(SettingViewController &s)
    {
        QStringList out;
        for (int row = 0; row < 3; ++row) {
            SettingTitleCell *cell = s.cellAt(row);
            out.append(QStringLiteral("%1/%2").arg(
                cell->backgroundColor().alpha() == 0 ? "clear" : cell->backgroundColor().name(),
                cell->textColor().name()));
        }
        return out;
    }
    const QString selected = "#f06450/#ffffff";
    const QString normal = "clear/#2f3244";
};

// One sheet is driven through its whole life, each step starting from the row the last one left:
// 0, 1, 1 again, 2, 0, then the close. The log gathers across the steps, so later checks on its
// text see earlier lines as well.
TEST_F(SettingWindowTest, OpensOnTheDeviceTestAndSwitchesPagesByClickAndKeyboard)
{
    LogCapture log;
    auto *settings = SettingViewController::loadFromStoryboard();
    ASSERT_TRUE(settings);
    settings->show();
    EXPECT_EQ(settings->tableView()->count(), 3);
    EXPECT_EQ(settings->cellAt(3), nullptr);
    EXPECT_EQ(states(*settings), (QStringList{selected, normal, normal}));
    // One debug line for each row's cell as it is made.
    const QString made = log.text();
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(made.count(QStringLiteral("] row = %1, selectedRow = 0\n").arg(row)), 1) << made.toStdString();
    // The search is case-sensitive, so the "selectedRow = 0" in each line does not match and three
    // lines count as 3, ruling out a cell made twice.
    EXPECT_EQ(made.count(QStringLiteral("row = ")), 3);
    EXPECT_EQ(made.count(QStringLiteral("[debug] [SettingViewController.cpp:")), 4) << "three rows, one didSet";
    // Held weakly, so that it turns null once the page is deleted, which is checked after the
    // switch.
    QPointer<QWidget> page = settings->currentSubControlelr();
    ASSERT_TRUE(qobject_cast<DeviceTestViewController *>(page));
    EXPECT_TRUE(LearnTestUtil::isTesting());

    // A click on row 1: the device tests stop, a new resource-folder page shows.
    settings->tableView()->setCurrentRow(1);
    // The old page may be deleted through deleteLater; without the flush the checks below could
    // still find it alive.
    flush();
    EXPECT_FALSE(LearnTestUtil::isTesting());
    EXPECT_TRUE(page.isNull());
    EXPECT_TRUE(qobject_cast<FileManageViewController *>(settings->currentSubControlelr()));
    EXPECT_EQ(states(*settings), (QStringList{normal, selected, normal}));
    EXPECT_TRUE(log.text().contains("DeviceTestViewController deinit"));

    // The same row again changes nothing.
    page = settings->currentSubControlelr();
    const int lines = int(log.text().count("selectedRow didSet"));
    // Called directly, because setting the list to the row it already has makes it report no
    // change.
    settings->tableViewSelectionIsChanging(1);
    EXPECT_EQ(settings->currentSubControlelr(), page.data());
    EXPECT_EQ(log.text().count("selectedRow didSet"), lines);

    // The arrow key moves the row and the page with it.
    settings->tableView()->setFocus();
    // Down goes from row 1 to row 2; Home below then jumps from 2 back to 0, which must start the
    // device tests anew.
    QTest::keyClick(settings->tableView(), Qt::Key_Down);
    flush();
    EXPECT_TRUE(qobject_cast<AboutViewController *>(settings->currentSubControlelr()));
    EXPECT_EQ(states(*settings), (QStringList{normal, normal, selected}));
    EXPECT_TRUE(log.text().contains("FileManageViewController deinit"));
    QTest::keyClick(settings->tableView(), Qt::Key_Home);
    flush();
    EXPECT_TRUE(qobject_cast<DeviceTestViewController *>(settings->currentSubControlelr()));
    EXPECT_TRUE(LearnTestUtil::isTesting());

    // One close: one line, one notice, the tests stopped.
    int posts = 0;
    const auto token = NotificationCenter::instance().addObserver(NotificationName::SettingViewControllerDidClose,
                                                                  [&posts](const Notification &) { ++posts; });
    // WA_DeleteOnClose destroys the sheet once it closes, so only this guarded pointer may be read
    // after the flush.
    QPointer<SettingViewController> watched = settings;
    settings->setAttribute(Qt::WA_DeleteOnClose);
    settings->closeButton()->click();
    flush();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(posts, 1);
    // The log covers the whole run, so 1 means that neither the click, the close nor the
    // destruction wrote the line again.
    EXPECT_EQ(log.text().count("退出设置页面"), 1);
    EXPECT_TRUE(log.text().contains("SettingViewController deinit"));
    EXPECT_FALSE(LearnTestUtil::isTesting());
    // The observer writes to the local posts by reference, so it must go before the test returns.
    NotificationCenter::instance().removeObserver(token);
}

TEST_F(SettingWindowTest, TheAboutRequestOpensOnTheAboutRowWithoutStartingTheDevices)
{
    auto *main = new QWidget;
    main->resize(1000, 700);
    main->show();
    // The presenter is given no parent below and falls back on this window, which the parentWidget
    // check confirms.
    AppDelegate::shared().setWindow(main);
    LogCapture log;

    NotificationCenter::instance().post(NotificationName::ShowSettingViewControllerWithAboutTag); // nobody listens here
    QWidget *sheet = SettingPresenter::presentSettingViewController(nullptr, SettingPresenter::kAboutRow, false);
    auto *settings = qobject_cast<SettingViewController *>(sheet);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->parentWidget(), main);
    EXPECT_EQ(settings->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(settings->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(qobject_cast<AboutViewController *>(settings->currentSubControlelr()));
    EXPECT_EQ(states(*settings), (QStringList{normal, normal, selected}));
    // The engine's calls also give away a device page that was opened briefly and replaced, which
    // the current page alone would not show.
    EXPECT_EQ(engine.takeCalls().filter("startRecordingDeviceTest").size(), 0);
    EXPECT_FALSE(log.text().contains("前往设置页面"));
    settings->close();
    flush();

    // From the button: its line, and the device test.
    sheet = SettingPresenter::presentSettingViewController(nullptr, std::nullopt, true);
    settings = qobject_cast<SettingViewController *>(sheet);
    ASSERT_TRUE(settings);
    EXPECT_TRUE(log.text().contains("前往设置页面"));
    EXPECT_TRUE(qobject_cast<DeviceTestViewController *>(settings->currentSubControlelr()));
    settings->close();
    flush();

    // No controller: the error line, nothing shown.
    Storyboard::unregisterFactory("Setting", "setting_controller");
    // With its factory taken out the storyboard cannot supply the sheet, so the presenter returns
    // null.
    EXPECT_EQ(SettingPresenter::presentSettingViewController(nullptr, std::nullopt, true), nullptr);
    EXPECT_TRUE(log.text().contains("Load SettingViewController error!"));
    SettingModule::registerStoryboards();
    // The shared delegate must let go of the window before it is deleted, or it would keep a
    // dangling pointer.
    AppDelegate::shared().setWindow(nullptr);
    delete main;
}

TEST_F(SettingWindowTest, TitlesAndRawValues)
{
    const QStringList raw{"Device Test", "File manage", "About"};
    const QStringList keys{"Setting.DeviceTest", "Setting.FileManage", "Setting.About"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(SettingItems::rawValue(SettingItems::all()[i]), raw[i]);
        EXPECT_NE(SettingItems::title(SettingItems::all()[i]), keys[i]); // a text exists for the key
    }
    SettingViewController settings;
    // The sheet is built without the storyboard here, so the load step is called by hand before
    // closeButton is used.
    settings.viewDidLoad();
    NSHoverButton *close = settings.closeButton();
    // The handlers are called with the button itself, so no pointer has to move: entering sets an
    // image, leaving clears it.
    close->mouseEnterHandle()(close);
    EXPECT_FALSE(close->image().isNull());
    close->mouseExitedHandle()(close);
    EXPECT_TRUE(close->image().isNull());
}

} // namespace
