#pragma once

#include "general/views/NSHoverButton.h"

#include <QColor>

// A hover button with a border, as the device-test pages draw their buttons.
class DeviceHoverButton : public NSHoverButton
{
    Q_OBJECT
public:
    explicit DeviceHoverButton(QWidget *parent = nullptr) : NSHoverButton(parent) {}
    void setBorder(qreal width, const QColor &color);
    qreal borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_borderWidth = 0;
    QColor m_borderColor;
};
