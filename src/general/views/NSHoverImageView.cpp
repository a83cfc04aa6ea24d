/*
 * Makes an image view clickable by turning a left-button release inside its bounds into a signal.
 */
#include "general/views/NSHoverImageView.h"

#include <QMouseEvent>

void NSHoverImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    NSImageView::mouseReleaseEvent(event);
}

void NSHoverImageView::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press makes this widget the mouse grabber, so the matching release arrives
    // here.
    event->accept();
}
