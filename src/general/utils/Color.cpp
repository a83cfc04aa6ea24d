/*
 * Splits a packed integer into channels scaled to 0..1: 0xF06450 gives 240/255, 100/255 and
 * 80/255.
 */
#include "general/utils/Color.h"

#include <algorithm>

QColor Color::initWithRgb(qint64 rgb, float alpha)
{
    const double red = double((rgb & 0xFF0000) >> 16) / 255.0;
    const double green = double((rgb & 0xFF00) >> 8) / 255.0;
    const double blue = double(rgb & 0xFF) / 255.0;
    // Only NaN differs from itself; std::clamp would let it through, so it becomes opaque.
    const double a = alpha != alpha ? 1.0 : std::clamp(double(alpha), 0.0, 1.0);
    return QColor::fromRgbF(float(red), float(green), float(blue), float(a));
}
