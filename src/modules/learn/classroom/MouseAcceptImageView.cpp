#include "modules/learn/classroom/MouseAcceptImageView.h"

#include <QMouseEvent>

MouseAcceptImageView::MouseAcceptImageView(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void MouseAcceptImageView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Not passed on: the window behind must not start a drag from the button.
    event->accept();
}

void MouseAcceptImageView::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit clicked();
}
