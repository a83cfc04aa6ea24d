/*
 * Fills one path covering the whole widget, rebuilt from its current size on each paint. The left
 * side stays square; the rounding is confined to the right.
 */
#include "general/views/LearnRightCornerView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QPainter>
#include <QPainterPath>

LearnRightCornerView::LearnRightCornerView(QWidget *parent) : QWidget(parent) {}

QPainterPath LearnRightCornerView::cornerPath(const QSizeF &size, qreal r)
{
    const qreal W = size.width(), H = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(W - r, 0);
    // The doubled control point draws a curve tighter than a circular arc: with r = 4 it passes
    // half a unit in from the corner on both axes.
    path.cubicTo(W, 0, W, 0, W, r);
    path.lineTo(W, H - r);
    path.cubicTo(W, H, W, H, W - r, H);
    path.lineTo(0, H);
    path.closeSubpath();
    return path;
}

void LearnRightCornerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(cornerPath(QSizeF(size()), corner()), Color::initWithRgb(0x303030, 0.9f));
}
