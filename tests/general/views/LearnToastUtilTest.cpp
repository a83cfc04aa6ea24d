#include "general/views/LearnToastUtil.h"
#include "general/views/VerticalAlignTextField.h"

#include "ViewsTestSupport.h"
#include "general/utils/Color.h"

#include <gtest/gtest.h>

#include <functional>

#include <QElapsedTimer>
#include <QList>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

bool toastShownIn(const QWidget *window)
{
    VerticalAlignTextField *label = LearnToastUtil::toastLabel();
    return label && label->parentWidget() == window && label->isVisible();
}

// Milliseconds until the toast leaves `window` (-1 when it stays beyond the timeout).
qint64 msUntilGone(const QWidget *window, const QElapsedTimer &since)
{
    if (!testsupport::waitUntil([&] { return !toastShownIn(window); }, 10000))
        return -1;
    return since.elapsed();
}

TEST(LearnToastUtilTest, CentredBoxPaddedByFifteenOnEachSide)
{
    QWidget window;
    window.resize(600, 400);
    auto *layout = new QVBoxLayout(&window);
    auto *pane = new QWidget;
    layout->addWidget(pane);
    window.show();

    const QString message = QStringLiteral("Please open your video first.");
    LearnToastUtil::toastWithWindow(pane, message);
    VerticalAlignTextField *label = LearnToastUtil::toastLabel();
    ASSERT_NE(label, nullptr);
    // In the window itself, not in the pane the caller handed in.
    EXPECT_EQ(label->parentWidget(), &window);
    const QSize natural = label->fontMetrics().size(Qt::TextSingleLine, message);
    EXPECT_EQ(label->size(), natural + QSize(30, 30));
    EXPECT_LE(std::abs(label->geometry().center().x() - window.rect().center().x()), 1);
    EXPECT_LE(std::abs(label->geometry().center().y() - window.rect().center().y()), 1);
    EXPECT_EQ(label->text(), message);
    EXPECT_EQ(label->font().pixelSize(), 15);
    // The text box is the natural size, centred in the padded box.
    const QRectF textBox = label->cell().drawingRectForBounds(QRectF(label->rect()));
    EXPECT_DOUBLE_EQ(textBox.left(), 15);
    EXPECT_DOUBLE_EQ(textBox.top(), 15);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    // Still centred after the window grows.
    window.resize(800, 500);
    EXPECT_LE(std::abs(label->geometry().center().x() - window.rect().center().x()), 1);

    // A long message gives a wide box.
    LearnToastUtil::toastWithWindow(&window, QString(80, QLatin1Char('x')));
    EXPECT_GT(label->width(), natural.width() + 30);
}

TEST(LearnToastUtilTest, WithoutAWindowNothingShows)
{
    QWidget window;
    window.show();
    LearnToastUtil::toastWithWindow(&window, QStringLiteral("one"));
    LearnToastUtil::toastWithWindow(nullptr, QStringLiteral("two"));
    ASSERT_NE(LearnToastUtil::toastLabel(), nullptr);
    EXPECT_EQ(LearnToastUtil::toastLabel()->text(), QStringLiteral("one"));
}

TEST(LearnToastUtilTest, StaysThreeSecondsAndASecondToastGetsItsFullThreeSeconds)
{
    QWidget first;
    first.resize(300, 200);
    first.show();
    QWidget second;
    second.resize(300, 200);
    second.show();

    QElapsedTimer clock;
    clock.start();
    LearnToastUtil::toastWithWindow(&first, QStringLiteral("first"));
    ASSERT_TRUE(toastShownIn(&first));
    const qint64 firstLasted = msUntilGone(&first, clock);
    EXPECT_GE(firstLasted, 2990);

    // The second toast comes while the first one's removal is still due and moves the label to
    // its window. The test decides when each removal's time is up.
    struct Due
    {
        double seconds;
        std::function<void()> removal;
    };
    QList<Due> due;
    LearnToastUtil::setRemovalScheduler([&due](double seconds, std::function<void()> removal) {
        due.append({seconds, std::move(removal)});
    });
    const auto restore = qScopeGuard([] { LearnToastUtil::setRemovalScheduler({}); });
    LearnToastUtil::toastWithWindow(&first, QStringLiteral("first again"));
    LearnToastUtil::toastWithWindow(&second, QStringLiteral("second"));
    EXPECT_FALSE(toastShownIn(&first));
    ASSERT_TRUE(toastShownIn(&second));
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due[0].seconds, 3.0);
    EXPECT_EQ(due[1].seconds, 3.0);
    due[0].removal(); // the first toast's time is up
    EXPECT_TRUE(toastShownIn(&second)) << "the first toast's removal cut the second one short";
    due[1].removal();
    EXPECT_FALSE(toastShownIn(&second));
}

TEST(LearnToastUtilTest, LabelSurvivesItsWindowBeingDeleted)
{
    auto *window = new QWidget;
    window->show();
    LearnToastUtil::toastWithWindow(window, QStringLiteral("gone soon"));
    delete window;
    QWidget other;
    other.show();
    LearnToastUtil::toastWithWindow(&other, QStringLiteral("still works"));
    EXPECT_TRUE(toastShownIn(&other));
}

} // namespace
