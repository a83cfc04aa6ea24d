/*
 * Runs the same hover checks on four control types through their shared HoverProtocol interface.
 * Each case supplies a factory, and the test finds the interface by casting the widget it returns.
 * One test produces crossings with the enter and leave helpers, the other by moving the pointer
 * across the window.
 */
#include "general/views/NSHoverButton.h"
#include "general/views/NSHoverImageView.h"
#include "general/views/NSHoverTextField.h"
#include "general/views/NSHoverView.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <functional>

namespace {

struct HoverCase
{
    const char *name;
    // Builds the control as a child of the given widget, which then owns it, so the tests never
    // delete it.
    std::function<QWidget *(QWidget *)> make;
};

class HoverControlTest : public ::testing::TestWithParam<HoverCase>
{};

TEST_P(HoverControlTest, HandlersGetTheControlOnEachCrossing)
{
    QWidget window;
    window.resize(200, 100);
    QWidget *control = GetParam().make(&window);
    control->setGeometry(10, 10, 80, 30);
    ASSERT_TRUE(viewstest::showActive(window));
    // Casts sideways from QWidget to the interface, giving null if the control does not implement
    // it; the assertion stops the test before that pointer is used.
    auto *hover = dynamic_cast<HoverProtocol *>(control);
    ASSERT_NE(hover, nullptr);

    // Without handlers a crossing does nothing (and does not crash).
    viewstest::enter(control);
    viewstest::leave(control);

    QList<std::pair<QString, QWidget *>> calls;
    hover->setMouseEnterHandle([&](QWidget *v) { calls.append({"enter", v}); });
    hover->setMouseExitedHandle([&](QWidget *v) { calls.append({"exit", v}); });
    viewstest::enter(control);
    viewstest::leave(control);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], std::make_pair(QString("enter"), control));
    EXPECT_EQ(calls[1], std::make_pair(QString("exit"), control));

    // A new handler replaces the old one.
    int replaced = 0;
    hover->setMouseEnterHandle([&](QWidget *) { ++replaced; });
    viewstest::enter(control);
    EXPECT_EQ(replaced, 1);
    // Still 2, because the replaced enter handler was not called alongside the new one.
    EXPECT_EQ(calls.size(), 2);
}

TEST_P(HoverControlTest, RealPointerMovesCrossTheControl)
{
    QWidget window;
    window.resize(200, 100);
    QWidget *control = GetParam().make(&window);
    control->setGeometry(50, 30, 80, 30);
    ASSERT_TRUE(viewstest::showActive(window));
    auto *hover = dynamic_cast<HoverProtocol *>(control);
    int entered = 0, exited = 0;
    hover->setMouseEnterHandle([&](QWidget *) { ++entered; });
    hover->setMouseExitedHandle([&](QWidget *) { ++exited; });

    // Starts outside the control, which covers x 50 to 129 and y 30 to 59, so that the move to
    // (60, 40) is a real crossing in and (190, 90) a crossing out.
    QTest::mouseMove(window.windowHandle(), QPoint(5, 5));
    QTest::mouseMove(window.windowHandle(), QPoint(60, 40));
    // Waits for the count, since the handler need not have run by the time mouseMove returns.
    EXPECT_TRUE(testsupport::waitUntil([&] { return entered == 1; }));
    QTest::mouseMove(window.windowHandle(), QPoint(190, 90));
    EXPECT_TRUE(testsupport::waitUntil([&] { return exited == 1; }));
    // Leaving must not have counted as a second entry.
    EXPECT_EQ(entered, 1);
}

INSTANTIATE_TEST_SUITE_P(AllMembers, HoverControlTest,
                         ::testing::Values(HoverCase{"View", [](QWidget *p) { return new NSHoverView(p); }},
                                           HoverCase{"TextField", [](QWidget *p) { return new NSHoverTextField(p); }},
                                           HoverCase{"Button", [](QWidget *p) { return new NSHoverButton(p); }},
                                           HoverCase{"ImageView", [](QWidget *p) { return new NSHoverImageView(p); }}),
                         [](const ::testing::TestParamInfo<HoverCase> &info) { return std::string(info.param.name); });

} // namespace
