#pragma once
// The menu bar: the application menu (About, Hide, Hide Others, Close Window, Sign Out, Quit),
// Edit, Help and the developer menu. About and Sign Out are usable only in the main window
// outside a class; the screens switch them through the three appearances.

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QMenuBar;

class MainMenu : public QObject
{
    Q_OBJECT
public:
    explicit MainMenu(QObject *parent = nullptr);
    ~MainMenu() override;

    // Adds the menus to a window's menu bar (every main window shows the same items).
    void attachTo(QMenuBar *menuBar);

    void loginAppearance();
    void masterAppearance();
    void classAppearance();

    void aboutHandle();
    void hidePemvoHandle();
    void logoutHandle();
    void learnMoreHandle();
    void limitedTimeHandle();
    void deviceTestingHandle();

    QMenu *pemvoMenu() const { return m_pemvoMenu; }
    QMenu *editMenu() const { return m_editMenu; }
    QMenu *helpMenu() const { return m_helpMenu; }
    QMenu *developMenu() const { return m_developMenu; }
    QAction *aboutPemvoItem() const { return m_aboutPemvoItem; }
    QAction *hidePemvoItem() const { return m_hidePemvoItem; }
    QAction *hideOthersItem() const { return m_hideOthersItem; }
    QAction *closeWindowItem() const { return m_closeWindowItem; }
    QAction *logoutItem() const { return m_logoutItem; }
    QAction *quitePemvoItem() const { return m_quitePemvoItem; }
    QAction *lenrnMoreItem() const { return m_lenrnMoreItem; }
    QAction *limitedTimeMenuItem() const { return m_limitedTimeMenuItem; }
    QAction *deviceTestingMenuItem() const { return m_deviceTestingMenuItem; }

private:
    QMenu *m_pemvoMenu;
    QMenu *m_editMenu;
    QMenu *m_helpMenu;
    QMenu *m_developMenu;
    QAction *m_aboutPemvoItem;
    QAction *m_hidePemvoItem;
    QAction *m_hideOthersItem;
    QAction *m_closeWindowItem;
    QAction *m_logoutItem;
    QAction *m_quitePemvoItem;
    QAction *m_undoMenuItem;
    QAction *m_redoMenuItem;
    QAction *m_cutMenuItem;
    QAction *m_copyMenuItem;
    QAction *m_pasteMenuItem;
    QAction *m_deleteMenuItem;
    QAction *m_selectAllMenuItem;
    QAction *m_lenrnMoreItem;
    QAction *m_limitedTimeMenuItem;
    QAction *m_deviceTestingMenuItem;
};
