// The board's small controls: the text entry's growth, the tool bar's clicks and page label, and
// the page scroll view keeping the PDF view in step.

#include "general/views/NSImageView.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFToolBar.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnScrollBar.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/LearnTextinputView.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPdfDocument>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <optional>

#include <gtest/gtest.h>

TEST(LearnTextinputViewTest, GrowsWithItsTextWithinItsCap)
{
    struct Case
    {
        QSizeF measured, cap, expected;
    };
    const QList<Case> cases = {
        {{120, 17}, {300, 200}, {134, 27}},
        {{400, 17}, {300, 200}, {300, 27}},
        {{400, 500}, {300, 200}, {300, 200}},
        {{120, 17}, {0, 0}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LearnTextinputView::grownSize(c.measured, c.cap), c.expected);

    LearnTextinputView entry(QColor(20, 120, 220), 14);
    entry.move(37, 41);
    entry.m_maxSize = QSizeF(300, 200);
    QTest::keyClicks(&entry, QStringLiteral("Hello"));
    const QSize small = entry.size();
    EXPECT_GT(small.width(), 14);
    EXPECT_LT(small.width(), 300);
    EXPECT_GT(small.height(), 10);
    // A long line wraps at the cap: as wide as allowed, and higher.
    QTest::keyClicks(&entry, QStringLiteral(" there, this sentence is long enough to wrap inside the entry box"));
    EXPECT_EQ(entry.width(), 300);
    EXPECT_GT(entry.height(), small.height());
    EXPECT_LE(entry.height(), 200);
    const QStringList lines = entry.layoutLines();
    EXPECT_GT(lines.size(), 1);
    EXPECT_EQ(lines.join(QString()), entry.toPlainText());
    // Deleting shrinks it again; the origin never moves.
    entry.selectAll();
    QTest::keyClicks(&entry, QStringLiteral("Hi"));
    EXPECT_LT(entry.width(), small.width());
    EXPECT_EQ(entry.pos(), QPoint(37, 41));
    // Typed in the pen colour of its creation.
    EXPECT_EQ(entry.textColor(), QColor(20, 120, 220));
}

namespace {

class ToolBarRecorder : public QObject, public LearnPDFToolBarDelegate
{
public:
    // Only the page operations: the zoom and reset clicks are only logged.
    void goPrevious() override { calls.append(QStringLiteral("goPrevious")); }
    void goNext() override { calls.append(QStringLiteral("goNext")); }
    QStringList calls;
};

class FullToolBarRecorder : public ToolBarRecorder
{
public:
    void zoomOut() override { calls.append(QStringLiteral("zoomOut")); }
    void zoomIn() override { calls.append(QStringLiteral("zoomIn")); }
    void reset() override { calls.append(QStringLiteral("reset")); }
};

void click(QWidget *target)
{
    boardtest::press(target, QRectF(target->rect()).center());
}

} // namespace

TEST(LearnPDFToolBarTest, ClicksLogAndReachTheDelegate)
{
    LearnPDFToolBar bar;
    bar.resize(LearnPDFToolBar::kSize);
    struct Case
    {
        NSImageView *target;
        QString log;
        QString call;
    };
    // The leftmost target (picture "zoomout") enlarges: it calls zoomIn.
    const QList<Case> cases = {
        {bar.zoomOut(), QStringLiteral("I 点击放大教材"), QStringLiteral("zoomIn")},
        {bar.zoomIn(), QStringLiteral("I 点击缩小教材"), QStringLiteral("zoomOut")},
        {bar.reset(), QStringLiteral("I 点击reset教材"), QStringLiteral("reset")},
        {bar.goPrevious(), QStringLiteral("I 点击上一页"), QStringLiteral("goPrevious")},
        {bar.goNext(), QStringLiteral("I 点击下一页"), QStringLiteral("goNext")},
    };
    FullToolBarRecorder full;
    ToolBarRecorder pagesOnly;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.toStdString());
        imtest::LogCapture log;
        bar.delegate = nullptr;
        click(c.target);
        bar.delegate = &full;
        full.calls.clear();
        click(c.target);
        EXPECT_EQ(full.calls, QStringList{c.call});
        bar.delegate = &pagesOnly;
        pagesOnly.calls.clear();
        click(c.target);
        const bool pageCall = c.call.startsWith(QStringLiteral("go"));
        EXPECT_EQ(pagesOnly.calls, pageCall ? QStringList{c.call} : QStringList{});
        EXPECT_EQ(log.lines().filter(c.log).size(), 3) << "logged with or without a delegate";
    }
}

TEST(LearnPDFToolBarTest, PageLabelPushesNextAlong)
{
    LearnPDFToolBar bar;
    bar.resize(LearnPDFToolBar::kSize);
    bar.show();
    EXPECT_TRUE(bar.pageLabel()->text().isEmpty());
    EXPECT_EQ(bar.pageLabel()->width(), 46);
    EXPECT_EQ(bar.goNext()->x(), 275);
    for (NSImageView *target : {bar.zoomOut(), bar.zoomIn(), bar.reset(), bar.goPrevious(), bar.goNext()})
        EXPECT_EQ(target->size(), QSize(26, 26));
    EXPECT_EQ(bar.zoomOut()->geometry().center().y(), bar.rect().center().y());

    int lastWidth = 0;
    for (const QString &text : {QStringLiteral("3/12"), QStringLiteral("12/120"), QStringLiteral("1/2"), QString()}) {
        bar.setPageNum(text);
        EXPECT_EQ(bar.pageLabel()->text(), text);
        EXPECT_EQ(bar.goNext()->x(), bar.pageLabel()->geometry().right() + 1 + 15);
        EXPECT_EQ(bar.pageLabel()->x(), bar.goPrevious()->geometry().right() + 1 + 10);
        EXPECT_GE(bar.pageLabel()->width(), bar.pageLabel()->fontMetrics().horizontalAdvance(text));
        if (text == QStringLiteral("12/120")) {
            EXPECT_GT(bar.pageLabel()->width(), lastWidth);
        } else if (text == QStringLiteral("1/2") || text.isEmpty()) {
            EXPECT_LT(bar.pageLabel()->width(), lastWidth);
        }
        lastWidth = bar.pageLabel()->width();
    }
}

namespace {

class ScrollerRecorder : public QObject, public ScrollerVisibleByMouseDelegate
{
public:
    void scrollerChanged() override { ++count; }
    int count = 0;
};

} // namespace

TEST(LearnScrollViewTest, KeepsThePDFViewInStep)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.pdf"));
    ASSERT_TRUE(boardtest::writeSamplePdf(path, 1, QSizeF(800, 800)));
    QPdfDocument document;
    document.load(path);
    LearnPDFView pdfView;
    pdfView.resize(400, 400);
    pdfView.setDocument(&document);
    pdfView.setScaleFactor(2);

    LearnScrollView scroll;
    scroll.resize(400, 400);
    scroll.setDocumentView(new QWidget);
    // A courseware that scrolls far both ways: the layer takes its bars and ranges.
    scroll.takeScrolling({QRect(0, 0, 400, 400), QPoint(0, 0), QPoint(2600, 2600)});
    scroll.show();

    // The teacher's wheel over the layer, one notch at a time: notches to the right and down.
    auto wheel = [&scroll](const QPoint &notches) {
        boardtest::turnWheel(scroll.viewport(), QPointF(50, 50), notches);
    };
    // A notch is three lines of the scroll view's step.
    const int notch = QApplication::wheelScrollLines() * scroll.verticalScrollBar()->singleStep();

    // The teacher's scrolls move the PDF view, those made in code do not.
    struct Case
    {
        const char *name;
        bool linked;
        double pdfScale;
        QPoint notches;
        std::optional<QPointF> inCode;
        QPointF pdfOrigin;
    };
    const QList<Case> cases = {
        {"scale 2", true, 2, {5, 8}, std::nullopt, {2.5 * notch, 4.0 * notch}},
        {"scale 1", true, 1, {1, -4}, std::nullopt, {6.0 * notch, 4.0 * notch}},
        {"scale 0 leaves it", true, 0, {-1, -1}, std::nullopt, {6.0 * notch, 4.0 * notch}},
        {"no PDF view leaves it", false, 1, {1, 1}, std::nullopt, {6.0 * notch, 4.0 * notch}},
        {"a scroll in code leaves it", true, 1, {}, QPointF(10, 700), {6.0 * notch, 4.0 * notch}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scroll.pdfView = c.linked ? &pdfView : nullptr;
        scroll.pdfScale = c.pdfScale;
        const QPointF before = scroll.documentVisibleOrigin();
        wheel(c.notches);
        if (c.inCode)
            scroll.scrollDocumentTo(*c.inCode);
        EXPECT_EQ(scroll.documentVisibleOrigin(), c.inCode.value_or(before + c.notches * notch));
        EXPECT_NEAR(pdfView.visibleDocumentOrigin().x(), c.pdfOrigin.x(), 0.5);
        EXPECT_NEAR(pdfView.visibleDocumentOrigin().y(), c.pdfOrigin.y(), 0.5);
    }

    // Observers register once and go once.
    scroll.addOberser();
    scroll.removeOberser();
    scroll.pdfView = &pdfView;
    scroll.pdfScale = 1;
    wheel({1, 1});
    EXPECT_NEAR(pdfView.visibleDocumentOrigin().x(), 6.0 * notch, 0.5) << "no observer, no step";
    scroll.removeOberser();
    scroll.addOberser();

    // A plain bar set in place of the board's own still takes the PDF view along.
    scroll.removeOberser();
    scroll.setHorizontalScrollBar(new QScrollBar(Qt::Horizontal));
    scroll.addOberser();
    const QPointF layerBefore = scroll.documentVisibleOrigin();
    wheel({1, 0});
    ASSERT_NE(scroll.documentVisibleOrigin(), layerBefore);
    EXPECT_NEAR(pdfView.visibleDocumentOrigin().x(), scroll.documentVisibleOrigin().x(), 0.5);

    // Each layout pass tells the delegate; a gone delegate is skipped.
    {
        ScrollerRecorder recorder;
        scroll.scrollerDelegate = &recorder;
        scroll.resize(420, 400);
        QCoreApplication::processEvents();
        EXPECT_GE(recorder.count, 1);
    }
    scroll.resize(440, 400);
    QCoreApplication::processEvents();

    // A press on the scroll view itself goes no further.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    press.setAccepted(false);
    QApplication::sendEvent(scroll.viewport(), &press);
    EXPECT_TRUE(press.isAccepted());
}

// The board's scroll bar reports every move of its value, by whatever path, and not the clamp that a
// new, smaller range forces on a value that no longer fits.
TEST(LearnScrollBarTest, TellsAMoveFromANewRangesClamp)
{
    struct Case
    {
        const char *name;
        std::function<void(LearnScrollBar &bar)> change;
        int value;
        QList<int> scrolled;
    };
    const QList<Case> cases = {
        {"a move in code", [](LearnScrollBar &bar) { bar.setValue(30); }, 30, {30}},
        {"a page step", [](LearnScrollBar &bar) { bar.triggerAction(QAbstractSlider::SliderPageStepSub); }, 70, {70}},
        {"a smaller range's clamp", [](LearnScrollBar &bar) { bar.setRange(0, 50); }, 50, {}},
        {"a move after the clamp",
         [](LearnScrollBar &bar) {
             bar.setRange(0, 50);
             bar.setValue(10);
         },
         10,
         {10}},
        {"a larger range", [](LearnScrollBar &bar) { bar.setRange(0, 200); }, 80, {}},
        {"the same value", [](LearnScrollBar &bar) { bar.setValue(80); }, 80, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearnScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(10);
        bar.setValue(80);
        QList<int> scrolled;
        QObject::connect(&bar, &LearnScrollBar::scrolled, &bar, [&scrolled](int value) { scrolled << value; });
        c.change(bar);
        EXPECT_EQ(bar.value(), c.value);
        EXPECT_EQ(scrolled, c.scrolled);
    }
}
