/*
 * Fills the view's whole rectangle with one colour inside rounded corners; the translucent
 * background lets whatever lies behind show through at the corners.
 */
#include "modules/devicetest/RoundedView.h"

#include <QPainter>
#include <QPainterPath>

RoundedView::RoundedView(const QColor &color, qreal cornerRadius, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
    , m_cornerRadius(cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_cornerRadius, m_cornerRadius);
    painter.fillPath(path, m_color);
}
