#pragma once
// The shell against a sample service on a free loopback port: the API pointed at it, the shell's
// windows registered, the menu bar in place, and the remembered digest kept in memory. The panes of
// the main window belong to the area above the shell: here the main window has none, and the master
// tests build it with its real panes on this fixture.

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/http/Domain.h"
#include "general/http/HttpSession.h"
#include "general/utils/UserDefaults.h"
#include "general/views/Storyboard.h"
#include "modules/login/LoginModule.h"
#include "modules/login/controllers/LoginViewController.h"
#include "modules/login/controllers/LoginWindow.h"
#include "modules/login/controllers/MasterWindowController.h"
#include "modules/login/manager/AccountManager.h"
#include "modules/login/manager/UserProfile.h"
#include "support/SampleServiceEnvironment.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

class ShellTest : public ::testing::Test, protected testsupport::SampleServiceEnvironment
{
protected:
    void SetUp() override
    {
        UserDefaults::standard().removeAllForTesting();
        ASSERT_TRUE(startSampleService());
        LoginModule::registerStoryboards();
        LoginModule::installHttpSession();
        menu = std::make_unique<MainMenu>();
        AppDelegate::shared().setMainMenu(menu.get());
        AccountManager::shared().setSecretStore(SecretStore::memory());
    }

    void TearDown() override
    {
        closeModalDialogs();
        AppDelegate::shared().setWindow(nullptr);
        menu.reset();
        QList<QPointer<QWidget>> windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            windows.append(window);
        for (const QPointer<QWidget> &window : windows) {
            if (window && !window->parentWidget())
                delete window.data();
        }
        UserProfile::shared().user.reset();
        stopSampleService();
    }

    // Signs in as the sample teacher by typing into the login window, as a user would; the main
    // window once it is up, or null. Shows the login window unless it is up already.
    static MasterWindowController *signInThroughTheLoginWindow()
    {
        if (!qobject_cast<LoginWindow *>(AppDelegate::shared().window()))
            AppDelegate::shared().showLogin();
        auto *loginWindow = qobject_cast<LoginWindow *>(AppDelegate::shared().window());
        if (!loginWindow)
            return nullptr;
        LoginViewController *login = loginWindow->contentViewController();
        // Typed over what the form shows (a remembered e-mail after a sign-out).
        login->emailTextField()->setFocus();
        login->emailTextField()->selectAll();
        QTest::keyClicks(login->emailTextField(), QStringLiteral("teacher@example.com"));
        login->passwordTextField()->setFocus();
        login->passwordTextField()->selectAll();
        QTest::keyClicks(login->passwordTextField(), QStringLiteral("pemvo-sample"));
        QTest::keyClick(login->passwordTextField(), Qt::Key_Return);
        testsupport::waitUntil([] { return qobject_cast<MasterWindowController *>(AppDelegate::shared().window()); },
                               20000);
        return qobject_cast<MasterWindowController *>(AppDelegate::shared().window());
    }

    // Closes modal alerts as they come up; returns how many were seen so far.
    void watchModalDialogs()
    {
        auto *timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                if (auto *dialog = qobject_cast<QDialog *>(modal); dialog && dialog->isVisible()) {
                    ++modalDialogsSeen;
                    dialog->reject();
                }
            }
        });
        timer->start();
        watcher = timer;
    }

    void closeModalDialogs()
    {
        delete watcher;
        watcher = nullptr;
    }

    std::unique_ptr<MainMenu> menu;
    QTimer *watcher = nullptr;
    int modalDialogsSeen = 0;
};
