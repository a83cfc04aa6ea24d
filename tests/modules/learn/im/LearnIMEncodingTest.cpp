// Packing and unpacking of colours and points, and page numbering.

#include "modules/learn/im/LearnIMEncoding.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Red sits in the lowest byte, then green, blue and alpha. Components are cut, not rounded: half
// green is 0.5 * 255 = 127.5, which becomes 127 or 0x7F, and with full alpha gives 0xFF007F00.
TEST(LearnIMEncodingTest, ColoursPackRedLowAlphaHigh)
{
    struct Case
    {
        const char *name;
        QColor color;
        uint32_t packed;
    };
    const QList<Case> cases = {
        {"opaque red", QColor::fromRgbF(1, 0, 0, 1), 0xFF0000FFu},
        {"opaque blue", QColor::fromRgbF(0, 0, 1, 1), 0xFFFF0000u},
        {"transparent black", QColor::fromRgbF(0, 0, 0, 0), 0u},
        {"white", QColor::fromRgbF(1, 1, 1, 1), 0xFFFFFFFFu},
        {"half green truncates", QColor::fromRgbF(0, 0.5f, 0, 1), 0xFF007F00u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LearnIMEncoding::packColor(c.color), c.packed);
    }
}

TEST(LearnIMEncodingTest, ColoursOutsideTheRangeAreClamped)
{
    // Extended-range components must not spill into the neighbouring byte.
    const QColor extended = QColor::fromRgbF(1.5f, -0.5f, 0.0f, 1.0f);
    // Without the clamp, red 1.5 would become 382 or 0x17E, whose ninth bit lands in the green
    // byte.
    EXPECT_EQ(LearnIMEncoding::packColor(extended), 0xFF0000FFu);
}

TEST(LearnIMEncodingTest, ColoursUnpackEachByte)
{
    // A different value in each byte reveals any swapped pair: alpha 0x80, blue 0xFF, green 0, red
    // 0x33. The round trip below also guards the truncation, which must not turn a whole byte into
    // the one beneath it.
    const QColor c = LearnIMEncoding::unpackColor(0x80FF0033u);
    EXPECT_EQ(c.red(), 0x33);
    EXPECT_EQ(c.green(), 0);
    EXPECT_EQ(c.blue(), 0xFF);
    EXPECT_EQ(c.alpha(), 0x80);
    // Round trip of whole bytes.
    for (uint32_t v : {0u, 0xFFFFFFFFu, 0x12345678u, 0xFF0000FFu})
        EXPECT_EQ(LearnIMEncoding::packColor(LearnIMEncoding::unpackColor(v)), v) << v;
}

// x goes into the low 16 bits and y into the high 16, each scaled by 10000 and cut: 0.12345 gives
// 1234. Values off the page stop at 0 or 10000, infinities included, and NaN becomes 0.
TEST(LearnIMEncodingTest, PointsPackAsTenThousandthsOfThePage)
{
    struct Case
    {
        const char *name;
        double x, y;
        uint32_t packed;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<Case> cases = {
        {"top left", 0, 0, 0},
        {"bottom right", 1, 1, (10000u << 16) | 10000u},
        {"middle", 0.5, 0.25, (2500u << 16) | 5000u},
        {"truncated", 0.12345, 0.99999, (9999u << 16) | 1234u},
        {"left of the page", -0.2, 0.5, 5000u << 16},
        {"above the page", 0.5, -3, 5000u},
        {"right of the page", 1.7, 0.5, (5000u << 16) | 10000u},
        {"below the page", 0.5, 42, (10000u << 16) | 5000u},
        {"not a number", nan, nan, 0},
        {"infinite", std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 10000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LearnIMEncoding::packPoint(c.x, c.y), c.packed);
    }
}

TEST(LearnIMEncodingTest, PositionsAreClampedToThePage)
{
    const QSizeF page(200, 100);
    EXPECT_EQ(LearnIMEncoding::packPoint(QPointF(100, 50), page), (5000u << 16) | 5000u);
    EXPECT_EQ(LearnIMEncoding::packPoint(QPointF(-10, 50), page), 5000u << 16);
    EXPECT_EQ(LearnIMEncoding::packPoint(QPointF(250, 150), page), (10000u << 16) | 10000u);
    // A page without width has no fractions to compute, so the whole point becomes 0, although y
    // alone would give 1000.
    EXPECT_EQ(LearnIMEncoding::packPoint(QPointF(10, 10), QSizeF(0, 100)), 0u);
    EXPECT_EQ(LearnIMEncoding::packPoints({QPointF(0, 0), QPointF(200, 100)}, page),
              (QList<uint64_t>{0, (10000u << 16) | 10000u}));
}

// Each half is divided by 10000 and held to at most 1, so 65535 does not lead off the page. Bits
// above the lower 32 are ignored: bit 40 changes nothing.
TEST(LearnIMEncodingTest, PointsUnpackWithinThePage)
{
    struct Case
    {
        const char *name;
        uint64_t packed;
        QPointF fraction;
    };
    const QList<Case> cases = {
        {"origin", 0, {0, 0}},
        {"middle", (5000u << 16) | 2500u, {0.25, 0.5}},
        {"full", (10000u << 16) | 10000u, {1, 1}},
        // Values no sender makes stay on the page.
        {"beyond the scale", 0xFFFFFFFFu, {1, 1}},
        {"above 32 bits", (uint64_t(1) << 40) | 5000u, {0.5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LearnIMEncoding::unpackPoint(c.packed), c.fraction);
    }
    // Fractions 0.25 and 0.5 are scaled by width and height: 400 * 0.25 = 100 and 300 * 0.5 = 150.
    EXPECT_EQ(LearnIMEncoding::unpackPoint((5000u << 16) | 2500u, QSizeF(400, 300)), QPointF(100, 150));
}

TEST(LearnIMEncodingTest, PagesCountFromOneOnTheWire)
{
    EXPECT_EQ(LearnIMEncoding::wirePage(0), 1);
    EXPECT_EQ(LearnIMEncoding::pageIndex(1), 0);
    // Index 7 travels as 8 and comes back as 7; both directions must shift by the same one.
    EXPECT_EQ(LearnIMEncoding::pageIndex(LearnIMEncoding::wirePage(7)), 7);
}

} // namespace
