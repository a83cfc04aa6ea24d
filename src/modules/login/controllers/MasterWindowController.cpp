/*
 * Builds the main window in steps: palette and menu bar, then the split view, then size and
 * position. The size has to be settled before the centring, which subtracts the middle of the
 * window's own rect from the screen's centre.
 */
#include "modules/login/controllers/MasterWindowController.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/MainMenu.h"
#include "general/utils/Color.h"
#include "modules/login/controllers/SplitViewController.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>

MasterWindowController::MasterWindowController(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MasterWindow"));
    setWindowTitle(QStringLiteral("PemVo"));
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette shade = palette();
    shade.setColor(QPalette::Window, Color::initWithRgb(0xf1f1f1));
    setPalette(shade);
    if (MainMenu *menu = AppDelegate::shared().mainMenu())
        menu->attachTo(menuBar());
    m_split = new SplitViewController(this);
    setCentralWidget(m_split);
    // Not resizable: the panes are laid out for this size.
    m_split->setFixedSize(MasterWindowUX::contentWidth, MasterWindowUX::contentHeight);
    // The window now follows its layout's size hint, so a menu bar shown inside it adds its height
    // to the 650 of the content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
