#pragma once
// The signalling encodings of colours, positions on a courseware page and page numbers.
//
// A colour travels as one 32-bit integer: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
// A point travels as fractions of the page's width and height from its top-left corner, in
// ten-thousandths: x in bits 0-15, y in bits 16-31. Pages count from 1 on the wire, from 0 inside.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>

#include <cstdint>

class LearnIMEncoding
{
public:
    LearnIMEncoding() = delete;

    static constexpr int kPointScale = 10000;

    // Components outside [0, 1] are clamped, so one never spills into its neighbour.
    static uint32_t packColor(const QColor &color);
    static QColor unpackColor(uint64_t value);

    // Fractions are clamped to [0, 1] (not-a-number counts as 0): a point off the page packs onto
    // its edge, never into a negative number or the other half of the value.
    static uint32_t packPoint(double xFraction, double yFraction);
    // A position in page coordinates; it is clamped to the page first. An empty page gives 0.
    static uint32_t packPoint(const QPointF &position, const QSizeF &pageSize);
    static QList<uint64_t> packPoints(const QList<QPointF> &positions, const QSizeF &pageSize);
    // The fractions of a packed point, each within [0, 1].
    static QPointF unpackPoint(uint64_t value);
    // The position of a packed point on a page of the given size.
    static QPointF unpackPoint(uint64_t value, const QSizeF &pageSize);

    static int64_t wirePage(int64_t pageIndex) { return pageIndex + 1; }
    static int64_t pageIndex(int64_t wirePage) { return wirePage - 1; }
};
