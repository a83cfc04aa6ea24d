#include "app/shell/AppDelegate.h"

#include "general/utils/AppSettings.h"
#include "general/utils/Reachability.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/Logger.h"
#include "general/views/Storyboard.h"
#include "platform/crash/CrashReporter.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QUrl>

AppDelegate &AppDelegate::shared()
{
    static AppDelegate *delegate = new AppDelegate;
    return *delegate;
}

void AppDelegate::applicationDidFinishLaunching()
{
    logInfo(QStringLiteral("applicationDidFinishLaunching start..."));
    Logger::shared().start();
    logInfo(QStringLiteral("configuring crash reporter..."));
    setupCrashReporting();
    logInfo(QStringLiteral("configuring language..."));
    setupLanguage();
    logInfo(QStringLiteral("start reachability notifier..."));
    setupReachability();
    logInfo(QStringLiteral("configuring window..."));
    showLogin();
    logInfo(QStringLiteral("done with applicationDidFinishLaunching."));
}

void AppDelegate::setupCrashReporting()
{
    CrashReporter &reporter = CrashReporter::shared();
    // The crash service's identifier and address come with the deployment.
    reporter.configure(AppSettings::value("PEMVO_CRASH_ID", QStringLiteral("Crash/identifier")).value,
                       QUrl(AppSettings::value("PEMVO_CRASH_URL", QStringLiteral("Crash/url")).value));
    reporter.setAutomaticSubmission(true);
    reporter.start();
}

void AppDelegate::setupLanguage()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("en")});
    // Written to disk from the event loop, once the first window is on its way: the write waits
    // for the disk to confirm it, which would hold the window back. Readers see the value at once.
    QTimer::singleShot(0, qApp, [] { UserDefaults::standard().synchronize(); });
}

void AppDelegate::setupReachability()
{
    // Started from the event loop, once the first window is on its way: finding a network monitor
    // loads plugins and asks the system bus, which would hold the window back.
    QTimer::singleShot(0, qApp, [] {
        if (Reachability *global = Reachability::global())
            global->startNotifier();
        else
            logError(QStringLiteral("无法初始化 Reachability.global"));
    });
}

void AppDelegate::closeAllWindowsAtQuit()
{
    QApplication::closeAllWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void AppDelegate::showLogin()
{
    QWidget *loginWindow = Storyboard::instantiateInitialController(QStringLiteral("Login"));
    if (!loginWindow)
        return;
    m_window = loginWindow;
    loginWindow->show();
    if (autoLogin)
        autoLogin(loginWindow);
}
