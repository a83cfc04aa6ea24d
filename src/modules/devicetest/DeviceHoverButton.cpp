/*
 * Adds a rounded outline on top of whatever NSHoverButton paints; a width of 0 or an invalid
 * colour leaves the base look alone.
 */
#include "modules/devicetest/DeviceHoverButton.h"

#include <QPainter>

#include <algorithm>

void DeviceHoverButton::setBorder(qreal width, const QColor &color)
{
    m_borderWidth = width;
    m_borderColor = color;
    update();
}

void DeviceHoverButton::paintEvent(QPaintEvent *event)
{
    NSHoverButton::paintEvent(event);
    if (m_borderWidth <= 0 || !m_borderColor.isValid())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on its path: a width of 1 insets by 0.5, so no stroke is clipped.
    const qreal inset = m_borderWidth / 2;
    const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::min(cornerRadius(), std::min(frame.width(), frame.height()) / 2);
    painter.setPen(QPen(m_borderColor, m_borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, radius, radius);
}
