#include "modules/devicetest/DeviceHoverButton.h"

#include <QPainter>

#include <algorithm>

void DeviceHoverButton::setBorder(qreal width, const QColor &color)
{
    borderWidth_ = width;
    borderColor_ = color;
    update();
}

void DeviceHoverButton::paintEvent(QPaintEvent *event)
{
    NSHoverButton::paintEvent(event);
    if (borderWidth_ <= 0 || !borderColor_.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = borderWidth_ / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::min(cornerRadius(), std::min(frame.width(), frame.height()) / 2);
    painter.setPen(QPen(borderColor_, borderWidth_));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);
}
