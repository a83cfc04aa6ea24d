// The reward counter's texts and width, the reward cup's frame, the nib-loaded and first-click
// image views.

#include "ParticipantsTestSupport.h"

#include "general/views/NSImageView.h"
#include "general/views/Storyboard.h"
#include "modules/learn/participants/LearnClickImageView.h"
#include "modules/learn/participants/LearnEncourageView.h"
#include "modules/learn/participants/LearnThumbCountView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the small views around a participant tile: the reward counter's number, text and width,
// the placing of the reward cup, a view filled from a registered factory, and an image view that
// takes a click in an inactive window. The tests are independent of each other, except that the
// factory registry outlives the views, so the test that changes it clears its entry at the end.
TEST(LearnThumbCountViewTest, TextsAfterAddsAndADirectCount)
{
    struct Step
    {
        const char *op;
        int64_t num;
        const char *text;
        int64_t count;
    };
    // a: addCount, n: addCountWithNum(num), c: count = num directly
    const Step steps[] = {
        {"", 0, "x0", 0},  {"a", 0, "x1", 1},   {"a", 0, "x2", 2},   {"n", 5, "x7", 7},     {"n", 0, "x7", 7},
        {"c", 7, "x7", 7}, {"c", 41, "x7", 41}, {"a", 0, "x42", 42}, {"n", -50, "x-8", -8},
    };
    LearnThumbCountView counter;
    for (const Step &s : steps) {
        const std::string op = s.op;
        if (op == "a")
            counter.addCount();
        else if (op == "n")
            counter.addCountWithNum(s.num);
        else if (op == "c")
            counter.setCount(s.num);
        EXPECT_EQ(counter.label()->text(), QString::fromLatin1(s.text)) << op << " " << s.num;
        EXPECT_EQ(counter.count(), s.count) << op << " " << s.num;
    }
}

TEST(LearnThumbCountViewTest, ThreeAddsShowX3AndTheTenthWidensThePillByADigit)
{
    QWidget tile;
    auto *counter = new LearnThumbCountView(&tile);
    for (int i = 0; i < 3; ++i)
        counter->addCount();
    EXPECT_EQ(counter->label()->text(), "x3");
    // Brings the counter to 9, the last one-digit value, so the next add is the one that widens
    // it.
    counter->addCountWithNum(6);
    const int nine = counter->width();
    counter->addCount();
    EXPECT_EQ(counter->label()->text(), "x10");
    const int digit = counter->label()->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // From "x9" to "x10" the 1 takes the place of the 9, and the added 0 accounts for the growth.
    EXPECT_EQ(counter->width() - nine, digit);
    EXPECT_EQ(counter->height(), 30);
    // 6 + thumb 20 + text + 8.
    EXPECT_EQ(counter->width(), 6 + 20 + counter->label()->sizeHint().width() + 8);
    // The picture is centred in the height: (30 - 20) / 2 = 5.
    EXPECT_EQ(counter->thumb()->geometry(), QRect(6, 5, 20, 20));
    EXPECT_EQ(counter->label()->textFormat(), Qt::PlainText);
}

TEST(LearnThumbCountViewTest, AHugeCountFromTheServiceSaturatesInsteadOfWrapping)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    LearnThumbCountView counter;
    counter.addCountWithNum(max);
    counter.addCount();
    EXPECT_EQ(counter.count(), max);
    EXPECT_EQ(counter.label()->text(), "x" + QString::number(max));
    // One above the smallest value, so that adding -5 would pass the lower limit.
    counter.setCount(min + 1);
    counter.addCountWithNum(-5);
    EXPECT_EQ(counter.count(), min);
    counter.addCountWithNum(max);
    // The smallest and the largest value add up to -1, which fits: adding must clamp only where
    // the sum really leaves the range.
    EXPECT_EQ(counter.count(), -1);
}

TEST(LearnEncourageViewTest, OnlyTheCupIsPlaced)
{
    struct Case
    {
        QSize size;
        QRect cup;
    };
    // The cup takes the middle third of the width, starts a tenth of the way down and has the full
    // height: 300 by 200 gives x 100, y 20, 100 wide and 200 high, so it reaches past the lower
    // edge.
    for (const Case &c : {Case{{300, 200}, {100, 20, 100, 200}}, Case{{90, 50}, {30, 5, 30, 50}}}) {
        LearnEncourageView view;
        view.resize(c.size);
        view.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(view.cup()->geometry(), c.cup);
        for (NSImageView *other : {view.cupstripe(), view.cuptext(), view.cuplight(), view.star(1), view.star(5)})
            EXPECT_TRUE(other->geometry().isEmpty()) << other->objectName().toStdString();
        EXPECT_FALSE(view.cup()->image().isNull());
        // Stars are counted from 1, and index 0 gives null rather than the first star.
        EXPECT_EQ(view.star(0), nullptr);
    }
}

TEST(LearnGifViewTest, EmptyWithoutItsFactoryElseTheFactorysView)
{
    // Clears an entry that may already be registered, so the empty case does not depend on what
    // ran before.
    Storyboard::unregisterFactory(LearnGifView::kNibName);
    LearnGifView empty(QRect(0, 0, 40, 30));
    EXPECT_EQ(empty.size(), QSize(40, 30));
    EXPECT_TRUE(empty.findChildren<QWidget *>().isEmpty());

    Storyboard::registerFactory(LearnGifView::kNibName, QString(), [] {
        auto *content = new QWidget;
        content->setObjectName("gif");
        // Placed off the corner and smaller than the view, so a content widget that was moved or
        // stretched would be noticed.
        content->setGeometry(3, 4, 20, 10);
        return content;
    });
    LearnGifView loaded(QRect(0, 0, 40, 30));
    const auto children = loaded.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->objectName(), "gif");
    EXPECT_EQ(children[0]->geometry(), QRect(3, 4, 20, 10));
    Storyboard::unregisterFactory(LearnGifView::kNibName);
}

TEST(LearnClickImageViewTest, TheFirstClickReachesTheViewInAnInactiveWindow)
{
    QWidget other;
    QWidget window;
    window.resize(60, 60);
    auto *view = new LearnClickImageView(&window);
    view->setGeometry(0, 0, 60, 60);
    int downs = 0;
    QObject::connect(view, &LearnClickImageView::mouseDown, [&downs] { ++downs; });
    window.show();
    // Activated after the first window is shown, so that the window with the image view is the
    // inactive one.
    ASSERT_TRUE(participantstest::showActive(other));
    EXPECT_NE(QApplication::activeWindow(), &window);
    EXPECT_TRUE(view->acceptsFirstMouse());
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(downs, 1);
}

} // namespace
