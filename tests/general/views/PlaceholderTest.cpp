/*
 * Tests the two overlays that the ViewController functions put on a widget: a placeholder for
 * missing data or network, and a bar that reports a lost connection. The functions take the widget
 * and keep one current overlay of each kind for it, so showing again updates the existing view,
 * and dismissing lets the next request build another. The tests follow that life cycle, along with
 * the geometry, the default texts and the stacking of the two overlays among the widget's
 * children.
 */
#include "general/views/CanvasView.h"
#include "general/views/ImageDetailView.h"
#include "general/views/ViewController.h"

#include "ViewsTestSupport.h"
#include "general/utils/Color.h"
#include "general/utils/Localized.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>

using namespace ViewController;

namespace {

// The controller is a plain widget with one label as its own content, which gives the stacking
// checks something that the overlays must lie in front of.
class PlaceholderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.resize(400, 300);
        new QLabel(QStringLiteral("content"), &controller);
        controller.show();
    }

    // Stacking order among the controller's child widgets (later is in front).
    int stackIndex(QWidget *view) const
    {
        // Qt keeps child widgets in stacking order. Only direct children are listed, because the
        // overlays have child views of their own that would shift the positions. A view that is
        // not a child gives -1.
        QList<QWidget *> widgets = controller.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        return int(widgets.indexOf(view));
    }

    QWidget controller;
};

TEST_F(PlaceholderTest, NoDataShownTwiceIsOneViewWithTheSecondContent)
{
    // The pixmaps are never filled; only their sizes tell them apart.
    QPixmap first(10, 10), second(20, 20);
    showNoDataView(&controller, EmptyDataType::normal, first, QStringLiteral("one"));
    ImageDetailView *placeholder = noDataView(&controller);
    showNoDataView(&controller, EmptyDataType::normal, second, QStringLiteral("two"));
    EXPECT_EQ(noDataView(&controller), placeholder);
    EXPECT_EQ(controller.findChildren<ImageDetailView *>().size(), 1);
    EXPECT_EQ(placeholder->detailLabel()->text(), QStringLiteral("two"));
    EXPECT_EQ(placeholder->imageView()->image().size(), QSize(20, 20));
    // Flush with the left, right and bottom edges, reaching one bar-height above the top.
    EXPECT_EQ(placeholder->geometry(), QRect(0, -40, 400, 340));
    controller.resize(500, 320);
    // The placeholder follows the resize without being shown again: 320 + 40 = 360.
    EXPECT_EQ(placeholder->geometry(), QRect(0, -40, 500, 360));
    EXPECT_EQ(placeholder->backgroundColor(), QColor(Qt::white));
}

TEST_F(PlaceholderTest, DefaultsByKind)
{
    showNoDataView(&controller, EmptyDataType::normal);
    ImageDetailView *placeholder = noDataView(&controller);
    EXPECT_EQ(placeholder->detailLabel()->text(), Localized("Master.Error.NoData"));
    EXPECT_FALSE(placeholder->imageView()->image().isNull());
    EXPECT_FALSE(placeholder->button()->isVisible());

    showNoDataView(&controller, EmptyDataType::noNetwork);
    EXPECT_EQ(placeholder->detailLabel()->text(), Localized("Master.Error.Network"));
    EXPECT_TRUE(placeholder->button()->isVisible());
    EXPECT_EQ(placeholder->button()->text(), Localized("Master.Retry"));
    // Without this check the one before it would also pass if the lookup merely returned its key.
    EXPECT_NE(Localized("Master.Retry"), QStringLiteral("Master.Retry"));
    // Without an action the button does nothing.
    placeholder->button()->click();
}

TEST_F(PlaceholderTest, RetryRunsTheActionAndTheNoDataKindDropsButtonAndAction)
{
    int retries = 0;
    showNoDataView(&controller, EmptyDataType::noNetwork, {}, {}, QStringLiteral("Again"), [&] { ++retries; });
    ImageDetailView *placeholder = noDataView(&controller);
    EXPECT_EQ(placeholder->button()->text(), QStringLiteral("Again"));
    QTest::mouseClick(placeholder->button(), Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    // The title and action passed here must be dropped, not just hidden with the button: both
    // getters come back empty below.
    showNoDataView(&controller, EmptyDataType::normal, {}, {}, QStringLiteral("Ignored"), [&] { ++retries; });
    EXPECT_FALSE(placeholder->button()->isVisible());
    EXPECT_FALSE(placeholder->buttonAction());
    EXPECT_FALSE(placeholder->buttonTitle().has_value());

    // An empty title still shows an (empty) button.
    showNoDataView(&controller, EmptyDataType::noNetwork, {}, {}, QString());
    // An empty string counts as a given title; the default retry text appears only when the
    // argument is left out.
    EXPECT_TRUE(placeholder->button()->isVisible());
    EXPECT_TRUE(placeholder->button()->text().isEmpty());
}

TEST_F(PlaceholderTest, ButtonRestsLightAndTurnsDarkAfterThePointerLeaves)
{
    ASSERT_TRUE(viewstest::showActive(controller));
    showNoDataView(&controller, EmptyDataType::noNetwork);
    NSHoverButton *button = noDataView(&controller)->button();
    EXPECT_EQ(button->backgroundColor(), Color::initWithRgb(0xff8278));
    viewstest::enter(button);
    // Entering changes nothing; it is leaving that switches to the darker colour.
    EXPECT_EQ(button->backgroundColor(), Color::initWithRgb(0xff8278));
    viewstest::leave(button);
    EXPECT_EQ(button->backgroundColor(), Color::initWithRgb(0xf06450));
}

TEST_F(PlaceholderTest, PlaceholderGoesBelowAShownBarAndALaterBarGoesInFront)
{
    showNoNetworkCanvasViewWithAnimated(&controller, false);
    CanvasView *bar = noNetworkView(&controller);
    showNoDataView(&controller, EmptyDataType::normal);
    ImageDetailView *placeholder = noDataView(&controller);
    // The order is content 0, placeholder 1, bar 2: the placeholder is slotted in directly beneath
    // the bar, not put on top.
    EXPECT_EQ(stackIndex(placeholder), stackIndex(bar) - 1);
    EXPECT_GT(stackIndex(placeholder), 0); // in front of the controller's own content

    // Both are dismissed so that the second half starts afresh, in the opposite order of showing.
    dismissNoNetworkCanvasView(&controller);
    dismissNoDataView(&controller);
    showNoDataView(&controller, EmptyDataType::normal);
    showNoNetworkCanvasViewWithAnimated(&controller, false);
    EXPECT_GT(stackIndex(noNetworkView(&controller)), stackIndex(noDataView(&controller)));
}

TEST_F(PlaceholderTest, PlaceholderWithoutABarStoresAHiddenBar)
{
    showNoDataView(&controller, EmptyDataType::normal);
    CanvasView *bar = noNetworkView(&controller);
    // Asking for the bar yields one even though none was shown. It has no parent, so it is not
    // among the controller's children.
    EXPECT_EQ(bar->parentWidget(), nullptr);
    // The topmost child is the placeholder.
    EXPECT_EQ(controller.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).last(), noDataView(&controller));
}

TEST_F(PlaceholderTest, DismissingBuildsAFreshViewNextTime)
{
    dismissNoDataView(&controller); // nothing shown: harmless
    dismissNoNetworkCanvasView(&controller);

    showNoDataView(&controller, EmptyDataType::normal);
    QPointer<ImageDetailView> first = noDataView(&controller);
    dismissNoDataView(&controller);
    // Released views go through deleteLater, which a bare processEvents() does not run.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        // A null receiver with this event type carries out the pending deletions of all objects in
        // this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return first.isNull();
    }));
    showNoDataView(&controller, EmptyDataType::normal);
    // The address is not compared with the old one, since the deleted view's memory may be reused
    // for the new view.
    EXPECT_NE(noDataView(&controller), nullptr);
    EXPECT_EQ(noDataView(&controller)->parentWidget(), &controller);
}

TEST_F(PlaceholderTest, PlaceholderTakenOutByItsCallerIsInsertedAgain)
{
    showNoDataView(&controller, EmptyDataType::normal);
    ImageDetailView *placeholder = noDataView(&controller);
    // The view is detached behind the functions' back, yet they still know it: the next call must
    // put the same view back and lay it out again.
    placeholder->setParent(nullptr);
    showNoDataView(&controller, EmptyDataType::normal);
    EXPECT_EQ(noDataView(&controller), placeholder);
    EXPECT_EQ(placeholder->parentWidget(), &controller);
    EXPECT_EQ(placeholder->geometry(), QRect(0, -40, 400, 340));
}

TEST_F(PlaceholderTest, BarSlidesDownFromAboveWithItsDefaultText)
{
    showNoNetworkCanvasViewWithAnimated(&controller, true);
    CanvasView *bar = noNetworkView(&controller);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("无法连接网络"));
    EXPECT_EQ(bar->height(), 40);
    EXPECT_EQ(bar->width(), 400);
    // No events have run since the call, so the animation has not finished and the bar is still
    // above the top edge.
    EXPECT_LT(bar->y(), 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return bar->y() == 0; }));
    // rgb() leaves out the opacity, which is checked separately and with a tolerance because
    // QColor stores it as an integer.
    EXPECT_EQ(bar->backgroundColor()->rgb(), Color::initWithRgb(0xf06350).rgb());
    EXPECT_NEAR(bar->backgroundColor()->alphaF(), 0.9, 0.01);

    // Shown again: nothing moves, the text changes.
    showNoNetworkCanvasViewWithAnimated(&controller, true, QStringLiteral("Offline"));
    // Read at once, without waiting: a slide that started over would put the bar above the edge
    // again.
    EXPECT_EQ(bar->y(), 0);
    EXPECT_EQ(bar->label()->text(), QStringLiteral("Offline"));

    dismissNoNetworkCanvasView(&controller);
    EXPECT_EQ(bar->parentWidget(), nullptr);
    // The old bar is released with deleteLater() and no events have run since, so it still
    // occupies its address; a different pointer therefore proves that this is a new bar.
    EXPECT_NE(noNetworkView(&controller), bar);
}

TEST_F(PlaceholderTest, CanvasViewWithoutDetailShowsNothing)
{
    CanvasView canvas;
    canvas.setDetail(std::nullopt);
    EXPECT_TRUE(canvas.label()->text().isEmpty());
}

} // namespace
