/*
 * Supplies the border colour and the button shadows; pauseShadow goes with the pause picture, so
 * it applies while sound plays.
 */
#include "modules/devicetest/PlayerUX.h"

#include "general/utils/Color.h"

namespace PlayerUX {
QColor combox::borderColor()
{
    return Color::initWithRgb(0xcccccc);
}
audio::Shadow audio::pauseShadow()
{
    return {Color::initWithRgb(0x322828, 0.3f), QPointF(0, 2), 4};
}
audio::Shadow audio::playShadow()
{
    return {Color::initWithRgb(0x322828, 0.3f), QPointF(0, 2), 10};
}
} // namespace PlayerUX
