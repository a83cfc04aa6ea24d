/*
 * Builds the classroom content and its window, then keeps the title area in step with full-screen
 * changes. Entering takes one step, updateTitleBar; leaving takes two, willExitUpdateTitleBar and
 * then exitUpdateTitleBar, which must both run because the first hides the buttons and the second
 * brings them back. A sign-out notification closes the window.
 */
#include "modules/learn/classroom/LearnWindowController.h"

#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"
#include "modules/learn/classroom/LearnWindow.h"
#include "modules/learn/classroom/PVLearnController.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QScreen>

LearnWindowController::LearnWindowController(const ScheduleLesson &lesson, ClassroomServices services, QObject *parent)
    : QObject(parent)
{
    m_learnController = new PVLearnController(services);
    m_learnController->setLesson(lesson);

    m_window = new LearnWindow;
    m_window->setWindowTitle(QStringLiteral("PemVo"));
    m_window->setMinimumSize(kWidth, kHeight);
    m_window->resize(kWidth, kHeight);
    // The composition runs now, with the lesson in place.
    m_learnController->loadViewIfNeeded();
    m_window->setContentView(m_learnController);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // The window is frameless, so its size is also its outer size and it can be centred before
        // it is shown.
        QRect frame(QPoint(), QSize(kWidth, kHeight));
        frame.moveCenter(screen->availableGeometry().center());
        m_window->move(frame.topLeft());
    }

    // Only this window's own full-screen changes concern its title area.
    connect(m_window, &LearnWindow::willEnterFullScreen, this, &LearnWindowController::updateTitleBar);
    connect(m_window, &LearnWindow::willExitFullScreen, this, &LearnWindowController::willExitUpdateTitleBar);
    connect(m_window, &LearnWindow::didExitFullScreen, this, &LearnWindowController::exitUpdateTitleBar);
    // Called once by hand, as no signal comes for the initial windowed state.
    exitUpdateTitleBar();

    // A signed-out teacher's class ends through the window's normal close.
    NotificationCenter::instance().addObserver(NotificationName::TeacherSignedOut, this, [this](const Notification &) {
        // A window not yet shown or already closed is left alone; a minimised one still counts as
        // visible and is closed.
        if (m_window && m_window->isVisible())
            m_window->close();
    });
}

LearnWindowController::~LearnWindowController()
{
    // Before the window goes, since the handler captures this and uses m_window.
    NotificationCenter::instance().removeObserver(this);
    // The content became the window's child in setContentView and is deleted with it.
    delete m_window;
}

QWidget *LearnWindowController::titlebar() const
{
    return m_window ? m_window->titlebarView() : nullptr;
}

QAbstractButton *LearnWindowController::close_() const
{
    return m_window ? m_window->standardWindowButton(LearnWindow::CloseButton) : nullptr;
}

QAbstractButton *LearnWindowController::miniaturize() const
{
    return m_window ? m_window->standardWindowButton(LearnWindow::MiniaturizeButton) : nullptr;
}

QAbstractButton *LearnWindowController::zoom() const
{
    return m_window ? m_window->standardWindowButton(LearnWindow::ZoomButton) : nullptr;
}

void LearnWindowController::showWindow()
{
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

int LearnWindowController::screenWidth() const
{
    // The strip is as wide as the primary screen, not the window, so resizing the window needs no
    // new layout; what sticks out is clipped.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen->geometry().width();
    return m_window ? m_window->width() : kWidth;
}

void LearnWindowController::updateTitleBar()
{
    if (m_window)
        m_window->setTitlebarGeometry(screenWidth(), kFullScreenStripHeight);
    // The content gives up its title bar height, so in full screen the strip lies over the content
    // itself.
    m_learnController->setTitleBarHeight(0);
}

void LearnWindowController::willExitUpdateTitleBar()
{
    if (m_window)
        m_window->setButtonsVisible(false);
    // The content gets its title bar height back while the buttons are still hidden.
    m_learnController->setTitleBarHeight(PVLearnController::kTitleBarHeight);
}

void LearnWindowController::exitUpdateTitleBar()
{
    if (!m_window)
        return;
    // Showing and placing each rebuild the strip's mask, so the last call leaves it matching the
    // buttons' final places.
    m_window->setButtonsVisible(true);
    m_window->setTitlebarGeometry(screenWidth(), kStripHeight);
}
