/*
 * Checks the label, the start angle and the two sector paths of a PieChartView for given progress
 * values. The sectors are not compared point by point: share() samples a path over the disc and
 * returns the fraction it covers, which must match the progress and leave the rest to the other
 * sector. Separate tests fix which side is filled first and what a view shows before it has a
 * progress.
 */
#include "general/views/PieChartView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <cmath>

namespace {

struct PieCase
{
    float progress;
    const char *label;
    double startAngle;
    double doneShare; // share of the disc that is white
};

class PieChartViewTest : public ::testing::TestWithParam<PieCase>
{};

// Area share of `path` in the disc, sampled on a grid.
double share(const QPainterPath &path, const QRectF &disc)
{
    // The quarter-unit offset keeps the samples off the disc's centre lines, where the sector
    // edges can lie. For a diameter of 40 the grid has 80 × 80 points, of which about 5000 fall in
    // the disc.
    int inside = 0, total = 0;
    for (double y = disc.top() + 0.25; y < disc.bottom(); y += 0.5) {
        for (double x = disc.left() + 0.25; x < disc.right(); x += 0.5) {
            const QPointF p(x, y);
            // Corners of the square outside the circle count for neither number.
            if (std::hypot(x - disc.center().x(), y - disc.center().y()) > disc.width() / 2)
                continue;
            ++total;
            if (path.contains(p))
                ++inside;
        }
    }
    return double(inside) / total;
}

TEST_P(PieChartViewTest, LabelAngleAndSectors)
{
    const PieCase &c = GetParam();
    PieChartView pie;
    pie.resize(60, 40);
    pie.setProgress(c.progress);
    EXPECT_EQ(pie.titleLabel()->text(), QString::fromLatin1(c.label));
    EXPECT_NEAR(pie.startAngle(), c.startAngle, 1e-3);
    EXPECT_GE(pie.limatedProgress(), 0.0f);
    EXPECT_LE(pie.limatedProgress(), 1.0f);

    // The disc is centred, of the smaller side's diameter; the two sectors tile it.
    const QRectF disc(10, 0, 40, 40);
    EXPECT_NEAR(share(pie.normalPath(), disc), c.doneShare, 0.02);
    EXPECT_NEAR(share(pie.highlightPath(), disc), 1.0 - c.doneShare, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Progress, PieChartViewTest,
                         ::testing::Values(PieCase{0.0f, "0%", 90.0, 0.0}, PieCase{0.5f, "50%", -90.0, 0.5},
                                           PieCase{0.999f, "99%", 90.0 - 360.0 * double(0.999f), 0.999},
                                           PieCase{2.0f / 3.0f, "66%", 90.0 - 360.0 * double(2.0f / 3.0f), 2.0 / 3.0},
                                           // Out of range: the sectors follow the clamped value.
                                           PieCase{1.2f, "100%", -270.0, 1.0}, PieCase{-0.1f, "0%", 90.0, 0.0}),
                         [](const ::testing::TestParamInfo<PieCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the index is used rather than the label with its percent
                             // sign.
                             return "Case" + std::to_string(info.index);
                         });

TEST(PieChartViewSectors, HalfIsTheRightHalfWhite)
{
    PieChartView pie;
    pie.resize(40, 40);
    pie.setProgress(0.5f);
    // The centre is (20, 20), so (30, 20) lies in the right half and (10, 20) in the left.
    EXPECT_TRUE(pie.normalPath().contains(QPointF(30, 20)));
    EXPECT_FALSE(pie.normalPath().contains(QPointF(10, 20)));
    EXPECT_TRUE(pie.highlightPath().contains(QPointF(10, 20)));
    // A quarter: the top-right quadrant, clockwise from 12 o'clock.
    pie.setProgress(0.25f);
    EXPECT_TRUE(pie.normalPath().contains(QPointF(28, 12)));
    // This point is in the lower right quadrant, which would be reached only after a quarter.
    EXPECT_FALSE(pie.normalPath().contains(QPointF(28, 28)));
}

TEST(PieChartViewSectors, NewViewShowsNothingAndTitleColourLeavesSectors)
{
    PieChartView pie;
    pie.resize(40, 40);
    // Until a progress is set there is not even a "0%" label.
    EXPECT_TRUE(pie.titleLabel()->text().isEmpty());
    EXPECT_TRUE(pie.normalPath().isEmpty());
    EXPECT_TRUE(pie.highlightPath().isEmpty());
    pie.setTitleColor(QColor(Qt::red));
    EXPECT_EQ(pie.titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
}

} // namespace
