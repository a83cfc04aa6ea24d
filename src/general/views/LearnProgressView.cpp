/*
 * Fills one path whose right edge sits at width times progress, rebuilt from the widget's current
 * size and corner on each paint. setProgress just stores the value and schedules that paint.
 */
#include "general/views/LearnProgressView.h"

#include "general/utils/Color.h"
#include "general/views/ViewStyle.h"

#include <QPainter>

LearnProgressView::LearnProgressView(QWidget *parent) : QWidget(parent), m_color(Color::initWithRgb(0x333333, 0.8f)) {}

void LearnProgressView::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

QPainterPath LearnProgressView::barPath(const QSizeF &size, qreal progress, qreal corner)
{
    const qreal W = size.width(), H = size.height();
    const qreal end = W * progress;
    QPainterPath path;
    path.moveTo(end, 0);
    path.lineTo(corner, 0);
    // Both control points lie on the corner itself, which pulls the curve closer to it than a
    // circular arc: with a corner of 8 it passes through (1, 1).
    path.cubicTo(0, 0, 0, 0, 0, corner);
    path.lineTo(0, H - corner);
    path.cubicTo(0, H, 0, H, corner, H);
    path.lineTo(end, H);
    path.closeSubpath();
    return path;
}

void LearnProgressView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(barPath(QSizeF(size()), m_progress, m_corner), m_color);
}
