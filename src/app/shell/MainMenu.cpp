/*
 * Builds four menus once and shares them between the menu bars they are attached to. Each action
 * calls a handler or a short lambda, which acts on the focused text field, the active window or
 * the application, or passes the request on: About as a posted notification, signing out through
 * the function held by AppDelegate. The three appearance methods switch the shared actions, so a
 * change shows in every attached bar at once.
 */
#include "app/shell/MainMenu.h"

#include "app/shell/AppDelegate.h"

#include "general/http/Domain.h"
#include "general/utils/Localized.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "general/utils/logger/Log.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QWidget>

namespace {

// Edit actions reach whichever text field has the focus.
template <typename Operation> void forwardToFocusedField(Operation operation)
{
    // With no focus, or with the focus on something other than a QLineEdit, the cast gives null
    // and the edit action does nothing. The operation is a pointer to a member function, such as
    // &QLineEdit::undo.
    if (auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
        (field->*operation)();
}

} // namespace

MainMenu::MainMenu(QObject *parent) : QObject(parent)
{
    // The menus are made without a parent, since this object is no widget that could own them; the
    // destructor deletes them.
    m_pemvoMenu = new QMenu(QStringLiteral("PemVo"));
    m_aboutPemvoItem =
        m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.About")), this, &MainMenu::aboutHandle);
    m_pemvoMenu->addSeparator();
    m_hidePemvoItem =
        m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.HidePemvo")), this, &MainMenu::hidePemvoHandle);
    m_hideOthersItem = m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.HideOthers")));
    m_hideOthersItem->setEnabled(false); // a desktop window cannot hide other applications
    m_closeWindowItem = m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.CloseWindow")), this, [] {
        // activeWindow() is null while no window of this application is active, and then there is
        // nothing to close.
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });
    m_pemvoMenu->addSeparator();
    m_logoutItem =
        m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.LoginOut")), this, &MainMenu::logoutHandle);
    m_quitePemvoItem = m_pemvoMenu->addAction(Localized(QStringLiteral("MainMenu.Quit")), qApp, &QApplication::quit);
    m_quitePemvoItem->setShortcut(QKeySequence::Quit);

    m_editMenu = new QMenu(Localized(QStringLiteral("MainMenu.Edit")));
    m_undoMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Undo")), this,
                                           [] { forwardToFocusedField(&QLineEdit::undo); });
    m_redoMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Redo")), this,
                                           [] { forwardToFocusedField(&QLineEdit::redo); });
    m_editMenu->addSeparator();
    m_cutMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Cut")), this,
                                          [] { forwardToFocusedField(&QLineEdit::cut); });
    m_copyMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Copy")), this,
                                           [] { forwardToFocusedField(&QLineEdit::copy); });
    m_pasteMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Paste")), this,
                                            [] { forwardToFocusedField(&QLineEdit::paste); });
    m_deleteMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.Delete")), this,
                                             [] { forwardToFocusedField(&QLineEdit::del); });
    m_selectAllMenuItem = m_editMenu->addAction(Localized(QStringLiteral("MainMenu.SelectAll")), this,
                                                [] { forwardToFocusedField(&QLineEdit::selectAll); });

    m_helpMenu = new QMenu(Localized(QStringLiteral("MainMenu.Help")));
    m_lenrnMoreItem =
        m_helpMenu->addAction(Localized(QStringLiteral("MainMenu.LearnMore")), this, &MainMenu::learnMoreHandle);

    m_developMenu = new QMenu(QStringLiteral("Develop"));
    m_limitedTimeMenuItem =
        m_developMenu->addAction(QStringLiteral("Limited Time"), this, &MainMenu::limitedTimeHandle);
    m_limitedTimeMenuItem->setCheckable(true);
    m_deviceTestingMenuItem =
        m_developMenu->addAction(QStringLiteral("Device Testing"), this, &MainMenu::deviceTestingHandle);
    m_deviceTestingMenuItem->setCheckable(true);
}

// A QMenuBar does not take ownership of a menu added to it, so the menus are deleted here, and the
// actions made by addAction() go with them. This must happen while the QApplication still exists;
// main() declares the menu after the application object, so it is destroyed first.
MainMenu::~MainMenu()
{
    delete m_pemvoMenu;
    delete m_editMenu;
    delete m_helpMenu;
    delete m_developMenu;
}

// Can be called for several bars: the same QMenu objects are added to each, not copies. The bar
// must not be null.
void MainMenu::attachTo(QMenuBar *menuBar)
{
    menuBar->addMenu(m_pemvoMenu);
    menuBar->addMenu(m_editMenu);
    menuBar->addMenu(m_helpMenu);
    // The developer menu is there for developers only.
    if (qEnvironmentVariableIsSet("PEMVO_DEVELOP_MENU"))
        menuBar->addMenu(m_developMenu);
}

void MainMenu::loginAppearance()
{
    m_aboutPemvoItem->setEnabled(false);
    m_logoutItem->setEnabled(false);
}

void MainMenu::masterAppearance()
{
    m_aboutPemvoItem->setEnabled(true);
    m_logoutItem->setEnabled(true);
}

// Gives the same state as loginAppearance(); masterAppearance() has to be called after the class
// to make both items usable again.
void MainMenu::classAppearance()
{
    m_aboutPemvoItem->setEnabled(false);
    m_logoutItem->setEnabled(false);
}

void MainMenu::aboutHandle()
{
    logInfo(QStringLiteral("about menu item"));
    // The menu does not open the settings itself; that is left to whoever observes this
    // notification.
    NotificationCenter::instance().post(NotificationName::ShowSettingViewControllerWithAboutTag);
}

void MainMenu::hidePemvoHandle()
{
    logInfo(QStringLiteral("hide Pemvo item"));
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The list also holds hidden top-level widgets, and showMinimized() would make those
        // visible, so they are skipped.
        if (window->isVisible() && window->isWindow())
            window->showMinimized();
    }
}

void MainMenu::logoutHandle()
{
    logInfo(QStringLiteral("logout menu item"));
    // The function is empty until it has been set on the delegate; choosing the item before then
    // is logged and does nothing else.
    if (const std::function<void()> &signOut = AppDelegate::shared().signOut)
        signOut();
}

void MainMenu::learnMoreHandle()
{
    logInfo(QStringLiteral("learn more item"));
    const QUrl url(DomainUrl(Domain::officialWeb));
    // A refused override leaves the domain with an empty text, which makes an invalid URL, so no
    // browser is opened for it.
    if (url.isValid() && !url.scheme().isEmpty())
        QDesktopServices::openUrl(url);
}

void MainMenu::limitedTimeHandle()
{
    // The checkable action has already flipped its own state.
}

void MainMenu::deviceTestingHandle() {}
