/*
 * Exercises the drawing helpers on in-memory values: colours made from packed integers, copies of
 * painter paths, cropped images and measured text. The tests share no state, so they can run in
 * any order. Colour channels, path steps and crop rectangles are compared exactly, while text
 * sizes are only held against bounds and each other, because glyph sizes depend on the installed
 * fonts.
 */
#include "general/utils/AttributedString.h"
#include "general/utils/BezierPath.h"
#include "general/utils/Color.h"
#include "general/utils/Image.h"
#include "general/utils/LearnUtility.h"
#include "general/utils/String.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QPainter>
#include <QTextDocument>

TEST(Color, FromRgbAndAlpha)
{
    // The low 24 bits hold red, green and blue: 0xF0 is 240, 0x64 is 100 and 0x50 is 80. Without
    // an alpha argument the colour is opaque.
    const QColor accent = Color::initWithRgb(0xF06450);
    EXPECT_EQ(accent.red(), 240);
    EXPECT_EQ(accent.green(), 100);
    EXPECT_EQ(accent.blue(), 80);
    EXPECT_FLOAT_EQ(accent.alphaF(), 1.0f);
    EXPECT_EQ(Color::initWithRgb(0x7F00FF8278LL), Color::initWithRgb(0xFF8278)); // high bits ignored
    // -1 has all of its low 24 bits set, so each channel reads 255 and the result is white.
    EXPECT_EQ(Color::initWithRgb(-1), QColor(255, 255, 255));
    const QColor half = Color::initWithRgb(0xFF8278, 0.5f);
    // QColor keeps alpha as an integer, so 0.5 does not come back exactly and needs a tolerance.
    EXPECT_NEAR(half.alphaF(), 0.5, 1e-3);
    EXPECT_EQ(half.rgb(), QColor(0xFF, 0x82, 0x78).rgb());
    const QColor clear = Color::initWithRgb(0xF06450, 0.0f);
    EXPECT_EQ(clear.alpha(), 0);
    EXPECT_EQ(clear.red(), 240);
    // Alpha outside 0 to 1 is clamped: 7.0 ends as 255 and -1.0 as 0.
    EXPECT_EQ(Color::initWithRgb(0x000000, 7.0f).alpha(), 255);
    EXPECT_EQ(Color::initWithRgb(0x000000, -1.0f).alpha(), 0);
}

TEST(BezierPath, SameStepsInTheSameOrder)
{
    EXPECT_EQ(BezierPath::cgPath(QPainterPath()).elementCount(), 0);

    QPainterPath square;
    square.moveTo(0, 0);
    square.lineTo(10, 0);
    square.lineTo(10, 10);
    square.lineTo(0, 10);
    square.closeSubpath();
    QPainterPath curve(QPointF(1, 2));
    curve.cubicTo(QPointF(3, 4), QPointF(5, 6), QPointF(7, 8));
    // The square has five elements, one move, three lines and the closing line back to the start.
    // The curve has four, as Qt stores a cubic as three elements after the move.
    for (const QPainterPath &path : {square, curve}) {
        const QPainterPath copy = BezierPath::cgPath(path);
        // A fatal check, because the loop below indexes both paths by the same count.
        ASSERT_EQ(copy.elementCount(), path.elementCount());
        for (int i = 0; i < path.elementCount(); ++i) {
            EXPECT_EQ(copy.elementAt(i).type, path.elementAt(i).type) << i;
            EXPECT_EQ(QPointF(copy.elementAt(i)), QPointF(path.elementAt(i))) << i;
        }
    }
}

TEST(Image, AspectFillCutsTheOverflowEvenly)
{
    struct
    {
        QSizeF image, target;
        QRectF source;
    } const cases[] = {
        {{200, 100}, {50, 50}, {50, 0, 100, 100}},
        {{100, 200}, {50, 50}, {0, 50, 100, 100}},
        {{100, 100}, {50, 50}, {0, 0, 100, 100}},
        {{300, 100}, {60, 40}, {75, 0, 150, 100}},
    };
    // The larger of the two scales wins. For 300x100 into 60x40 that is max(0.2, 0.4) = 0.4, so
    // the source is 60 / 0.4 = 150 wide and starts at (300 - 150) / 2 = 75.
    for (const auto &c : cases)
        EXPECT_EQ(Image::aspectFillSourceRect(c.image, c.target), c.source);

    // Left red, middle green, right blue: a square crop keeps only the green middle.
    QImage wide(300, 100, QImage::Format_RGB32);
    QPainter p(&wide);
    p.fillRect(0, 0, 100, 100, Qt::red);
    p.fillRect(100, 0, 100, 100, Qt::green);
    p.fillRect(200, 0, 100, 100, Qt::blue);
    p.end();
    const QImage out = Image::aspectFillImageWithNewSize(wide, QSizeF(50, 50));
    ASSERT_EQ(out.size(), QSize(50, 50));
    // The 100-pixel middle shrinks by half, so x = 2 comes from about 104 and x = 47 from about
    // 194, both within the green band of 100 to 199.
    EXPECT_EQ(QColor(out.pixel(2, 25)), QColor(Qt::green));
    EXPECT_EQ(QColor(out.pixel(47, 25)), QColor(Qt::green));
    EXPECT_TRUE(Image::aspectFillImageWithNewSize(wide, QSizeF(0, 10)).isNull());
    EXPECT_TRUE(Image::aspectFillImageWithNewSize(QImage(), QSizeF(10, 10)).isNull());
}

TEST(TextMeasure, WidthAndHeightGrowWithTheText)
{
    QFont font;
    font.setPointSizeF(14);
    const qreal shortWidth = String::width("Test", 20, font);
    const qreal longWidth = String::width("Test the microphone", 20, font);
    EXPECT_GT(shortWidth, 0);
    EXPECT_GT(longWidth, shortWidth);
    const qreal oneLine = String::height("word", 500, font);
    const qreal wrapped = String::height("word word word word word word word word", 60, font);
    EXPECT_GT(oneLine, 0);
    // At width 60 the eight words have to wrap onto several lines, so the height must exceed two
    // single lines.
    EXPECT_GT(wrapped, oneLine * 2);

    QTextDocument doc;
    doc.setDefaultFont(font);
    doc.setPlainText("word word word word word word word word");
    EXPECT_GT(AttributedString::heightWithConstrainedWidth(doc, 60),
              AttributedString::heightWithConstrainedWidth(doc, 2000));

    const QSizeF size = LearnUtility::calcSizeWithStr("word word word word word", 50, 12);
    // The measured width may not pass the limit of 50; the small margin absorbs floating-point
    // rounding.
    EXPECT_LE(size.width(), 50.0 + 1e-6);
    EXPECT_GT(size.height(), LearnUtility::calcSizeWithStr("word", 50, 12).height());
}
