// The drawing layer over the courseware: for every page shape, board size and zoom step the layout
// settles, the layer scrolls exactly as far as the courseware and lies over its page (at the start,
// at the far corner and after the board re-applies the page frame), and every way the teacher
// scrolls the layer takes the courseware along.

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
};

} // namespace

TEST_F(BoardLayerLayoutTest, EveryShapeSizeAndZoomSettlesWithTheLayerOverThePage)
{
    // The classroom's opening size, tall ones, and sizes where a page with its margins is just
    // wider or taller than the board.
    const QList<QSize> sizes = {{744, 650}, {744, 900}, {960, 915}, {895, 1200}, {1600, 1000}, {800, 1400}};
    // Zoom steps from the fit: one out, the fit, and in.
    const QList<int> steps = {-1, 0, 1, 2, 3};
    int rows = 0;
    for (const QSize &size : sizes) {
        resizeBoard(size);
        for (qsizetype shape = 0; shape < kShapes.size(); ++shape) {
            while (shownPage() < shape)
                board->goNext();
            while (shownPage() > shape)
                board->goPrevious();
            for (int step : steps) {
                std::ostringstream row;
                row << kShapes[shape].width() << " x " << kShapes[shape].height() << " pt page, board " << size.width()
                    << " x " << size.height() << ", zoom step " << step;
                SCOPED_TRACE(row.str());
                ++rows;
                pdf()->scrollDocumentTo(QPointF(0, 0));
                board->reset();
                for (int i = 0; i < std::abs(step); ++i)
                    step > 0 ? board->zoomIn() : board->zoomOut();
                const Settling start = settle();
                ASSERT_TRUE(start.settled) << "never settles: " << describe(start);
                EXPECT_LE(start.passes, 8) << describe(start);
                EXPECT_TRUE(overThePage()) << "at the start";
                if (step <= 0) {
                    // The whole document fits: no bar, not even one of a pixel's rounding.
                    EXPECT_EQ(pdf()->scrollView()->horizontalScrollBar()->maximum(), 0);
                    EXPECT_EQ(pdf()->scrollView()->verticalScrollBar()->maximum(), 0);
                }

                // The teacher drags both of the layer's bars to their ends.
                LearnScrollView *scroll = shownScroll();
                ASSERT_TRUE(scroll);
                for (QScrollBar *bar : {scroll->horizontalScrollBar(), scroll->verticalScrollBar()})
                    if (bar->isVisible())
                        dragToTheEnd(bar);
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
            }
        }
    }
    EXPECT_EQ(rows, sizes.size() * kShapes.size() * steps.size());
}

namespace {

// Chooses the entry of the menu that pops up, once it is up; gives up and closes it after a bound.
void chooseFromPopup(const QString &text, int tries = 50)
{
    QTimer::singleShot(0, qApp, [text, tries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            if (tries > 0)
                chooseFromPopup(text, tries - 1);
            return;
        }
        for (QAction *action : menu->actions())
            if (action->text() == text) {
                menu->setActiveAction(action);
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(menu, &enter);
                return;
            }
        ADD_FAILURE() << "no menu entry " << text.toStdString();
        menu->close();
    });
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
             const QPoint at(bar->width() / 2, bar->height() * 3 / 4);
             chooseFromPopup(QScrollBar::tr("Scroll here"));
             QContextMenuEvent menu(QContextMenuEvent::Mouse, at, bar->mapToGlobal(at));
             QApplication::sendEvent(bar, &menu);
             // The menu waits for its choice without a loop of its own: the class goes on.
             EXPECT_TRUE(QApplication::activePopupWidget()) << "the menu is up once the press is handled";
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
