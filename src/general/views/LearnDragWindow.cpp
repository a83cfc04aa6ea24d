#include "general/views/LearnDragWindow.h"

#include "general/views/PvImageView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

LearnDragWindow::LearnDragWindow(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

QPoint LearnDragWindow::draggedOrigin(const QRect &frame, const QPoint &location, const QPoint &initialPoint,
                                      const QRect &available)
{
    QPoint origin = frame.topLeft() + (location - initialPoint);
    if (origin.y() <= available.top())
        origin.setY(available.top());
    return origin;
}

void LearnDragWindow::mousePressEvent(QMouseEvent *event)
{
    m_initialPoint = event->position().toPoint();
    event->accept();
}

void LearnDragWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint location = event->position().toPoint();
    move(draggedOrigin(frameGeometry(), location, m_initialPoint, screen->availableGeometry()));
}

namespace {
// An ignored press goes on to the parent, mapped into its coordinates, up to the window.
void forwardToWindow(QWidget *, QMouseEvent *event)
{
    event->ignore();
}
} // namespace

void LearnDraggaleView::mousePressEvent(QMouseEvent *event)
{
    forwardToWindow(this, event);
}
void LearnDraggaleView::mouseMoveEvent(QMouseEvent *event)
{
    forwardToWindow(this, event);
}
void PvImageView::mousePressEvent(QMouseEvent *event)
{
    forwardToWindow(this, event);
}
void PvImageView::mouseMoveEvent(QMouseEvent *event)
{
    forwardToWindow(this, event);
}

void LearnBlockTouchView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}
void LearnBlockTouchView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
void LearnBlockTouchView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
