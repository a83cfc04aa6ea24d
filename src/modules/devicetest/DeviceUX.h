#pragma once
// The look shared by the device-test wizard and its pages: the segment bar, the close button and
// the two verdict-button styles.

#include "modules/devicetest/DeviceHoverButton.h"

#include <QColor>
#include <QFont>

class QGraphicsDropShadowEffect;

namespace DeviceUX {

namespace segment {
inline constexpr qreal width = 150.0;
inline constexpr qreal cornerRadius = 15.0;
QColor backgourndNormal();   // 0xdfdfdf, the track
QColor backgourndSelected(); // 0xf06450, the indicator
QColor titleNormal();        // 0x666666
QColor titleSelected();      // white
} // namespace segment

namespace closeButton {
inline constexpr qreal cornerRadius = 6.0;
QColor backgroundColor(); // 0xff5f5d
} // namespace closeButton

// One verdict-button style.
struct ButtonSet
{
    qreal cornerRadius = 25.0;
    qreal borderWidth = 1.0;
    QColor backgourndNormal;
    QColor backgourndHover; // also the border
    QColor titleNormal;
    QColor titleHover;
    QFont titleFont;
    // Shadow colour 0xff8278 at 0.32, offset (0, 4), blur 16.
    QColor shadowColor;
    QPointF shadowOffset;
    qreal shadowBlurRadius = 16.0;
};

const ButtonSet &usableButton();   // outlined 0xf06450, filled under the pointer
const ButtonSet &unusableButton(); // outlined 0x666666, filled under the pointer

} // namespace DeviceUX

namespace DeviceUX {
// Applies a style with its title: shadow, corners, border, background, the title in the normal
// colour and font, then hover handlers that fill the button and whiten the title, and undo it.
void apply(const ButtonSet &set, DeviceHoverButton *button, const QString &title);
} // namespace DeviceUX
