// The drawing layer over the courseware: for every page shape, board size and zoom step the layout
// settles, the layer scrolls exactly as far as the courseware and lies over its page (at the start,
// at the far corner, after the board re-applies the page frame, and back at the fit by Zoom Out,
// Reset, a page turn or a resize, where a document that fits the whole view shows no bar on either
// view); every way the teacher scrolls the layer takes the courseware along; every entry of a scroll
// bar's menu goes where it says without a loop of its own, and the class can end while it is up.

#include "modules/learn/board/BoardFixture.h"

#include "general/views/LearnButton.h"
#include "modules/learn/board/LearnBoardText.h"
#include "modules/learn/board/LearnTextinputView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QGestureEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPanGesture>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <sstream>

using boardtest::BoardTest;
using boardtest::drain;

namespace {

// A portrait page, a 16:9 slide and a 4:3 slide.
const QList<QSizeF> kShapes = {QSizeF(600, 800), QSizeF(960, 540), QSizeF(800, 600)};

// Which bar a row works on: the layer's or the courseware's, across or down.
struct WhichBar
{
    const char *name;
    bool courseware;
    Qt::Orientation orientation;
};
const QList<WhichBar> kBars = {{"the layer's bar across", false, Qt::Horizontal},
                               {"the layer's bar down", false, Qt::Vertical},
                               {"the courseware's bar across", true, Qt::Horizontal},
                               {"the courseware's bar down", true, Qt::Vertical}};


class BoardLayerLayoutTest : public BoardTest
{
protected:
    QList<QSizeF> pageSizes() const override { return kShapes; }

    // A layout that has not settled after this many passes, or this many scroll-range changes,
    // never will: the test cuts the loop and fails.
    static constexpr int kMostPasses = 40;
    static constexpr int kMostRangeChanges = 400;

    struct Settling
    {
        int passes = 0;
        int rangeChanges = 0;
        bool settled = false;
    };

    LearnPDFView *pdf() const { return controller->pdfView(); }
    int shownPage() const { return controller->currentPageIndex(); }
    LearnScrollView *shownScroll() const { return board->pages()->paintScollViews.value(shownPage()); }
    LearnPaintView *shownLayer() const { return board->pages()->paintViews.value(shownPage()); }

    QList<QScrollBar *> bars() const
    {
        QList<QScrollBar *> all = {pdf()->scrollView()->horizontalScrollBar(),
                                   pdf()->scrollView()->verticalScrollBar()};
        for (const QPointer<LearnScrollView> &scroll : std::as_const(board->pages()->paintScollViews))
            if (scroll)
                all << scroll->horizontalScrollBar() << scroll->verticalScrollBar();
        return all;
    }

    // What can still move: every scroll bar and the shown layer's place in the window.
    QString state() const
    {
        QString text;
        for (const QScrollBar *bar : bars())
            text += QStringLiteral("%1/%2/%3 ").arg(bar->value()).arg(bar->maximum()).arg(bar->isVisible());
        if (const LearnPaintView *layer = shownLayer())
            text += QStringLiteral("%1,%2 %3x%4")
                        .arg(layer->mapTo(&window, QPoint(0, 0)).x())
                        .arg(layer->mapTo(&window, QPoint(0, 0)).y())
                        .arg(layer->width())
                        .arg(layer->height());
        return text;
    }

    // Runs the event loop until two passes in a row change nothing. A loop that keeps changing
    // scroll ranges is cut: the layers stop telling the board of their layout passes.
    Settling settle()
    {
        Settling result;
        QList<QMetaObject::Connection> watched;
        for (QScrollBar *bar : bars())
            watched << QObject::connect(bar, &QScrollBar::rangeChanged, bar, [this, &result] {
                if (++result.rangeChanges == kMostRangeChanges)
                    for (const QPointer<LearnScrollView> &scroll : std::as_const(board->pages()->paintScollViews))
                        if (scroll)
                            scroll->scrollerDelegate = nullptr;
            });
        QString last = state();
        int quiet = 0;
        while (result.passes < kMostPasses && result.rangeChanges < kMostRangeChanges) {
            const int changes = result.rangeChanges;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            ++result.passes;
            const QString now = state();
            quiet = (changes == result.rangeChanges && now == last) ? quiet + 1 : 0;
            last = now;
            if (quiet == 2) {
                result.settled = true;
                break;
            }
        }
        for (const QMetaObject::Connection &connection : std::as_const(watched))
            QObject::disconnect(connection);
        return result;
    }

    // The board takes `size`, resized in the classroom's order: the courseware, then the board.
    void resizeBoard(const QSize &size)
    {
        window.resize(size);
        controller->setGeometry(window.rect());
        board->setGeometry(window.rect());
    }

    // Whether the shown layer scrolls as far as the courseware and lies over its page, in the window.
    ::testing::AssertionResult overThePage() const
    {
        const LearnScrollView *scroll = shownScroll();
        const LearnPaintView *layer = shownLayer();
        if (!scroll || !layer)
            return ::testing::AssertionFailure() << "no layer for page " << shownPage();
        const QScrollBar *across = pdf()->scrollView()->horizontalScrollBar();
        const QScrollBar *down = pdf()->scrollView()->verticalScrollBar();
        const QPoint layerRange(scroll->horizontalScrollBar()->maximum(), scroll->verticalScrollBar()->maximum());
        const QPoint pdfRange(across->maximum(), down->maximum());
        const QRectF frame = *controller->pageFrame();
        const QRectF page(pdf()->mapTo(&window, QPointF(frame.x(), pdf()->height() - frame.y() - frame.height())),
                          frame.size());
        const QRectF over(layer->mapTo(&window, QPointF(0, 0)), QSizeF(layer->size()));
        const QPointF off = over.topLeft() - page.topLeft();
        const bool samePixel = std::abs(off.x()) <= 0.5 + 1e-6 && std::abs(off.y()) <= 0.5 + 1e-6;
        const bool sameSize =
            std::abs(over.width() - page.width()) <= 1 && std::abs(over.height() - page.height()) <= 1;
        if (layerRange == pdfRange && samePixel && sameSize)
            return ::testing::AssertionSuccess();
        std::ostringstream out;
        PrintTo(over, &out);
        out << " over the page at ";
        PrintTo(page, &out);
        out << "; scroll ranges: the layer's ";
        PrintTo(layerRange, &out);
        out << ", the courseware's ";
        PrintTo(pdfRange, &out);
        return ::testing::AssertionFailure() << out.str();
    }

    static std::string describe(const Settling &s)
    {
        return std::to_string(s.rangeChanges) + " range changes in " + std::to_string(s.passes) + " passes";
    }

    // Whether the whole document fits the courseware's view, bars aside.
    bool documentFitsTheWholeView() const
    {
        const QSizeF doc = pdf()->documentFrameSize();
        const QSize whole = pdf()->scrollView()->size();
        return LearnPDFView::pixelExtent(doc.width()) <= whole.width()
               && LearnPDFView::pixelExtent(doc.height()) <= whole.height();
    }

    // The one rule for both views: a document that fits the whole view has no bar and no range on
    // either view; otherwise both views show the same bars. Either way the layer is over the page.
    ::testing::AssertionResult followsTheRule() const
    {
        const LearnScrollView *scroll = shownScroll();
        if (!scroll)
            return ::testing::AssertionFailure() << "no layer for page " << shownPage();
        std::ostringstream out;
        const QList<QPair<const QScrollBar *, const QScrollBar *>> pairs = {
            {pdf()->scrollView()->horizontalScrollBar(), scroll->horizontalScrollBar()},
            {pdf()->scrollView()->verticalScrollBar(), scroll->verticalScrollBar()}};
        const bool fits = documentFitsTheWholeView();
        for (const auto &[courseware, layer] : pairs) {
            const char *axis = courseware->orientation() == Qt::Horizontal ? "across" : "down";
            if (fits && (courseware->maximum() != 0 || courseware->isVisible()))
                out << "the document fits the whole view, yet the courseware's bar " << axis << " shows, range "
                    << courseware->maximum() << "; ";
            if (layer->isVisible() != courseware->isVisible())
                out << "the layer's bar " << axis << (layer->isVisible() ? " shows" : " hides")
                    << ", the courseware's not; ";
        }
        const ::testing::AssertionResult over = overThePage();
        if (!over)
            out << over.message();
        if (out.str().empty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << out.str();
    }

    // Zooms by `step` steps from the fit (negative ones out).
    void zoomBy(int step)
    {
        for (int i = 0; i < std::abs(step); ++i)
            step > 0 ? board->zoomIn() : board->zoomOut();
    }

    // The teacher drags both of the layer's bars to their ends.
    void dragTheLayerToItsFarCorner()
    {
        if (LearnScrollView *scroll = shownScroll())
            for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
                if (bar->isVisible())
                    dragToTheEnd(bar);
    }

    // One row of the sweep: the board at the fit, zoomed by `step`, scrolled to the far corner, the
    // frame applied again, then back to the fit by Zoom Out and, zoomed and scrolled again, by
    // Reset. currentRowFailed tells whether every check ran and held.
    void checkRow(int step)
    {
        currentRowFailed = true;
        const int failuresBefore = failureCount();
        pdf()->scrollDocumentTo(QPointF(0, 0));
        board->reset();
        zoomBy(step);
        const Settling start = settle();
        ASSERT_TRUE(start.settled) << "never settles: " << describe(start);
        EXPECT_LE(start.passes, 8) << describe(start);
        EXPECT_TRUE(overThePage()) << "at the start";
        EXPECT_TRUE(followsTheRule()) << "at the start";
        if (step <= 0) {
            // The whole document fits: no bar, not even one of a pixel's rounding.
            EXPECT_EQ(pdf()->scrollView()->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(pdf()->scrollView()->verticalScrollBar()->maximum(), 0);
        }

        dragTheLayerToItsFarCorner();
        const Settling corner = settle();
        ASSERT_TRUE(corner.settled) << "never settles at the far corner: " << describe(corner);
        for (const QScrollBar *bar :
             {pdf()->scrollView()->horizontalScrollBar(), pdf()->scrollView()->verticalScrollBar()})
            EXPECT_EQ(bar->value(), bar->maximum()) << "the courseware at its far corner";
        EXPECT_TRUE(overThePage()) << "at the far corner";

        // The board applies the page frame again where the teacher left it.
        board->pages()->notifyPaintView();
        const Settling again = settle();
        ASSERT_TRUE(again.settled) << "never settles after the frame is applied again: " << describe(again);
        EXPECT_TRUE(overThePage()) << "after the frame is applied again";

        // Back to the fit with Zoom Out (or In, from below it), from the far corner.
        zoomBy(-step);
        const Settling zoomedBack = settle();
        ASSERT_TRUE(zoomedBack.settled) << "never settles back at the fit: " << describe(zoomedBack);
        EXPECT_TRUE(documentFitsTheWholeView()) << "the fit";
        EXPECT_TRUE(followsTheRule()) << "back at the fit by zooming";

        // Zoomed and scrolled again, then Reset.
        zoomBy(step);
        ASSERT_TRUE(settle().settled);
        dragTheLayerToItsFarCorner();
        ASSERT_TRUE(settle().settled);
        board->reset();
        const Settling reset = settle();
        ASSERT_TRUE(reset.settled) << "never settles after Reset: " << describe(reset);
        EXPECT_TRUE(followsTheRule()) << "back at the fit by Reset";
        currentRowFailed = failureCount() != failuresBefore;
    }
    bool currentRowFailed = false;

    void endTheClassWithTheMenuUp(const WhichBar &which);

    static int failureCount()
    {
        return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    }
};

} // namespace

TEST_F(BoardLayerLayoutTest, EveryShapeSizeAndZoomSettlesWithTheLayerOverThePage)
{
    // The classroom's opening size, tall ones, sizes where a page with its margins is just wider
    // or taller than the board, boards where the fitted document is less than a scroll bar's
    // width short of the board's other side (a 1420 x 690 classroom window gives 1140 x 650), and
    // one just past that band.
    const QList<QSize> sizes = {{744, 650},  {744, 900},  {960, 915},  {895, 1200}, {1600, 1000}, {800, 1400},
                                {1140, 650}, {1600, 915}, {1000, 760}, {1000, 765}, {1000, 800}};
    // Zoom steps from the fit: one out, the fit, and in.
    const QList<int> steps = {-1, 0, 1, 2, 3};
    // Rows that ran every check to its end: a row cut short by a failed assertion is not counted.
    int rowsChecked = 0;
    for (const QSize &size : sizes) {
        resizeBoard(size);
        for (qsizetype shape = 0; shape < kShapes.size(); ++shape) {
            for (qsizetype turns = 0; shownPage() < shape && turns < kShapes.size(); ++turns)
                board->goNext();
            for (qsizetype turns = 0; shownPage() > shape && turns < kShapes.size(); ++turns)
                board->goPrevious();
            ASSERT_EQ(shownPage(), shape) << "the pages turn";
            for (int step : steps) {
                std::ostringstream row;
                row << kShapes[shape].width() << " x " << kShapes[shape].height() << " pt page, board " << size.width()
                    << " x " << size.height() << ", zoom step " << step;
                SCOPED_TRACE(row.str());
                checkRow(step);
                if (!currentRowFailed)
                    ++rowsChecked;
            }
        }
    }
    EXPECT_EQ(rowsChecked, sizes.size() * kShapes.size() * steps.size());
}

namespace {

// Opens a scroll bar's menu as a right click at `at` (a point of the bar) does. The menu must be up
// once the click has been handled: one that waits in an event loop of its own is closed from inside
// that loop, and the test fails rather than hangs.
::testing::AssertionResult openMenu(QScrollBar *bar, const QPoint &at, QPointer<QMenu> *opened)
{
    bool handling = true;
    bool waited = false;
    QTimer guard;
    guard.setInterval(20);
    QObject::connect(&guard, &QTimer::timeout, &guard, [&handling, &waited] {
        if (!handling)
            return;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            waited = true;
            popup->close();
        }
    });
    guard.start();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &click);
    handling = false;
    if (waited)
        return ::testing::AssertionFailure() << "the menu waited for its choice in an event loop of its own";
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return ::testing::AssertionFailure() << "no menu popped up";
    *opened = menu;
    return ::testing::AssertionSuccess();
}

// Opens the bar's menu at `at` and chooses the entry `text` with the keyboard; fails when no menu
// pops up, when it waits in a loop of its own, or when it has no such entry.
::testing::AssertionResult chooseFromPopup(QScrollBar *bar, const QPoint &at, const QString &text)
{
    QPointer<QMenu> menu;
    const ::testing::AssertionResult opened = openMenu(bar, at, &menu);
    if (!opened)
        return opened;
    for (QAction *action : menu->actions())
        if (action->text() == text) {
            menu->setActiveAction(action);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
            return ::testing::AssertionSuccess();
        }
    menu->close();
    return ::testing::AssertionFailure() << "no menu entry " << text.toStdString();
}

// Where along the bar (x across, y down) the handle starts.
int handleStart(const QScrollBar *bar)
{
    const QRect handle = boardtest::scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    return bar->orientation() == Qt::Horizontal ? handle.x() : handle.y();
}

// The point of the bar at `along` of the way that its handle can travel, across its middle.
QPoint alongTheBar(const QScrollBar *bar, double along)
{
    const QRect groove = boardtest::scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    const QRect handle = boardtest::scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    if (bar->orientation() == Qt::Horizontal)
        return {groove.x() + int(std::lround((groove.width() - handle.width()) * along)), bar->height() / 2};
    return {bar->width() / 2, groove.y() + int(std::lround((groove.height() - handle.height()) * along))};
}

} // namespace

// Every way the teacher moves the layer moves the courseware along, and the layer stays over the
// page.
TEST_F(BoardLayerLayoutTest, EveryWayTheLayerIsScrolledTakesTheCoursewareAlong)
{
    struct Case
    {
        const char *name;
        std::function<void(LearnScrollView *scroll, LearnPaintView *layer)> scroll;
    };
    const QList<Case> cases = {
        {"the wheel",
         [this](LearnScrollView *, LearnPaintView *) {
             wheelAt(QPointF(300, 260), {1, 3});
         }},
        {"Page Down",
         [](LearnScrollView *scroll, LearnPaintView *) {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
             QApplication::sendEvent(scroll, &key);
         }},
        {"Scroll here, from the scroll bar's menu",
         [](LearnScrollView *scroll, LearnPaintView *) {
             QScrollBar *bar = scroll->verticalScrollBar();
             const QPoint at = alongTheBar(bar, 0.9);
             ASSERT_TRUE(chooseFromPopup(bar, at, QScrollBar::tr("Scroll here")));
             drain();
             // The handle now starts under the pointer.
             EXPECT_NEAR(handleStart(bar), at.y(), 1);
         }},
        {"a two-finger touch pan",
         [](LearnScrollView *scroll, LearnPaintView *) {
             // As Qt's pan gesture reports it: the fingers moved 70 px left and 120 px up.
             QPanGesture pan;
             pan.setLastOffset(QPointF(0, 0));
             pan.setOffset(QPointF(-70, -120));
             QGestureEvent event({&pan});
             QApplication::sendEvent(scroll->viewport(), &event);
         }},
        {"Tab to a text entry near the board's edge",
         [this](LearnScrollView *scroll, LearnPaintView *layer) {
             board->textInputTool()->click();
             // Low and far right in view: Qt scrolls to bring the entry and a margin into view.
             const QPointF at = layer->mapFrom(
                 scroll->viewport(), QPointF(scroll->viewport()->width() - 30, scroll->viewport()->height() - 30));
             boardtest::press(layer, at);
             LearnTextinputView *entry = board->text()->entry();
             ASSERT_TRUE(entry);
             scroll->setFocus(Qt::OtherFocusReason);
             QWidget::setTabOrder(scroll, entry);
             QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
             QApplication::sendEvent(scroll, &tab);
             EXPECT_EQ(window.focusWidget(), entry);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resizeBoard(QSize(900, 650));
        board->reset();
        if (!board->penSelect())
            board->pen()->click();
        board->zoomIn();
        board->zoomIn();
        pdf()->scrollDocumentTo(QPointF(20, 150));
        ASSERT_TRUE(settle().settled);
        LearnScrollView *scroll = shownScroll();
        LearnPaintView *layer = shownLayer();
        ASSERT_TRUE(scroll && layer);
        EXPECT_TRUE(overThePage()) << "before";
        const QPointF before = scroll->documentVisibleOrigin();
        const QPointF coursewareBefore = pdf()->visibleDocumentOrigin();

        c.scroll(scroll, layer);
        ASSERT_TRUE(settle().settled);
        EXPECT_NE(scroll->documentVisibleOrigin(), before) << "the layer moved";
        EXPECT_NE(pdf()->visibleDocumentOrigin(), coursewareBefore) << "the courseware moved";
        EXPECT_TRUE(inStep(scroll));
        EXPECT_TRUE(overThePage());
    }
}

// A 16:9 slide on the board at its opening size, at each zoom step, as the teacher sees it: a
// stroke drawn along the page's edges lies on them. With PEMVO_SHOT_DIR set the pictures are
// written there (the window, and the screen when there is a real one, such as Xvfb's).
TEST_F(BoardLayerLayoutTest, ASlideAtEachZoomStepAsTheTeacherSeesIt)
{
    resizeBoard(QSize(744, 650));
    board->goNext();
    ASSERT_EQ(shownPage(), 1);
    board->pen()->click();
    LearnPaintView *slide = shownLayer();
    ASSERT_TRUE(slide);
    auto edge = std::make_shared<LearnSingleDraw>();
    edge->stroke.color = QColor(0, 160, 60);
    edge->stroke.points = {{0.02, 0.02}, {0.98, 0.02}, {0.98, 0.98}, {0.02, 0.98}, {0.02, 0.02}};
    edge->updatePathWithPdfFrame(slide->pdfRect);
    layer.session->board().addItem(slide->page, edge);
    const QString dir = qEnvironmentVariable("PEMVO_SHOT_DIR");
    const bool realScreen = QGuiApplication::platformName() != QStringLiteral("offscreen");

    // From one step out of the fit to four in.
    board->reset();
    board->zoomOut();
    for (int step = -1; step <= 4; ++step) {
        SCOPED_TRACE(step);
        if (step > -1)
            board->zoomIn();
        ASSERT_TRUE(settle().settled);
        ASSERT_TRUE(overThePage());
        const QImage shot = window.grab().toImage();
        if (!dir.isEmpty()) {
            const QString name = QStringLiteral("slide-zoom-%1").arg(step + 1);
            shot.save(QDir(dir).filePath(name + QStringLiteral("-window.png")));
            if (realScreen)
                window.screen()->grabWindow(0).save(QDir(dir).filePath(name + QStringLiteral("-screen.png")));
        }
        // The stroke's top-left corner, where the page puts it, shows the stroke.
        const QRectF frame = *controller->pageFrame();
        const QPointF corner =
            pdf()->mapTo(&window, QPointF(frame.x() + 0.02 * frame.width(),
                                          pdf()->height() - frame.y() - frame.height() + 0.02 * frame.height()));
        const qreal ratio = shot.devicePixelRatio();
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
            for (int dx = -1; dx <= 1 && !found; ++dx) {
                const QPoint at = ((corner + QPointF(dx, dy)) * ratio).toPoint();
                if (!shot.rect().contains(at))
                    continue;
                const QColor c = shot.pixelColor(at);
                found = c.green() > 120 && c.red() < 80 && c.blue() < 110;
            }
        const bool inView = QRectF(window.rect()).contains(corner);
        EXPECT_EQ(found, inView) << "the stroke's corner at " << corner.x() << "," << corner.y();
    }
}


// Every entry of a scroll bar's menu, on the layer's bars and the courseware's (which the teaching
// plan's window shows): the bar goes where the entry says, the menu waits without a loop of its own,
// and the other view follows.
TEST_F(BoardLayerLayoutTest, EveryEntryOfAScrollBarsMenuGoesWhereItSays)
{
    struct Entry
    {
        const char *across;
        const char *down;
        // The value expected from the value before, the bar's steps and range; none for "Scroll here".
        std::function<std::optional<int>(const QScrollBar *bar, int before)> expected;
    };
    const QList<Entry> entries = {
        {"Scroll here", "Scroll here", [](const QScrollBar *, int) { return std::optional<int>(); }},
        {"Left edge", "Top", [](const QScrollBar *bar, int) { return std::optional<int>(bar->minimum()); }},
        {"Right edge", "Bottom", [](const QScrollBar *bar, int) { return std::optional<int>(bar->maximum()); }},
        {"Page left", "Page up",
         [](const QScrollBar *bar, int before) { return std::optional<int>(before - bar->pageStep()); }},
        {"Page right", "Page down",
         [](const QScrollBar *bar, int before) { return std::optional<int>(before + bar->pageStep()); }},
        {"Scroll left", "Scroll up",
         [](const QScrollBar *bar, int before) { return std::optional<int>(before - bar->singleStep()); }},
        {"Scroll right", "Scroll down",
         [](const QScrollBar *bar, int before) { return std::optional<int>(before + bar->singleStep()); }},
    };
    // A portrait page five zoom steps in scrolls well past a page both ways.
    resizeBoard(QSize(900, 650));
    for (const WhichBar &which : kBars)
        for (const Entry &entry : entries) {
            const QString text = QScrollBar::tr(which.orientation == Qt::Horizontal ? entry.across : entry.down);
            SCOPED_TRACE(std::string(which.name) + ", " + text.toStdString());
            board->reset();
            zoomBy(5);
            const QScrollBar *across = pdf()->scrollView()->horizontalScrollBar();
            const QScrollBar *down = pdf()->scrollView()->verticalScrollBar();
            // From the middle of both ranges.
            pdf()->scrollDocumentTo(QPointF(across->maximum() / 2, down->maximum() / 2) / pdf()->scaleFactor());
            ASSERT_TRUE(settle().settled);
            LearnScrollView *scroll = shownScroll();
            ASSERT_TRUE(scroll);
            QAbstractScrollArea *area =
                which.courseware ? pdf()->scrollView() : static_cast<QAbstractScrollArea *>(scroll);
            QScrollBar *bar =
                which.orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
            ASSERT_TRUE(bar->isVisible());
            ASSERT_GT(bar->maximum(), 2 * bar->pageStep()) << "room for a page either way";
            const int before = bar->value();
            const std::optional<int> expected = entry.expected(bar, before);
            // "Scroll here" near the end of the handle's way, far from where it is and from its mirror.
            const QPoint at = alongTheBar(bar, expected ? 0.5 : 0.9);
            ASSERT_TRUE(chooseFromPopup(bar, at, text));
            ASSERT_TRUE(settle().settled);
            if (expected)
                EXPECT_EQ(bar->value(), *expected);
            else
                EXPECT_NEAR(handleStart(bar), bar->orientation() == Qt::Horizontal ? at.x() : at.y(), 1)
                    << "the handle starts under the pointer";
            EXPECT_NE(bar->value(), before);
            EXPECT_TRUE(inStep(scroll));
            EXPECT_TRUE(overThePage());
        }
}

// The class ends while a scroll bar's menu is up, waiting for the teacher's choice: the menu and its
// entries go with the board, and nothing is left to act on a choice.
void BoardLayerLayoutTest::endTheClassWithTheMenuUp(const WhichBar &which)
{
    resizeBoard(QSize(900, 650));
    board->zoomIn();
    board->zoomIn();
    ASSERT_TRUE(settle().settled);
    LearnScrollView *scroll = shownScroll();
    ASSERT_TRUE(scroll);
    QAbstractScrollArea *area = which.courseware ? pdf()->scrollView() : static_cast<QAbstractScrollArea *>(scroll);
    QScrollBar *bar = which.orientation == Qt::Horizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QPointer<QMenu> menu;
    ASSERT_TRUE(openMenu(bar, alongTheBar(bar, 0.5), &menu));
    QList<QPointer<QAction>> entries;
    for (QAction *action : menu->actions())
        entries << action;
    ASSERT_FALSE(entries.isEmpty());

    // The teacher closes the classroom window; the classroom goes with it.
    window.close();
    delete board;
    delete controller;
    controller = nullptr;
    drain();
    EXPECT_FALSE(menu) << "the menu is gone";
    EXPECT_FALSE(QApplication::activePopupWidget());
    for (const QPointer<QAction> &action : std::as_const(entries))
        EXPECT_FALSE(action) << "an entry is left";
}

TEST_F(BoardLayerLayoutTest, TheClassEndsWhileTheLayersMenuAcrossIsUp)
{
    endTheClassWithTheMenuUp(kBars[0]);
}
TEST_F(BoardLayerLayoutTest, TheClassEndsWhileTheLayersMenuDownIsUp)
{
    endTheClassWithTheMenuUp(kBars[1]);
}
TEST_F(BoardLayerLayoutTest, TheClassEndsWhileTheCoursewaresMenuAcrossIsUp)
{
    endTheClassWithTheMenuUp(kBars[2]);
}
TEST_F(BoardLayerLayoutTest, TheClassEndsWhileTheCoursewaresMenuDownIsUp)
{
    endTheClassWithTheMenuUp(kBars[3]);
}

namespace {

// Each shape's pages come in twos after a page of another shape: from the first of two, a turn
// forward keeps the shape and a turn back changes it.
class BoardBackAtTheFitTest : public BoardLayerLayoutTest
{
protected:
    QList<QSizeF> pageSizes() const override
    {
        return {QSizeF(600, 800), QSizeF(960, 540), QSizeF(960, 540), QSizeF(800, 600),
                QSizeF(800, 600), QSizeF(600, 800), QSizeF(600, 800)};
    }
};

} // namespace

// Zoomed in and scrolled to the far corner, the board comes back to the fit by every path the teacher
// has (Zoom Out, Reset, Zoom Out and a page turn, a resize there and back, a page turn to a page of
// another shape and Reset, a resize while zoomed and back and Zoom Out) on boards where the fitted
// document is less than a scroll bar's width short of the board's other side: the document fits the
// whole view, so neither view shows a bar, the layer lies on the page, and a stroke lands under the
// pointer.
TEST_F(BoardBackAtTheFitTest, EveryPathBackToTheFitLeavesNoBarAndStrokesUnderThePointer)
{
    struct Board
    {
        const char *name;
        int page;
        QSize size;
    };
    const QList<Board> boards = {{"16:9 slide, 1140 x 650", 1, {1140, 650}},
                                 {"16:9 slide, 1600 x 915", 1, {1600, 915}},
                                 {"4:3 slide, 1000 x 760", 3, {1000, 760}},
                                 {"portrait page, 895 x 1200", 5, {895, 1200}}};
    struct Path
    {
        const char *name;
        std::function<void(const QSize &size)> back;
    };
    const QList<Path> paths = {
        {"Zoom Out", [this](const QSize &) { board->zoomOut(); }},
        {"Reset", [this](const QSize &) { board->reset(); }},
        {"Zoom Out and a page turn",
         [this](const QSize &) {
             board->zoomOut();
             settle();
             board->goNext();
         }},
        {"Zoom Out, a resize and back",
         [this](const QSize &size) {
             board->zoomOut();
             settle();
             resizeBoard(size + QSize(60, 50));
             settle();
             resizeBoard(size);
         }},
        {"a page turn to another shape, then Reset",
         [this](const QSize &) {
             board->goPrevious();
             settle();
             board->reset();
         }},
        {"a resize while zoomed and back, then Zoom Out",
         [this](const QSize &size) {
             resizeBoard(size + QSize(60, 50));
             settle();
             resizeBoard(size);
             settle();
             board->zoomOut();
         }},
    };
    for (const Board &b : boards)
        for (const Path &path : paths) {
            SCOPED_TRACE(std::string(b.name) + ", " + path.name);
            resizeBoard(b.size);
            for (int turns = 0; shownPage() != b.page && turns < 6; ++turns)
                shownPage() < b.page ? board->goNext() : board->goPrevious();
            ASSERT_EQ(shownPage(), b.page);
            board->reset();
            if (!board->penSelect())
                board->pen()->click();
            ASSERT_TRUE(settle().settled);
            ASSERT_TRUE(documentFitsTheWholeView());

            // Zoom In, three notches of the wheel, and on to the far corner.
            board->zoomIn();
            ASSERT_TRUE(settle().settled);
            wheelAt(QPointF(b.size.width() / 2.0, b.size.height() / 2.0), {3, 3});
            dragTheLayerToItsFarCorner();
            ASSERT_TRUE(settle().settled);

            path.back(b.size);
            ASSERT_TRUE(settle().settled);
            EXPECT_TRUE(documentFitsTheWholeView()) << "back at the fit";
            EXPECT_TRUE(followsTheRule());
            EXPECT_EQ(shownScroll()->horizontalScrollBar()->maximum(), 0);
            EXPECT_EQ(shownScroll()->verticalScrollBar()->maximum(), 0);

            // A stroke from the page's middle starts on the page point under the pointer.
            const QRectF frame = *controller->pageFrame();
            const QPointF middle =
                pdf()->mapTo(&window, QPointF(frame.center().x(), pdf()->height() - frame.center().y()));
            const QPointF under = pagePointAt(middle);
            const std::optional<QPointF> sent = drawAt(shownLayer(), middle);
            ASSERT_TRUE(sent);
            EXPECT_NEAR((sent->x() - under.x()) * frame.width(), 0, 1) << "px across";
            EXPECT_NEAR((sent->y() - under.y()) * frame.height(), 0, 1) << "px down";
        }
}
