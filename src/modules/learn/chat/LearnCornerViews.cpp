/*
 * Draws panels with rounded corners from paths built for the current size at each paint. The left
 * panel only strokes its path, while a cell strokes and then fills it with the colour chosen by
 * its selected state, and adds the tick when selected.
 */
#include "modules/learn/chat/LearnCornerViews.h"

#include "general/views/ViewStyle.h"

#include <QPainter>

namespace {
const QColor kOutline = QColor::fromRgbF(0, 0, 0, 0.1f);
} // namespace

LearnLeftCornersView::LearnLeftCornersView(qreal corner, QWidget *parent) : QWidget(parent), m_corner(corner) {}

QPainterPath LearnLeftCornersView::outline(const QSizeF &size, qreal c)
{
    // The path runs from bottom right round the left side to top right and is not closed, so the
    // right edge gets no line. Both control points of a curve sit on the corner itself: with a
    // height of 60 and c = 24 the lower curve leaves the bottom edge at x = 24 and meets the left
    // edge at y = 36.
    const qreal W = size.width(), H = size.height();
    QPainterPath path;
    path.moveTo(W, H);
    path.lineTo(c, H);
    path.cubicTo(QPointF(0, H), QPointF(0, H), QPointF(0, H - c));
    path.lineTo(0, c);
    path.cubicTo(QPointF(0, 0), QPointF(0, 0), QPointF(c, 0));
    path.lineTo(W, 0);
    return path;
}

void LearnLeftCornersView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline(size(), m_corner));
}

LearnCornerCellView::LearnCornerCellView(bool selected, QWidget *parent)
    : QWidget(parent)
    , m_image(ViewStyle::namedImage(QStringLiteral("gou"), QSize(12, 8)))
{
    m_userSelected = selected;
    m_renderColor = selected ? m_selectedColor : m_color;
}

void LearnCornerCellView::setUserSelected(bool selected)
{
    m_userSelected = selected;
    // The fill colour is picked here and in the constructor only; a colour set later shows after
    // the next call of this method.
    m_renderColor = selected ? m_selectedColor : m_color;
    update();
}

void LearnCornerCellView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = outline(size());
    painter.setPen(QPen(kOutline, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.fillPath(path, m_renderColor); // closed along the left edge; covers the inner half of the outline
    if (m_userSelected && !m_image.isNull())
        painter.drawPixmap(tickRect(), m_image, QRectF(m_image.rect()));
}

QPainterPath LearnTopRightCornerView::outline(const QSizeF &size, qreal c)
{
    // Runs from top left clockwise to bottom left, leaving the left edge without a line.
    const qreal W = size.width(), H = size.height();
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(W - c, 0);
    path.cubicTo(QPointF(W, 0), QPointF(W, 0), QPointF(W, c));
    path.lineTo(W, H);
    path.lineTo(0, H);
    return path;
}

QPainterPath LearnBottomRightCornerView::outline(const QSizeF &size, qreal c)
{
    // The same shape mirrored top to bottom, so it runs from bottom left up to top left.
    const qreal W = size.width(), H = size.height();
    QPainterPath path;
    path.moveTo(0, H);
    path.lineTo(W - c, H);
    path.cubicTo(QPointF(W, H), QPointF(W, H), QPointF(W, H - c));
    path.lineTo(W, 0);
    path.lineTo(0, 0);
    return path;
}
