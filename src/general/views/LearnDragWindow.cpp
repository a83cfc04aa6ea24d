/*
 * Moves or resizes a window by mouse. The press records where it began and which edges it grabbed,
 * and each move then either resizes from that starting geometry or shifts the window. Child views
 * take part by ignoring their events, which lets Qt pass them up to the window, or stay out by
 * accepting them.
 */
#include "general/views/LearnDragWindow.h"

#include "general/views/PvImageView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

LearnDragWindow::LearnDragWindow(QWidget *parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

QPoint LearnDragWindow::draggedOrigin(const QRect &frame, const QPoint &location, const QPoint &initialPoint,
                                      const QRect &available)
{
    // The location is relative to the window, which follows the pointer, so the difference is just
    // the step still to make. With the frame at (100, 50), a press at (10, 10) and a location of
    // (15, -60), the result is (105, -20); an available top of 25 raises y to 25. The other sides
    // are not clamped.
    QPoint origin = frame.topLeft() + (location - initialPoint);
    if (origin.y() <= available.top())
        origin.setY(available.top());
    return origin;
}

Qt::Edges LearnDragWindow::edgesAt(const QPoint &point) const
{
    Qt::Edges edges;
    if (!m_resizable)
        return edges;
    // With a width of 200, x from 0 to 5 is the left edge and 194 to 199 the right. A corner
    // yields two edges, but opposite edges never combine.
    if (point.x() < kResizeMargin)
        edges |= Qt::LeftEdge;
    else if (point.x() >= width() - kResizeMargin)
        edges |= Qt::RightEdge;
    if (point.y() < kResizeMargin)
        edges |= Qt::TopEdge;
    else if (point.y() >= height() - kResizeMargin)
        edges |= Qt::BottomEdge;
    return edges;
}

void LearnDragWindow::mousePressEvent(QMouseEvent *event)
{
    m_initialPoint = event->position().toPoint();
    m_resizing = event->button() == Qt::LeftButton ? edgesAt(m_initialPoint) : Qt::Edges();
    // Kept in global coordinates because window coordinates shift as the left or top edge moves.
    m_resizeStart = event->globalPosition();
    m_startGeometry = geometry();
    event->accept();
}

void LearnDragWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_resizing = {};
    event->accept();
}

void LearnDragWindow::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (m_resizing.toInt()) {
        const QPoint delta = (event->globalPosition() - m_resizeStart).toPoint();
        // At least 13 × 13, so the two 6-wide margins never meet and a spot to drag by remains.
        const QSize least = minimumSize().expandedTo(QSize(2 * kResizeMargin + 1, 2 * kResizeMargin + 1));
        QRect frame = m_startGeometry;
        if (m_resizing & Qt::LeftEdge)
            frame.setLeft(qMin(frame.left() + delta.x(), frame.right() + 1 - least.width()));
        if (m_resizing & Qt::RightEdge)
            frame.setRight(qMax(frame.right() + delta.x(), frame.left() - 1 + least.width()));
        if (m_resizing & Qt::TopEdge)
            frame.setTop(qMin(frame.top() + delta.y(), frame.bottom() + 1 - least.height()));
        if (m_resizing & Qt::BottomEdge)
            frame.setBottom(qMax(frame.bottom() + delta.y(), frame.top() - 1 + least.height()));
        setGeometry(frame);
        return;
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint location = event->position().toPoint();
    // Uses the frame's geometry because move() positions the window including its frame.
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
// While a button is held Qt sends moves to the child that was pressed, so they must be passed on
// like the press.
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
// Qt delivers a double click in place of the second press, so it has to be stopped separately.
void LearnBlockTouchView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}
