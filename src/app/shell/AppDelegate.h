#pragma once
// The application delegate: runs the start-up sequence and holds the one current top-level
// window (the login window, later the main window) and the menu bar. It ranks below the sign-in
// area and the classroom, which reach the window and the menu bar through it; what it asks of the
// sign-in area (the automatic sign-in, signing out) that area hands it when it registers its windows.

#include "app/shell/MainMenu.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static AppDelegate &shared();

    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    MainMenu *mainMenu() const { return m_mainMenu; }
    void setMainMenu(MainMenu *menu) { m_mainMenu = menu; }

    // Starts the automatic sign-in of the login window just shown, when it is the sign-in area's.
    std::function<void(QWidget *loginWindow)> autoLogin;
    // Signs the teacher out.
    std::function<void()> signOut;

    // Logger, crash reporting, language, reachability, login window, automatic sign-in.
    void applicationDidFinishLaunching();

    void setupCrashReporting();
    void setupLanguage();
    void setupReachability();
    void showLogin();

    // The last steps once the event loop has ended: every window on screen is closed, and the
    // windows deleted on closing (with those that go with them) are deleted now, since no loop
    // runs any more to carry out their deletions.
    static void closeAllWindowsAtQuit();

private:
    AppDelegate() = default;

    QPointer<QWidget> m_window;
    QPointer<MainMenu> m_mainMenu;
};
