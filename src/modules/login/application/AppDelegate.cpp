/*
 * Runs the start-up steps one after another and ends by showing the login window and asking it to
 * sign in by itself. The logger is started ahead of the services, and the window comes last, once
 * language and reachability have been dealt with. The current window is held by a guarded pointer,
 * which becomes null when that window is deleted.
 */
#include "modules/login/application/AppDelegate.h"

#include "general/utils/Reachability.h"
#include "general/utils/UserDefaults.h"
#include "general/utils/logger/Log.h"
#include "general/utils/logger/Logger.h"
#include "general/views/Storyboard.h"
#include "modules/login/controllers/LoginViewController.h"
#include "platform/crash/CrashReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

namespace {

// The crash service's identifier and address come with the deployment: the environment first,
// then the "[Crash]" group of the application's settings file.
QString crashSetting(const char *environment, const QString &key)
{
    // With PEMVO_CRASH_ID set, its value wins and no file is read. With it unset or empty, the key
    // identifier is looked up as Crash/identifier in the file named by PEMVO_CONFIG, or else in
    // pemvo.ini in the configuration directory. A missing file or key gives an empty string.
    const QString fromEnvironment = qEnvironmentVariable(environment);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    QString path = qEnvironmentVariable("PEMVO_CONFIG");
    if (path.isEmpty())
        path = QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                   .filePath(QStringLiteral("pemvo.ini"));
    return QSettings(path, QSettings::IniFormat).value(QStringLiteral("Crash/") + key).toString();
}

} // namespace

AppDelegate &AppDelegate::shared()
{
    // Created on first use and never deleted, so it is not torn down among the static objects
    // after the application object has gone.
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
    reporter.configure(crashSetting("PEMVO_CRASH_ID", QStringLiteral("identifier")),
                       QUrl(crashSetting("PEMVO_CRASH_URL", QStringLiteral("url"))));
    reporter.setAutomaticSubmission(true);
    reporter.start();
}

void AppDelegate::setupLanguage()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Replaces whatever list was stored before with the single entry en, at each start.
    defaults.setValue(QStringLiteral("AppleLanguages"), QStringList{QStringLiteral("en")});
    defaults.synchronize();
}

void AppDelegate::setupReachability()
{
    // Start-up goes on without a reachability object: the failure is logged and the login window
    // still appears.
    if (Reachability *global = Reachability::global())
        global->startNotifier();
    else
        logError(QStringLiteral("无法初始化 Reachability.global"));
}

void AppDelegate::showLogin()
{
    QWidget *loginWindow = Storyboard::instantiateInitialController(QStringLiteral("Login"));
    if (!loginWindow)
        return;
    m_window = loginWindow;
    loginWindow->show();
    if (auto *controller = loginWindow->findChild<LoginViewController *>())
        controller->autoLoginIfNeeded();
}
