/*
 * Converts colours and page positions to and from packed integers. Packing goes through
 * clampFraction, so each part stays within its own bits; unpacking masks each part out and
 * tolerates values that packing would not produce.
 */
#include "modules/learn/im/LearnIMEncoding.h"

#include <algorithm>
#include <cmath>

namespace {
double clampFraction(double value)
{
    // std::clamp would hand not-a-number back, and converting that to an integer is undefined.
    if (std::isnan(value))
        return 0.0;
    return std::clamp(value, 0.0, 1.0);
}

uint32_t component(double value)
{
    // The fraction is cut, not rounded: 0.5 gives 127.
    return static_cast<uint32_t>(clampFraction(value) * 255.0);
}
} // namespace

uint32_t LearnIMEncoding::packColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return component(rgb.redF()) | (component(rgb.greenF()) << 8) | (component(rgb.blueF()) << 16)
           | (component(rgb.alphaF()) << 24);
}

QColor LearnIMEncoding::unpackColor(uint64_t value)
{
    auto part = [value](int shift) { return static_cast<float>((value >> shift) & 0xFF) / 255.0f; };
    return QColor::fromRgbF(part(0), part(8), part(16), part(24));
}

uint32_t LearnIMEncoding::packPoint(double xFraction, double yFraction)
{
    // For example, (0.5, 0.25) gives 5000 and 2500, packed as 5000 + 2500 * 65536 = 163845000.
    const auto x = static_cast<uint32_t>(clampFraction(xFraction) * kPointScale);
    const auto y = static_cast<uint32_t>(clampFraction(yFraction) * kPointScale);
    return x | (y << 16);
}

uint32_t LearnIMEncoding::packPoint(const QPointF &position, const QSizeF &pageSize)
{
    // Written as a negation so that a not-a-number size is refused as well; this also keeps the
    // divisions below from dividing by zero.
    if (!(pageSize.width() > 0) || !(pageSize.height() > 0))
        return 0;
    const double x = std::clamp(position.x(), 0.0, pageSize.width());
    const double y = std::clamp(position.y(), 0.0, pageSize.height());
    return packPoint(x / pageSize.width(), y / pageSize.height());
}

QList<uint64_t> LearnIMEncoding::packPoints(const QList<QPointF> &positions, const QSizeF &pageSize)
{
    QList<uint64_t> packed;
    packed.reserve(positions.size());
    for (const QPointF &position : positions)
        packed.append(packPoint(position, pageSize));
    return packed;
}

QPointF LearnIMEncoding::unpackPoint(uint64_t value)
{
    const double x = static_cast<double>(value & 0xFFFF) / kPointScale;
    const double y = static_cast<double>((value >> 16) & 0xFFFF) / kPointScale;
    // Sixteen bits can hold up to 65535, which would read as 6.5535, so the result is capped at
    // the page's edge.
    return {std::min(x, 1.0), std::min(y, 1.0)};
}

QPointF LearnIMEncoding::unpackPoint(uint64_t value, const QSizeF &pageSize)
{
    const QPointF fraction = unpackPoint(value);
    return {fraction.x() * pageSize.width(), fraction.y() * pageSize.height()};
}
