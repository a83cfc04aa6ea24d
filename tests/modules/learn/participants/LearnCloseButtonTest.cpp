// The close control: background always, cross only while hovered,
// fixed frames, clicks left to the owner.

#include "ParticipantsTestSupport.h"

#include "general/views/NSImageView.h"
#include "modules/learn/participants/LearnClickGesture.h"
#include "modules/learn/participants/LearnCloseButton.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace participantstest;

namespace {

// Stands in for the owner of the control and counts the presses that reach it. Qt passes a mouse
// press on to the parent only when the child leaves it unaccepted.
class ClickCatcher : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

TEST(LearnCloseButtonTest, BackgroundAlwaysCrossOnlyWhileHovered)
{
    QWidget window;
    window.resize(80, 80);
    auto *button = new LearnCloseButton(&window);
    button->setGeometry(10, 10, 20, 20);
    // A child counts as visible only once its window is shown, so the checks below would be
    // meaningless before this.
    ASSERT_TRUE(showActive(window));

    EXPECT_TRUE(button->holder()->isVisible());
    EXPECT_FALSE(button->holder()->image().isNull());
    EXPECT_FALSE(button->close()->isVisible());
    // The cross has its picture even while hidden, so hovering only has to show it.
    EXPECT_FALSE(button->close()->image().isNull());

    enter(button);
    EXPECT_TRUE(button->close()->isVisible());
    leave(button);
    EXPECT_FALSE(button->close()->isVisible());
}

TEST(LearnCloseButtonTest, FramesStayFixedWhateverTheControlsSize)
{
    LearnCloseButton button;
    for (const QSize size : {QSize(20, 20), QSize(60, 40), QSize(0, 0)}) {
        button.resize(size);
        // For a control of 20 by 20 the background sticks out by 3 on each side, 20 + 3 + 3 = 26,
        // and the cross is inset by 2, 20 - 2 - 2 = 16. Other sizes, even zero, must not move
        // them.
        EXPECT_EQ(button.holder()->geometry(), QRect(-3, -3, 26, 26)) << size.width();
        EXPECT_EQ(button.close()->geometry(), QRect(2, 2, 16, 16)) << size.width();
    }
    // The background is the lowest picture, the cross above it.
    EXPECT_LT(button.children().indexOf(button.holder()), button.children().indexOf(button.close()));
}

TEST(LearnCloseButtonTest, ClicksGoToTheSuperviewUnlessTheOwnerAttachesItsAction)
{
    ClickCatcher owner;
    owner.resize(80, 80);
    auto *button = new LearnCloseButton(&owner);
    button->setGeometry(10, 10, 20, 20);
    ASSERT_TRUE(showActive(owner));

    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(owner.presses, 1) << "the control handles no click itself";

    int closes = 0;
    LearnClickGesture::attach(button, &owner, [&closes] { ++closes; });
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The cross covers 2 to 17, so this click lands beside it but still on the control, and must
    // count.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(18, 18));
    EXPECT_EQ(closes, 2);
    EXPECT_EQ(owner.presses, 1) << "the recogniser takes the press";

    // A press that is released outside the control is no click.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    // The control is 20 wide and high, so (40, 40) is well outside.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(closes, 2);
}

} // namespace
