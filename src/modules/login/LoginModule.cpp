/*
 * Connects the sign-in area to the shared application and HTTP objects by handing them factories
 * and callbacks. Both functions only store these; windows, the teacher's id and log paths are
 * looked up when a callback runs, so a teacher who signs in after the installation is still found.
 */
#include "modules/login/LoginModule.h"

#include "app/shell/AppDelegate.h"
#include "general/http/HttpSession.h"
#include "general/utils/App.h"
#include "general/utils/Computer.h"
#include "general/utils/logger/Logger.h"
#include "general/utils/logger/RollingFileSink.h"
#include "general/views/AlertView.h"
#include "general/views/Storyboard.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/login/manager/LogoutManager.h"
#include "modules/login/manager/UserProfile.h"

#include <QDialog>
#include <QLabel>

#include <memory>

namespace LoginModule {

void registerStoryboards()
{
    Storyboard::registerFactory(QStringLiteral("Login"), QString(), [] { return new LoginWindow; });
    Storyboard::registerFactory(QStringLiteral("Master"), QString(), [] { return new MasterWindowController; });
    AppDelegate &app = AppDelegate::shared();
    // A login window that holds no LoginViewController is left alone, and no automatic sign-in is
    // tried.
    app.autoLogin = [](QWidget *loginWindow) {
        if (auto *controller = loginWindow->findChild<LoginViewController *>())
            controller->autoLoginIfNeeded();
    };
    app.signOut = [] { LogoutManager::shared().logout(); };
}

void installHttpSession()
{
    HttpSession &session = HttpSession::shared();
    session.signedInTeacherId = [] { return UserProfile::shared().id(); };
    // Opened without a loop of its own: the reply handler that brings it up returns at once, and
    // whatever runs meanwhile (a class) goes on; the answer comes through `dismissed`.
    session.showSignedOutAlert = [](const QString &message, const QString &okTitle,
                                    std::function<void(bool)> dismissed) {
        // The button's callback and the closing callback are separate and both outlive this
        // function, so they share the flag on the heap. It stays false when the alert closes
        // without the button's callback having run, and the caller is then told false.
        auto ok = std::make_shared<bool>(false);
        auto *alert = new AlertView(message, okTitle, [ok](QAbstractButton *) { *ok = true; });
        alert->window()->setObjectName(QStringLiteral("SignedOutAlert"));
        alert->open([ok, dismissed = std::move(dismissed)] {
            if (dismissed)
                dismissed(*ok);
        });
    };
    session.signOut = [] { LogoutManager::shared().logout(); };
    session.logsDirectory = [] { return Logger::shared().logFolder(); };
    // A logger that has no list of files gives an empty list, so the HTTP layer has no missing
    // value to handle.
    session.sortedLogFilePaths = [] { return Logger::shared().logFilePaths().value_or(QStringList()); };
    session.currentLogFilePath = [] { return Logger::shared().fileLogger()->currentLogFilePath(); };
    session.platformUUID = [] { return Computer::uuid(); };
    session.appVersion = [] { return App::version(); };
    session.osVersion = [] { return Computer::osVersion(); };
}

} // namespace LoginModule
