// pemvo-device-screens OUTDIR: PNGs of the device-test wizard (prepare page, each step, the
// report), the settings' three rows, the newer-version alert and the clear confirmation, drawn
// with the real media engine. scripts/device-screens.sh runs it under Xvfb with virtual devices.

#include "app/shell/AppDelegate.h"
#include "general/utils/Preferences.h"
#include "general/utils/ProcessTeardown.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "models/AppVersion.h"
#include "modules/devicetest/DeviceConfigurationViewController.h"
#include "modules/devicetest/DeviceTestModule.h"
#include "modules/devicetest/DeviceTestPage.h"
#include "modules/devicetest/DeviceTestViewController.h"
#include "modules/devicetest/DeviceWindowController.h"
#include "modules/devicetest/MicroPhoneViewController.h"
#include "modules/devicetest/VolumeView.h"
#include "modules/login/LoginModule.h"
#include "modules/login/controllers/SettingPresenter.h"
#include "modules/master/MasterModule.h"
#include "modules/setting/FileManageViewController.h"
#include "modules/setting/SettingModule.h"
#include "modules/setting/SettingViewController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Set once in main(), before the first shot, and read by save() and screen() for each file path.
// It is the first argument, or the current directory without one. The temporary resource root for
// the clear confirmation is made under it too.
QString outDir;

// Stands in for app.exec(), which this tool doesn't call: paints, timers and queued signals are
// handled only while pump() or waitFor() runs. A pass may take about 20 ms, so pump(150) can
// return a little late, and pump(0) handles nothing.
void pump(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Handles events until done() holds or the time is up. done() is tested before the first pass, so
// a condition that already holds costs no wait, and once more at the end, so one that turns true
// in the last pass still counts. It runs many times and should be cheap.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The window on a grey backdrop, as it looks over the main window.
void save(QWidget *window, const QString &name)
{
    pump(150);
    const QPixmap shot = window->grab();
    // Leaves 40 pixels on each side: a 400x300 shot gives a 480x380 canvas with the shot at (40,
    // 40).
    QImage canvas(shot.size() + QSize(80, 80), QImage::Format_ARGB32);
    canvas.fill(QColor(0x8a8d99));
    QPainter painter(&canvas);
    painter.drawPixmap(40, 40, shot);
    painter.end();
    const QString path = outDir + "/" + name + ".png";
    canvas.save(path);
    std::printf("%s\n", qPrintable(path));
}

// The whole screen, the way the window system shows it (masks and stacking included).
void screen(const QString &name)
{
    pump(150);
    const QString path = outDir + "/" + name + ".png";
    // The rectangle fits the main window that main() puts at (120, 60) with 1100x700. It runs from
    // (80, 30) to (1260, 790), which leaves 40 pixels left and right and 30 above and below.
    // Moving or resizing that window means changing these numbers too.
    QGuiApplication::primaryScreen()->grabWindow(0, 80, 30, 1180, 760).save(path);
    std::printf("%s\n", qPrintable(path));
}

// Answers the step on show by clicking its button, so the wizard moves on as it would for a user.
// The page is looked up on each call because the current one changes between answers. The wizard
// must be on a step with the two buttons.
void answer(DeviceConfigurationViewController *wizard, bool usable)
{
    DeviceTestPage *page = wizard->currentSubControlelr();
    (usable ? page->usableButton() : page->unusableButton())->click();
    pump(100);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Process-wide objects go before the application object (see ProcessTeardown.h).
    ProcessTeardown::Scope teardown;
    // Qt derives its default settings and data locations from these two names, so they are set
    // before anything below reads or writes preferences.
    QApplication::setOrganizationName(QStringLiteral("PemVoScreens"));
    QApplication::setApplicationName(QStringLiteral("PemVoDeviceScreens"));
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(outDir);
    LoginModule::registerStoryboards();
    DeviceTestModule::registerStoryboards();
    SettingModule::registerStoryboards();
    MasterModule::registerStoryboards();

    // The wizard in its window.
    auto *window = DeviceWindowController::loadFromStoryboard();
    // The qualified call runs QWidget's own show(), whatever the window class declares under that
    // name.
    window->QWidget::show();
    auto *wizard = qobject_cast<DeviceConfigurationViewController *>(window->contentController());
    save(window, "device-prepare");
    wizard->startTestingHandle();
    save(window, "device-speaker");
    answer(wizard, true);
    auto *mic = qobject_cast<MicroPhoneViewController *>(wizard->currentSubControlelr());
    // Waits up to 6 seconds for the level to pass 0.3, so that the meter is visibly filled in the
    // shot. A timeout only prints a note and the run goes on. If the current page is not the
    // microphone page, both the wait and the note are skipped.
    if (mic && !waitFor([mic] { return mic->volumView()->limatedProgress() > 0.3f; }, 6000))
        std::fprintf(stderr, "no microphone level (no sound server?)\n");
    save(window, "device-microphone");
    answer(wizard, true);
    // Gives the camera time to deliver a picture: with the 100 ms in answer() and the 150 ms in
    // save() it has about a second.
    pump(800);
    save(window, "device-camera");
    // The one negative answer, so the report shows both kinds of result.
    answer(wizard, false);
    save(window, "device-report");
    wizard->closeHandle();
    pump(200);

    // The settings, row by row.
    auto *settings = SettingViewController::loadFromStoryboard();
    settings->show();
    auto *devicePage = qobject_cast<DeviceTestViewController *>(settings->currentSubControlelr());
    if (devicePage)
        waitFor([devicePage] { return devicePage->microVolumeView()->limatedProgress() > 0.3f; }, 6000);
    save(settings, "settings-device-test");
    settings->tableView()->setCurrentRow(1);
    save(settings, "settings-resource-folder");
    settings->tableView()->setCurrentRow(2);
    save(settings, "settings-about");

    AppVersion version;
    version.lastVersion = QStringLiteral("9.9.0");
    // The last entry holds markup on purpose: the shot shows whether the alert prints the tags as
    // plain text.
    version.updateLog = QStringLiteral("• Faster start\n• Clearer sound in class\n• <b>Tags</b> show as typed");
    version.downLoadMainUrl = QStringLiteral("https://example.com/pemvo.deb");
    AlertView *alert = SettingPresenter::showNewerVersionAlert(version, QStringLiteral("下载最新版本"));
    pump(200);
    save(alert->window(), "alert-newer-version");
    alert->dismiss();
    pump(100);

    // The clear confirmation over a root with one downloaded folder.
    const QString root = outDir + "/resource-root";
    // Clears what an earlier run may have left, so the root holds exactly one folder.
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/1024");
    QFile marker(root + "/1024/.pemvo-downloaded");
    marker.open(QIODevice::WriteOnly);
    marker.close();
    Preferences::setResourcePath(root);
    // The list still stands on row 2 from the shot before, so this is a real change of row, made
    // after the new path is stored.
    settings->tableView()->setCurrentRow(1);
    pump(100);
    if (auto *page = qobject_cast<FileManageViewController *>(settings->currentSubControlelr()))
        page->clearButton()->click();
    pump(200);
    // This loop is reached only if click() returns while the confirmation is still open; a dialog
    // run with exec() would hold the program there. The dialog is found by being a visible
    // top-level QDialog or subclass, and the first match is saved.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("QDialog")) {
            save(w, "alert-clear-confirmation");
            break;
        }
    }
    QDir(root).removeRecursively();
    settings->close();
    pump(100);

    // On the main window, as the teacher meets them: the device test after the first sign-in,
    // then the settings from the timetable's button.
    Preferences::setShouldTestingDevice(true);
    QWidget *master = Storyboard::instantiateInitialController(QStringLiteral("Master"));
    AppDelegate::shared().setWindow(master);
    master->resize(1100, 700);
    master->move(120, 60);
    master->show();
    pump(800);
    screen("main-device-test-sheet");
    // The sheet is a top-level window of its own, so it is searched for there and closed through
    // its wizard before the settings are opened.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *sheet = qobject_cast<DeviceWindowController *>(w); sheet && sheet->isVisible())
            if (auto *wizard = qobject_cast<DeviceConfigurationViewController *>(sheet->contentController()))
                wizard->closeHandle();
    pump(300);
    if (auto *button = master->findChild<QAbstractButton *>(QStringLiteral("settingButton")))
        button->click();
    pump(300);
    // Null if the settings did not open on the device test page; the screen is then saved without
    // waiting for a level.
    if (auto *page = master->findChild<DeviceTestViewController *>())
        waitFor([page] { return page->microVolumeView()->limatedProgress() > 0.3f; }, 6000);
    screen("main-settings-sheet");
    return 0;
}
