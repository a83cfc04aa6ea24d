/*
 * Checks window dragging, first as plain arithmetic in draggedOrigin and then through mouse
 * events, and checks that a covering view keeps clicks from a button. Events reach their target by
 * two routes: send() hands one straight to a chosen widget, while the QTest calls on
 * windowHandle() let Qt find the child under the point. The second route is needed wherever the
 * test is about which widget receives the press.
 */
#include "general/views/LearnDragWindow.h"
#include "general/views/PvImageView.h"

#include "ViewsTestSupport.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>

namespace {

void send(QWidget *target, QEvent::Type type, const QPoint &local, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    // The screen position is worked out when the event is sent, so after a drag the same local
    // point refers to the window's new place.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)), button, buttons, {});
    QApplication::sendEvent(target, &event);
}

TEST(LearnDragWindowTest, OriginArithmeticAndTopClamp)
{
    // The available area starts at y = 23, which is the limit for upward drags: 300 - 400 - 10 =
    // -110 is raised to 23.
    const QRect available(0, 23, 1440, 854);
    const QRect frame(200, 300, 400, 300);
    // Pressed 20 right of the left edge, dragged 50 further right.
    EXPECT_EQ(LearnDragWindow::draggedOrigin(frame, QPoint(70, 10), QPoint(20, 10), available), QPoint(250, 300));
    // Upwards the top edge stops at the top of the available area; down, left and right do not.
    EXPECT_EQ(LearnDragWindow::draggedOrigin(frame, QPoint(20, -400), QPoint(20, 10), available), QPoint(200, 23));
    // x is 200 - 500 - 20 = -320 and y is 300 + 2000 - 10 = 2290, both outside the available area
    // and both left as they are.
    EXPECT_EQ(LearnDragWindow::draggedOrigin(frame, QPoint(-500, 2000), QPoint(20, 10), available), QPoint(-320, 2290));
}

TEST(LearnDragWindowTest, DraggingMovesTheWindowAndStopsBelowTheScreenTop)
{
    LearnDragWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.move(200, 300);
    ASSERT_TRUE(viewstest::showActive(window));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();

    send(&window, QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window.initialPoint(), QPoint(20, 10));
    // The pointer is 50 right of the pressed point, so x goes from 200 to 250 while y stays at
    // 300.
    send(&window, QEvent::MouseMove, QPoint(70, 10), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos(), QPoint(250, 300));

    send(&window, QEvent::MouseMove, QPoint(20, -1000), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(window.pos().y(), available.top());
    // Moves leave the pressed point alone; later moves in the same drag are measured from it.
    EXPECT_EQ(window.initialPoint(), QPoint(20, 10));
}

TEST(LearnDragWindowTest, PressesOnDraggableViewsReachTheWindow)
{
    LearnDragWindow window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.resize(300, 200);
    auto *handle = new LearnDraggaleView(&window);
    handle->setGeometry(0, 0, 300, 40);
    auto *picture = new PvImageView(&window);
    picture->setGeometry(0, 100, 300, 100);
    ASSERT_TRUE(viewstest::showActive(window));

    // The point lies on `handle`, and the second press below lies on `picture`. That one must be
    // stored as (40, 150) in window coordinates, not as (40, 50) within the picture.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(window.initialPoint(), QPoint(30, 20));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 150));
    EXPECT_EQ(window.initialPoint(), QPoint(40, 150));
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, QPoint(40, 150));
}

TEST(LearnBlockTouchViewTest, SwallowsAClickMeantForTheButtonBehind)
{
    QWidget window;
    window.resize(300, 200);
    auto *button = new QPushButton(QStringLiteral("behind"), &window);
    button->setGeometry(50, 50, 120, 40);
    QSignalSpy clicked(button, &QPushButton::clicked);
    ASSERT_TRUE(viewstest::showActive(window));

    // Without the cover the click arrives.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
    ASSERT_EQ(clicked.count(), 1);

    // Created after the button, so it is stacked above it. A child added to a window already on
    // screen stays hidden until show() is called.
    auto *cover = new LearnBlockTouchView(&window);
    cover->setGeometry(window.rect());
    cover->show();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 70));
    // Still the one click from before the cover, so neither the click nor the double click got
    // through.
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
