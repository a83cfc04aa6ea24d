#pragma once
// The look of the device lists of the speaker, microphone and camera pages, and of the speaker
// page's play button.

#include <QColor>
#include <QPointF>

namespace PlayerUX {
namespace combox {
inline constexpr qreal cornerRadius = 8.0;
QColor borderColor(); // 0xcccccc
inline constexpr qreal borderWidth = 1.0;
} // namespace combox
namespace audio {
// Colour 0x322828 at 0.3, offset (0, 2); blur 4 while the sound plays, 10 while idle.
struct Shadow
{
    QColor color;
    QPointF offset;
    qreal blurRadius;
};
Shadow pauseShadow();
Shadow playShadow();
} // namespace audio
} // namespace PlayerUX
