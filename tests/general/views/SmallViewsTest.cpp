/*
 * Checks small controls one by one, mostly by comparing their computed geometry with numbers
 * worked out by hand. The slider, text cell, progress bar and corner tests call the geometry
 * functions directly and need no painting. The list, border, title, animation and image tests
 * change a widget and read its state back straight away, so the change must be complete when the
 * call returns. Each test builds its own objects and shares no state with the others.
 */
#include "general/views/AnimatingImageView.h"
#include "general/views/LearnProgressView.h"
#include "general/views/LearnRightCornerView.h"
#include "general/views/LearnSliderCell.h"
#include "general/views/NSImageView.h"
#include "general/views/VerticalAlignTextFieldCell.h"
#include "general/views/VideoListView.h"
#include "general/views/ViewDecorations.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

namespace {

// `fraction` is the expected place in the range, from 0 to 1; the knob position is derived from it
// too.
struct SliderCase
{
    double value, min, max;
    double fraction;
};

class SliderCellTest : public ::testing::TestWithParam<SliderCase>
{};

TEST_P(SliderCellTest, FractionIsClampedAndNeverDividesByZero)
{
    const SliderCase &c = GetParam();
    LearnSliderCell cell;
    cell.doubleValue = c.value;
    cell.minValue = c.min;
    cell.maxValue = c.max;
    EXPECT_DOUBLE_EQ(cell.fraction(), c.fraction);
    QWidget control;
    // The knob is 10 wide, so a control of 110 leaves 100 for it to travel: a fraction of 0.25
    // puts it at x = 25.
    control.resize(110, 20);
    cell.controlView = &control;
    const QRectF knob = cell.knobRect(QRectF(0, 0, 10, 20));
    // With the range 5 to 5 a plain division would be 0 / 0, and the NaN would reach the knob's
    // position.
    EXPECT_TRUE(std::isfinite(knob.x()));
    EXPECT_DOUBLE_EQ(knob.x(), c.fraction * 100);
    EXPECT_EQ(knob.size(), QSizeF(10, 10));
    EXPECT_DOUBLE_EQ(knob.center().y(), 10);
}

INSTANTIATE_TEST_SUITE_P(Values, SliderCellTest,
                         ::testing::Values(SliderCase{0, 0, 100, 0}, SliderCase{100, 0, 100, 1},
                                           SliderCase{25, 0, 100, 0.25}, SliderCase{5, 5, 5, 0}, // empty range
                                           SliderCase{150, 0, 100, 1},                           // beyond the maximum
                                           SliderCase{-5, 0, 100, 0}),
                         [](const ::testing::TestParamInfo<SliderCase> &info) {
                             // Test names may hold only letters, digits and underscores, so values
                             // such as -5 or 0.25 cannot be used in them.
                             return "Case" + std::to_string(info.index);
                         });

TEST(SliderCellBar, SplitsTheLineAtTheValue)
{
    // No range is set, so 0.25 is read against the default one and is a quarter of the way. No
    // control is set either, which gives the knob a travel of 0 - 10 and a position of 0.25 * -10
    // = -2.5.
    LearnSliderCell cell;
    cell.doubleValue = 0.25;
    const QRectF bar(2, 0, 96, 20);
    // A quarter of 96 is 24, so the done part runs from 2 to 26 and the rest takes the other 72.
    // The line is 2 high and centered in 20, hence y = 9.
    EXPECT_EQ(cell.doneBarRect(bar), QRectF(2, 9, 24, 2));
    EXPECT_EQ(cell.restBarRect(bar), QRectF(26, 9, 72, 2));
    // Without a control the knob stands as if it were 0 wide.
    EXPECT_DOUBLE_EQ(cell.knobRect(bar).x(), -2.5);
}

TEST(VerticalAlignTextFieldCellTest, TextBoxes)
{
    VerticalAlignTextFieldCell standard;
    EXPECT_EQ(standard.drawingRectForBounds(QRectF(0, 0, 200, 40)), QRectF(10, 10, 200, 22));
    VerticalAlignTextFieldCell sized;
    sized.width = 120;
    sized.height = 18;
    // The set size is centered in the bounds: x = (200 - 120) / 2 = 40 and y = (40 - 18) / 2 = 11.
    // The box is then 2 higher than the set height.
    EXPECT_EQ(sized.drawingRectForBounds(QRectF(0, 0, 200, 40)), QRectF(40, 11, 120, 20));
}

TEST(VideoListViewTest, StacksFromTheTopWithAGapBelowEachRow)
{
    QWidget host;
    VideoListView list(&host);
    list.setGeometry(5, 7, 280, 10);
    list.updateFrame();
    // With no rows the height of 10 falls to 0, while position and width stay.
    EXPECT_EQ(list.geometry(), QRect(5, 7, 280, 0));

    QList<QWidget *> rows;
    for (int height : {40, 80, 40}) {
        auto *row = new QWidget(&list);
        // The x of 3 and the size must survive stacking; only y is assigned.
        row->setGeometry(3, 0, 280, height);
        rows << row;
    }
    list.updateFrame();
    EXPECT_EQ(rows[0]->y(), 0);
    // Each row is followed by a gap of 5.6. The sum is kept exact and rounded only when placed:
    // 45.6 + 80 + 5.6 = 131.2 gives 131, whereas adding to the rounded 46 would give 132.
    EXPECT_EQ(rows[1]->y(), 46);   // 45.6
    EXPECT_EQ(rows[2]->y(), 131);  // 131.2
    EXPECT_EQ(list.height(), 177); // 176.8
    EXPECT_EQ(list.pos(), QPoint(5, 7));
    EXPECT_EQ(rows[1]->x(), 3);
    EXPECT_EQ(rows[1]->size(), QSize(280, 80));
    // Stacking again gives the same layout.
    list.updateFrame();
    EXPECT_EQ(rows[2]->y(), 131);
    EXPECT_EQ(list.height(), 177);
}

TEST(LearnProgressViewTest, BarEndsAtTheProgressWithRoundedLeftCorners)
{
    const QPainterPath half = LearnProgressView::barPath(QSizeF(200, 20), 0.5, 8);
    // Half of the width of 200.
    EXPECT_DOUBLE_EQ(half.boundingRect().right(), 100);
    EXPECT_TRUE(half.contains(QPointF(50, 10)));
    EXPECT_FALSE(half.contains(QPointF(120, 10)));
    // The corner's arc is centered on (8, 8), and this point lies about 10.6 away, outside the
    // radius of 8.
    EXPECT_FALSE(half.contains(QPointF(0.5, 0.5))); // the corner is rounded off
    // Nothing clamps it.
    EXPECT_DOUBLE_EQ(LearnProgressView::barPath(QSizeF(200, 20), 1.5, 8).boundingRect().right(), 300);
}

TEST(LearnRightCornerViewTest, OnlyTheRightCornersAreRounded)
{
    const QPainterPath path = LearnRightCornerView::cornerPath(QSizeF(60, 400), 4);
    // Half a pixel inside a left corner is still filled, so that corner is square.
    EXPECT_TRUE(path.contains(QPointF(0.5, 0.5)));
    EXPECT_TRUE(path.contains(QPointF(0.5, 399.5)));
    // This point lies about 5.4 from the arc's center at (56, 4), beyond the radius of 4.
    EXPECT_FALSE(path.contains(QPointF(59.8, 0.2)));
    EXPECT_FALSE(path.contains(QPointF(59.8, 399.8)));
    EXPECT_TRUE(path.contains(QPointF(59.5, 200)));
}

TEST(ExternalBorderTest, AddedAroundTheViewAndRemovedByName)
{
    QWidget parent;
    parent.resize(300, 200);
    auto *view = new QWidget(&parent);
    view->setGeometry(50, 60, 100, 50);
    // Qt delays move events for hidden widgets, so the parent has to be visible for the border to
    // follow the move below at once.
    parent.show();
    QWidget *first = ViewDecorations::addExternalBorder(view, 2);
    // A second border on the same view, so that the removal below has to take more than one.
    ViewDecorations::addExternalBorder(view, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), QStringLiteral("externalBorder"));
    // One width to the left, two up, one width larger each way.
    EXPECT_EQ(first->geometry(), QRect(48, 56, 102, 52));
    view->move(70, 60);
    EXPECT_EQ(first->geometry(), QRect(68, 56, 102, 52));

    QWidget other(&parent);
    ViewDecorations::removeExternalBorder(&other); // another name: left in place
    EXPECT_EQ(other.parentWidget(), &parent);
    ViewDecorations::removeExternalBorders(view);
    // The borders must have left the parent when the call returns; a deletion that is only
    // scheduled would still be found here.
    EXPECT_TRUE(parent.findChildren<QWidget *>(QStringLiteral("externalBorder")).isEmpty());
    ViewDecorations::removeExternalBorders(view); // none left: harmless

    QWidget alone;
    // A view without a parent has nowhere to put the border, so the border comes back without an
    // owner and the caller must delete it.
    QWidget *unattached = ViewDecorations::addExternalBorder(&alone);
    EXPECT_EQ(unattached->parentWidget(), nullptr);
    delete unattached;
}

TEST(AttributedTitleTest, ColourFontAndAlignment)
{
    QPushButton button;
    QFont font;
    font.setPixelSize(18);
    ViewDecorations::setTitle(&button, QStringLiteral("OK"), Qt::white, font);
    EXPECT_EQ(button.text(), QStringLiteral("OK"));
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::white));
    EXPECT_EQ(button.font().pixelSize(), 18);
    // Centered is the default when no alignment is passed. QPushButton has no text alignment of
    // its own to read, so it is asked for through ViewDecorations.
    EXPECT_EQ(ViewDecorations::titleAlignment(&button), Qt::AlignHCenter);
    ViewDecorations::setTitle(&button, QStringLiteral("OK"), Qt::white, font, Qt::AlignLeft);
    EXPECT_EQ(ViewDecorations::titleAlignment(&button), Qt::AlignLeft);
}

TEST(AnimatingImageViewTest, OneTurnAtATime)
{
    AnimatingImageView view;
    // Stopping before any start must do nothing.
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    view.setAnimationDuration(2.0);
    view.startAnimating();
    view.startAnimating();
    EXPECT_TRUE(view.isAnimating());
    // The second start must not add another animation, or two would turn the view at the same
    // time.
    EXPECT_EQ(view.findChildren<QVariantAnimation *>().size(), 1);
    // The duration is set in seconds and kept in milliseconds.
    EXPECT_EQ(view.rotation()->duration(), 2000);
    view.stopAnimating();
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.rotation(), nullptr);
}

TEST(LocalAspectFillTest, ScalesToFillOrEmpties)
{
    NSImageView view;
    QPixmap wide(200, 100);
    wide.fill(Qt::red);
    view.setLocalAspectFillImage(wide, QSize(50, 50));
    EXPECT_EQ(view.image().deviceIndependentSize().toSize(), QSize(50, 50));
    view.setLocalAspectFillImage(QPixmap(), QSize(50, 50));
    // A null picture clears the view and does not leave the previous one standing.
    EXPECT_TRUE(view.image().isNull());
}

} // namespace
