/*
 * Paints the swatch through its base class, then draws a thin, nearly opaque white ring over it.
 */
#include "modules/learn/board/LearnColorSwatch.h"

#include <QPainter>

void LearnColorSwatch::paintEvent(QPaintEvent *event)
{
    NSImageView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 220), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the ring stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius(), cornerRadius());
}
