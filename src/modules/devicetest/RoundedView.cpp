#include "modules/devicetest/RoundedView.h"

#include <QPainter>
#include <QPainterPath>

RoundedView::RoundedView(const QColor &color, qreal cornerRadius, QWidget *parent)
    : QWidget(parent), color_(color), cornerRadius_(cornerRadius)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void RoundedView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    painter.fillPath(path, color_);
}
