#pragma once
// The application delegate: runs the start-up sequence and holds the one current top-level
// window (the login window, later the main window) and the menu bar.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "modules/login/application/MainMenu.h"

class AppDelegate : public QObject
{
    Q_OBJECT
public:
    static AppDelegate &shared();

    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    MainMenu *mainMenu() const { return m_mainMenu; }
    void setMainMenu(MainMenu *menu) { m_mainMenu = menu; }

    // Logger, crash reporting, language, reachability, login window, automatic sign-in.
    void applicationDidFinishLaunching();

    void setupCrashReporting();
    void setupLanguage();
    void setupReachability();
    void showLogin();

private:
    AppDelegate() = default;

    QPointer<QWidget> m_window;
    QPointer<MainMenu> m_mainMenu;
};
