/*
 * Follows the shell's windows and menu through sign-in, sign-out and quit, and checks the device
 * test, the update alert and the start-up steps. The tests act through the menu, AppDelegate and
 * the controllers, then read the current window, the top-level widgets, the log and the requests
 * the sample service recorded. Objects given up with deleteLater go only when their DeferredDelete
 * events are delivered, so tests that watch lifetimes hold QPointers and send those events by
 * hand. A helper fires pending one-shot timers, so that long delays need no waiting.
 */
#include "ShellTestFixture.h"

#include "general/http/LoginHttpService.h"
#include "general/http/VersionHttpService.h"
#include "general/utils/Preferences.h"
#include "general/utils/logger/Logger.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/login/controllers/SplitViewController.h"
#include "modules/login/manager/LogoutManager.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

namespace {

// Lets time pass for every pending one-shot timer (QTimer::singleShot with a delay): each fires now.
void fireSingleShotTimers()
{
    // Relies on Qt making its internal one-shot timer objects children of the thread's event
    // dispatcher. If Qt kept them elsewhere the list would stay empty, so a caller needs a timer
    // of its own to prove that this worked.
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    // Firing one timer can delete another, so the list holds QPointers and the loop skips those
    // that have become null.
    QList<QPointer<QObject>> timers;
    for (QObject *child : dispatcher->children()) {
        // The class is private to Qt and cannot be cast to, hence the comparison by name.
        if (qstrcmp(child->metaObject()->className(), "QSingleShotTimer") == 0)
            timers.append(child);
    }
    for (const QPointer<QObject> &timer : timers) {
        if (!timer)
            continue;
        // The event must carry the id the timer is registered under; an object without a
        // registration has nothing left to fire.
        const auto registered = dispatcher->registeredTimers(timer);
        if (registered.isEmpty())
            continue;
        // sendEvent delivers at once, so the timer's slot has run before the next one is looked
        // at.
        QTimerEvent event(registered.first().timerId);
        QCoreApplication::sendEvent(timer, &event);
    }
}

// Whether the two items are enabled, in one value, so that a single comparison checks both.
struct MenuState
{
    bool about;
    bool logout;
    bool operator==(const MenuState &) const = default;
};

MenuState stateOf(const MainMenu &menu)
{
    return {menu.aboutPemvoItem()->isEnabled(), menu.logoutItem()->isEnabled()};
}

} // namespace

TEST_F(ShellTest, MenuFollowsLoginMainWindowClassroomAndSignOut)
{
    AppDelegate::shared().showLogin();
    // Nobody is signed in yet, so both items are off.
    EXPECT_EQ(stateOf(*menu), (MenuState{false, false}));

    auto *login = qobject_cast<LoginWindow *>(AppDelegate::shared().window())->contentViewController();
    login->emailTextField()->setText("teacher@example.com");
    login->passwordTextField()->setText("pemvo-sample");
    login->loginHandle();
    ASSERT_TRUE(testsupport::waitUntil(
        [] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); }, 10000));
    EXPECT_EQ(stateOf(*menu), (MenuState{true, true}));

    // In the classroom both items are off although the teacher is signed in. masterAppearance must
    // follow, because triggering a disabled logout item would do nothing.
    menu->classAppearance();
    EXPECT_EQ(stateOf(*menu), (MenuState{false, false}));
    menu->masterAppearance();

    // Taken before the sign-out, which replaces the current window.
    QPointer<QWidget> master = AppDelegate::shared().window();
    menu->logoutItem()->trigger();
    EXPECT_EQ(stateOf(*menu), (MenuState{false, false}));
    EXPECT_FALSE(UserProfile::shared().id().has_value());
    EXPECT_TRUE(qobject_cast<LoginWindow *>(AppDelegate::shared().window()));
    // Sign-out closes the main window rather than leaving it hidden, and sends no sign-in.
    ASSERT_FALSE(master.isNull());
    // At this point the window is hidden but still exists; sending the deferred deletions is what
    // removes it.
    EXPECT_FALSE(master->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(master.isNull());
    EXPECT_TRUE(testsupport::waitUntil(
        [this] {
            // Sign-in reports to the same path, so all the events are searched instead of only the
            // first.
            for (const RecordedRequest &r : requestsTo("/Public/kv"))
                if (r.param("json_str").contains("user/logout"))
                    return true;
            return false;
        },
        10000));
    // Still just the one request from the start of the test: the login window shown after sign-out
    // sent none.
    EXPECT_EQ(requestsTo("/PcTeacher/login").size(), 1);
}

TEST_F(ShellTest, SignInHidesTheLoginWindowAndKeepsIt)
{
    AppDelegate::shared().showLogin();
    // A QPointer, because the question is whether the hidden window still exists, and a plain
    // pointer could not tell.
    const QPointer<QWidget> loginWindow = AppDelegate::shared().window();
    ASSERT_TRUE(qobject_cast<LoginWindow *>(loginWindow.data()));
    ASSERT_NE(signInThroughTheLoginWindow(), nullptr);
    ASSERT_FALSE(loginWindow.isNull());
    EXPECT_FALSE(loginWindow->isVisible());

    // However long the main window stays up.
    bool timeHasPassed = false;
    // The probe's timer is due in an hour, so it can go off here only if the helper reaches
    // pending timers. Without it, a helper that found none would let the test pass for nothing.
    QObject probe;
    QTimer::singleShot(std::chrono::hours(1), &probe, [&timeHasPassed] { timeHasPassed = true; });
    fireSingleShotTimers();
    ASSERT_TRUE(timeHasPassed);
    // If one of the fired timers had called deleteLater on the login window, the deletion would
    // take place here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(loginWindow.isNull());
    EXPECT_FALSE(loginWindow->isVisible());

    // Sign-out shows a login window of its own; the hidden one stays hidden, and goes with the
    // main window.
    const QPointer<QWidget> master = AppDelegate::shared().window();
    // Sign-out makes a new login window and puts it on screen. The old one must survive the menu's
    // turn and go, together with the main window, when the deferred deletions are sent.
    menu->logoutItem()->trigger();
    auto *next = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, loginWindow.data());
    EXPECT_TRUE(next->isVisible());
    ASSERT_FALSE(loginWindow.isNull());
    EXPECT_FALSE(loginWindow->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(master.isNull());
    EXPECT_TRUE(loginWindow.isNull());
    EXPECT_TRUE(next->isVisible());
}

TEST_F(ShellTest, SignInAndSignOutRoundsKeepOneHiddenLoginWindowAndQuitFreesEveryLoginWindow)
{
    struct Case
    {
        const char *label;
        bool signedInAtQuit; // else the last sign-out's login window is on screen at quit
    };
    const Case cases[] = {{"quit from the main window", true}, {"quit from the login window", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each login window with its form, whose destructor and services must run by the end.
        QList<QPointer<QObject>> made;
        // Records the current login window, its form and its service, in that order, which the
        // index arithmetic at the end depends on. A window seen both after a sign-out and at the
        // start of the next round is added once. Entries of deleted windows are null, so a new
        // window at an old address still counts as new.
        const auto remember = [&made] {
            auto *window = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
            if (window && !made.contains(window)) {
                made.append(window);
                made.append(window->contentViewController());
                made.append(window->contentViewController()->loginHttpService());
            }
        };
        // Counts login windows that exist without being on screen, the kind that would pile up if
        // a round left its window behind.
        const auto hiddenLoginWindows = [] {
            int hidden = 0;
            for (QWidget *window : QApplication::topLevelWidgets())
                hidden += qobject_cast<LoginWindow *>(window) && !window->isVisible() ? 1 : 0;
            return hidden;
        };

        AppDelegate::shared().showLogin();
        const int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            remember();
            ASSERT_NE(signInThroughTheLoginWindow(), nullptr) << "round " << round;
            // Just the window used for this sign-in; those of earlier rounds have to be gone.
            EXPECT_EQ(hiddenLoginWindows(), 1) << "round " << round;
            // In this case the last round stays signed in, so quitting happens with the main
            // window up and one login window hidden behind it.
            if (round == rounds - 1 && c.signedInAtQuit)
                break;
            menu->logoutItem()->trigger();
            remember();
            // The deletions the event loop carries out once the menu's turn has ended.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(hiddenLoginWindows(), 0) << "round " << round;
        }
        // Three objects per window. Signed in at quit, the three rounds used three windows, which
        // makes 9; otherwise the last sign-out has made a fourth, which makes 12.
        ASSERT_EQ(made.size(), 3 * (c.signedInAtQuit ? rounds : rounds + 1));

        // The steps main takes once its event loop has ended; no event is processed after them.
        AppDelegate::closeAllWindowsAtQuit();
        // No deferred deletions are sent before this check, so a window merely marked for deletion
        // would fail it. In the message, i / 3 gives the window and i % 3 the object: 0 window, 1
        // form, 2 service.
        for (qsizetype i = 0; i < made.size(); ++i)
            EXPECT_TRUE(made[i].isNull()) << "login window " << i / 3 << ", object " << i % 3;
        // The next case has to start signed out, however this one ended.
        UserProfile::shared().user.reset();
    }
}

TEST_F(ShellTest, DeviceTestOpensOnceAndAgainOnlyWithTheDeveloperToggle)
{
    int opened = 0;
    // Stands in for the device test and counts its openings. The lambda refers to a local, so the
    // factory has to be unregistered before the test returns.
    Storyboard::registerFactory("Device", QString(), [&opened] {
        ++opened;
        return new QWidget;
    });
    auto *window = new QWidget;
    AppDelegate::shared().setWindow(window);

    // Two controllers, each shown once: the first opens the device test, the second does not, so
    // the count stays at 1.
    for (int i = 0; i < 2; ++i) {
        SplitViewController split;
        split.show();
        split.hide();
    }
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(Preferences::shouldTestingDevice());

    // With the toggle on, each show opens the device test again, even on one controller: 1 from
    // before plus 2 makes 3. The stored preference stays false all the while.
    menu->deviceTestingMenuItem()->setChecked(true);
    SplitViewController split;
    split.show();
    split.hide();
    split.show();
    EXPECT_EQ(opened, 3);
    EXPECT_FALSE(Preferences::shouldTestingDevice());
    menu->deviceTestingMenuItem()->setChecked(false);
    Storyboard::unregisterFactory("Device");
    delete window;
}

TEST_F(ShellTest, UpdateAlertOnlyForANewerVersion)
{
    // One answer to the version request, and how many alerts it should raise.
    struct Case
    {
        int status;
        QByteArray body;
        int alerts;
    };
    // Only 99.0.0 is newer than the running app. 0.0.1 is older, and the other three name no
    // version at all: an array as data, an errorCode of 404 inside a 200 answer, and a 500 whose
    // body is not JSON.
    const Case cases[] = {
        {200, R"({"errorCode":200,"errorMsg":"","data":{"LatestVer":"99.0.0","UpdateLog":"fixes"}})", 1},
        {200, R"({"errorCode":200,"errorMsg":"","data":{"LatestVer":"0.0.1"}})", 0},
        {200, R"({"errorCode":200,"errorMsg":"","data":[1]})", 0},
        {200, R"({"errorCode":404,"errorMsg":"no version","data":null})", 0},
        {500, "oops", 0},
    };
    Preferences::setShouldTestingDevice(false);
    for (const Case &c : cases) {
        service->setOverride("/Public/pcNewUpdate", c.status, c.body);
        // The watcher adds to this count, so each case sets it back to zero.
        modalDialogsSeen = 0;
        watchModalDialogs();
        {
            // Creating the controller is enough to send the version request; it is never shown.
            // The inner block destroys it before the watcher stops and the requests are cleared.
            SplitViewController split;
            ASSERT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/Public/pcNewUpdate").isEmpty(); }, 10000));
            // The request is released once its answer has been handled: an alert is up by then, and
            // the watcher closes it.
            ASSERT_TRUE(testsupport::waitUntil([&split] { return !split.appUpdateHttpService()->request(); }, 10000));
            // With 0 expected alerts the first half holds at once, so this wait only ensures that
            // enough came and none is left open. The exact count is compared after the block.
            ASSERT_TRUE(testsupport::waitUntil(
                [this, &c] { return modalDialogsSeen >= c.alerts && !QApplication::activeModalWidget(); }, 10000));
        }
        // Must come before the next watchModalDialogs, which overwrites the pointer: the old timer
        // would run on and count dialogs as well.
        closeModalDialogs();
        // Otherwise the next case's wait would be satisfied by this case's request.
        service->clearRequests();
        EXPECT_EQ(modalDialogsSeen, c.alerts) << c.body.constData();
    }
}

TEST_F(ShellTest, StartUpLogsItsStepsInOrderAndSignsInAutomaticallyBeforeItEnds)
{
    // A remembered account with automatic login makes start-up sign in without any input.
    AccountManager::shared().setShouldRememberAccount(true);
    AccountManager::shared().setShouldAutoLogin(true);
    AccountManager::shared().setRememberedAccount(RememberedAccount{"teacher@example.com", "digest"});

    AppDelegate::shared().applicationDidFinishLaunching();
    // Makes sure the lines logged so far are in the file before it is read.
    Logger::shared().flush();
    const auto files = Logger::shared().logFilePaths();
    ASSERT_TRUE(files && !files->isEmpty());
    QFile log(files->first());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());

    // The entry "自动登录" (automatic login) stands before the closing line, which is how the test
    // proves that the sign-in starts before start-up ends.
    const QStringList steps{"Log storage: ",
                            "App Version: ",
                            "configuring crash reporter...",
                            "configuring language...",
                            "start reachability notifier...",
                            "configuring window...",
                            "自动登录",
                            "done with applicationDidFinishLaunching."};
    // Each search begins where the previous step was found, so a step logged too early is reported
    // as missing. When one is not found the position stays put, and the later steps are still
    // checked.
    qsizetype at = 0;
    for (const QString &step : steps) {
        const qsizetype found = text.indexOf(step, at);
        EXPECT_GE(found, 0) << step.toStdString();
        if (found >= 0)
            at = found;
    }
    EXPECT_EQ(UserDefaults::standard().value("AppleLanguages").toStringList(), QStringList{"en"});
    // On disk too, once the event loop has run (the write does not hold the first window back).
    EXPECT_TRUE(testsupport::waitUntil(
        [] {
            // Opened anew on each poll, so that it sees the file as last written.
            QFile stored(UserDefaults::standard().filePath());
            return stored.open(QIODevice::ReadOnly) && stored.readAll().contains("AppleLanguages");
        },
        10000));
    EXPECT_TRUE(qobject_cast<LoginWindow *>(AppDelegate::shared().window()));
    EXPECT_TRUE(testsupport::waitUntil([this] { return !requestsTo("/PcTeacher/login").isEmpty(); }, 10000));
}
