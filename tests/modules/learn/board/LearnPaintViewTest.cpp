// The drawing layer: its items, packing, stroke capture from mouse events, erasing, zoom and
// layout against the page.

#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/im/LearnUser.h"
#include "modules/learn/session/LearnBoardModel.h"
#include "modules/learn/session/LearnSingleDraw.h"
#include "modules/learn/util/LearnGlobalInfo.h"
#include "support/GeometryPrinters.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Flattens the path to bare coordinates in drawing order. The element kind is dropped, so a move
// and a line to the same place compare equal.
QList<QPointF> pathPoints(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(QPointF(path.elementAt(i).x, path.elementAt(i).y));
    return points;
}

// What one finished stroke puts on the wire, kept as packed integers so that a test compares exact
// values and needs no tolerance.
struct Sent
{
    int64_t page;
    int64_t color;
    QList<uint64_t> points;
};

// A paint view over an 800 × 1000 page with its own classroom state and a recording sender.
struct Layer
{
    // Stands first because members are built in declaration order: the two references below point
    // into it, and the view's constructor takes its session.
    imtest::Layer classroom;
    LearnGlobalInfo &info = classroom.info;
    LearnUser &user = classroom.user;
    QList<Sent> sent;
    // Page and layer are both 800 by 1000, so a mouse position divides straight into a page
    // fraction: (400, 500) is (0.5, 0.5).
    LearnPaintView view{*classroom.session, QRectF(0, 0, 800, 1000), QSizeF(800, 1000), 0};

    Layer()
    {
        // Set before a gesture runs, since a captured stroke is expected to carry this id as its
        // uid.
        user.learnIMUserId = QStringLiteral("teacher-1");
        // What goes on the wire, packed as the signalling layer packs it.
        view.setStrokeSender([this](const LearnIMWire::Stroke &stroke) {
            const LearnIMWire::StrokeElement element = stroke.pack();
            sent.append({element.page, element.color, element.ptArray});
        });
        view.allowDrawing = true;
    }

    // Delivers the event synchronously, so the event can live on the stack and its effects can be
    // checked as soon as this returns. One point serves as local, scene and global position.
    void mouse(QEvent::Type type, const QPointF &at, Qt::MouseButtons buttons)
    {
        // Qt reports no causing button for a move; the held button appears in the buttons argument
        // alone.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, at, at, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void press(const QPointF &at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton); }
    void drag(const QPointF &at) { mouse(QEvent::MouseMove, at, Qt::LeftButton); }
    // The held buttons describe the state after the event, so a release passes none.
    void release(const QPointF &at) { mouse(QEvent::MouseButtonRelease, at, Qt::NoButton); }
};

// Takes page fractions, not pixels: pack(0.5, 0.5) is 0x13881388, with 5000 ten-thousandths in
// each half.
uint64_t pack(double x, double y)
{
    return LearnIMEncoding::packPoint(x, y);
}

} // namespace

TEST(LearnSingleDrawTest, RebuildsItsPaintedFormFromPageFractions)
{
    // Points are fractions of the page, while the expected path and text rectangle are in units of
    // the frame.
    struct Case
    {
        const char *name;
        DrawType type;
        QList<QPointF> points;
        QRectF textRect;
        bool enabled;
        QRectF frame;
        QList<QPointF> expectedPath;
        QRectF expectedTextRect;
    };
    // Each fraction is multiplied by the frame's size: in the text case (0.1, 0.2) on 1000 by 500
    // puts the corner at (100, 100). The rectangle keeps its 120 by 40 size, the second point has
    // no effect, and the path stays empty.
    const QList<Case> cases = {
        {"line corners", DrawType::LINE, {{0, 0}, {1, 1}}, {}, true, {0, 0, 600, 800}, {{0, 0}, {600, 800}}, {}},
        {"origin ignored", DrawType::LINE, {{0, 0}, {1, 1}}, {}, true, {100, 50, 600, 800}, {{0, 0}, {600, 800}}, {}},
        {"one point", DrawType::LINE, {{0.5, 0.25}}, {}, true, {40, 30, 800, 1000}, {{400, 250}}, {}},
        {"no points", DrawType::LINE, {}, {}, true, {0, 0, 800, 1000}, {}, {}},
        {"beyond the page, unclamped", DrawType::LINE, {{1.05, 0}}, {}, true, {0, 0, 800, 1000}, {{840, 0}}, {}},
        {"text follows its corner",
         DrawType::TEXT,
         {{0.1, 0.2}, {0.3, 0.4}},
         {10, 10, 120, 40},
         true,
         {0, 0, 1000, 500},
         {},
         {100, 100, 120, 40}},
        {"text without points", DrawType::TEXT, {}, {10, 10, 120, 40}, true, {0, 0, 1000, 500}, {}, {10, 10, 120, 40}},
        {"hidden text",
         DrawType::TEXT,
         {{0.1, 0.2}},
         {10, 10, 120, 40},
         false,
         {0, 0, 1000, 500},
         {},
         {10, 10, 120, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearnSingleDraw item;
        item.type = c.type;
        item.stroke.points = c.points;
        item.textRect = c.textRect;
        // Must be set before the rebuild, because a hidden item skips it; that is why the hidden
        // text keeps its corner at (10, 10).
        item.enableDraw = c.enabled;
        item.updatePathWithPdfFrame(c.frame);
        EXPECT_EQ(pathPoints(item.path()), c.expectedPath);
        EXPECT_EQ(item.textRect, c.expectedTextRect);
        // Rebuilding moves and stretches geometry but leaves the item's own text size alone,
        // whatever the frame.
        EXPECT_EQ(item.fontSize, 14);
    }

    // A second rebuild replaces the first; a hidden stroke keeps its path.
    LearnSingleDraw line;
    line.stroke.points = {{0, 0}, {1, 1}};
    line.updatePathWithPdfFrame({0, 0, 600, 800});
    line.updatePathWithPdfFrame({0, 0, 300, 400});
    EXPECT_EQ(pathPoints(line.path()), (QList<QPointF>{{0, 0}, {300, 400}}));
    // With the stroke hidden, the 10 by 10 frame is ignored and the path still ends at (300, 400).
    line.enableDraw = false;
    line.updatePathWithPdfFrame({0, 0, 10, 10});
    EXPECT_EQ(pathPoints(line.path()), (QList<QPointF>{{0, 0}, {300, 400}}));

    // Other tests lean on these defaults: the line above never sets its type, and items built
    // elsewhere count as shown until enableDraw is cleared.
    const LearnSingleDraw fresh;
    EXPECT_EQ(fresh.type, DrawType::LINE);
    EXPECT_EQ(fresh.stroke.color, QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_TRUE(fresh.enableDraw);
    EXPECT_EQ(fresh.scale, 1);
    EXPECT_TRUE(fresh.stroke.points.isEmpty() && fresh.uid.isEmpty() && fresh.text.isEmpty());
}

TEST(LearnPaintViewTest, PacksPointsAndColoursClampedToThePage)
{
    Layer layer;
    // The packed value holds y in the upper 16 bits and x in the lower 16, each in ten-thousandths
    // of the page. For (200.5, 300.25), x is 2506.25, cut to 2506 or 0x09CA, and y is 3002.5, cut
    // to 3002 or 0x0BBA. Points off the page are clamped to 0 or 10000 on each axis separately.
    struct Case
    {
        QPointF point;
        uint64_t packed;
    };
    const QList<Case> points = {
        {{400, 500}, 0x13881388},  {{800, 1000}, 0x27102710}, {{200.5, 300.25}, 0x0BBA09CA},
        {{1000, 500}, 0x13882710}, {{400, 1200}, 0x27101388}, {{0, 0}, 0},
        {{-50, -80}, 0},           {{400, -10}, 0x00001388},
    };
    for (const Case &c : points)
        EXPECT_EQ(layer.view.formatMessagePoint(c.point), c.packed) << c.point.x() << "," << c.point.y();

    // Bytes run alpha, blue, green, red from the top, so (245, 67, 48) becomes FF 30 43 F5. The
    // 64-bit type keeps an opaque colour positive.
    struct ColourCase
    {
        QColor color;
        int64_t packed;
    };
    const QList<ColourCase> colours = {
        {QColor(245, 67, 48), 0xFF3043F5},
        {QColor(Qt::black), 0xFF000000},
        {QColor(Qt::white), 0xFFFFFFFF},
        {QColor(0, 0, 0, 0), 0},
    };
    for (const ColourCase &c : colours)
        EXPECT_EQ(LearnPaintView::convertWithColor(c.color), c.packed) << c.color.name(QColor::HexArgb).toStdString();

    // Packing and placing again loses less than 1/10000 of the page, toward the top-left.
    for (double x = 0; x <= 800; x += 13.37)
        for (double y = 0; y <= 1000; y += 17.71) {
            // The odd step sizes land mostly between ten-thousandths, so the cut-off remainder is
            // really exercised.
            const QPointF back =
                layer.view.convertPercentage(LearnIMEncoding::unpackPoint(layer.view.formatMessagePoint({x, y})));
            // Cutting down means the restored point may not pass the original; 1e-9 only absorbs
            // floating-point noise.
            EXPECT_LE(back.x(), x + 1e-9);
            EXPECT_LE(back.y(), y + 1e-9);
            // One packed unit is 0.08 across the 800 width and 0.1 down the 1000 height, which
            // bounds the loss on each axis.
            EXPECT_LT(x - back.x(), 800.0 / 10000);
            EXPECT_LT(y - back.y(), 1000.0 / 10000);
        }

    // The page origin never takes part.
    layer.view.pdfRect = QRectF(40, 30, 800, 1000);
    // Half of 800 by 1000 gives (400, 500); adding the origin would have given (440, 530).
    EXPECT_EQ(layer.view.convertPercentage({0.5, 0.5}), QPointF(400, 500));
    // An empty page packs nothing and refuses every fraction.
    layer.view.pdfRect = QRectF();
    EXPECT_EQ(layer.view.formatMessagePoint({10, 10}), 0u);
    EXPECT_FALSE(layer.view.convertToPercentage({10, 10}));
}

TEST(LearnPaintViewTest, CapturesStrokesFromMouseEvents)
{
    // A gesture drives the view through real events, then both results are compared: what was sent
    // and what joined the page.
    struct Case
    {
        const char *name;
        int64_t page;
        std::function<void(Layer &)> gesture;
        QList<Sent> expected;
        int items;                // strokes that joined `draws`
        QList<QPointF> drawnPath; // the last item's path (a repeated point adds nothing to it)
    };
    // The same byte order as the packed colours above, so the red component is the lowest byte.
    const int64_t red = 0xFF0000FF;
    const QList<Case> cases = {
        {"click",
         0,
         [](Layer &l) {
             // Press and release each add a point, so a click sends the same point twice, while
             // its path holds it once.
             l.press({400, 500});
             l.release({400, 500});
         },
         {{1, red, {pack(0.5, 0.5), pack(0.5, 0.5)}}},
         1,
         {{400, 500}}},
        {"drag leaving and re-entering the page on every side",
         0,
         [](Layer &l) {
             l.press({100, 100});
             l.drag({200, 200});
             // The four moves from here leave by the right, bottom, left and top in turn. Capture
             // drops such points rather than clamping them, so the stroke goes straight from (200,
             // 200) to (400, 400).
             l.drag({900, 200});
             l.drag({300, 1100});
             l.drag({-5, 300});
             l.drag({300, -1});
             l.drag({400, 400});
             l.release({500, 500});
         },
         {{1, red, {pack(0.125, 0.1), pack(0.25, 0.2), pack(0.5, 0.4), pack(0.625, 0.5)}}},
         1,
         {{100, 100}, {200, 200}, {400, 400}, {500, 500}}},
        {"press off the page starts at the first point on it",
         0,
         [](Layer &l) {
             // The press adds no point, yet the gesture stays live: the drag to (80, 100) becomes
             // the first point, at fraction (0.1, 0.1).
             l.press({-10, 50});
             l.drag({80, 100});
             l.release({160, 200});
         },
         {{1, red, {pack(0.1, 0.1), pack(0.2, 0.2)}}},
         1,
         {{80, 100}, {160, 200}}},
        {"release with nothing started sends nothing",
         0,
         [](Layer &l) {
             // No position of this gesture touches the page, so no stroke comes into being and the
             // release has nothing to finish.
             l.press({-10, -10});
             l.drag({900, 1200});
             l.release({-20, 2000});
         },
         {},
         0,
         {}},
        {"a second release sends nothing more",
         0,
         [](Layer &l) {
             l.press({400, 500});
             l.release({400, 500});
             // The first release cleared the stroke in progress, so this one must neither send nor
             // add an item.
             l.release({400, 500});
         },
         {{1, red, {pack(0.5, 0.5), pack(0.5, 0.5)}}},
         1,
         {{400, 500}}},
        {"page index 2 is sent as 3, in the colour at release",
         2,
         [](Layer &l) {
             l.press({0, 0});
             // Changed in mid-stroke on purpose: the whole stroke goes out blue, which packs as
             // 0xFFFF0000.
             l.info.color = QColor(0, 0, 255);
             // The page's edges count as on the page: (0, 0) and (800, 1000) are both kept,
             // packing to 0 and pack(1, 1).
             l.release({800, 1000});
         },
         {{3, int64_t(0xFFFF0000), {0, pack(1, 1)}}},
         1,
         {{0, 0}, {800, 1000}}},
        {"drawing not allowed",
         0,
         [](Layer &l) {
             l.view.allowDrawing = false;
             l.press({400, 500});
             l.drag({410, 510});
             l.release({420, 520});
         },
         {},
         0,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so strokes and settings from one gesture can't reach the
        // next.
        Layer layer;
        // Set before the gesture because the page index goes out with the stroke, raised by one:
        // index 0 is sent as 1.
        layer.view.page = c.page;
        c.gesture(layer);
        // Stops the test on a mismatch, since the loop below indexes both lists by the expected
        // size.
        ASSERT_EQ(layer.sent.size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(layer.sent[i].page, c.expected[i].page);
            EXPECT_EQ(layer.sent[i].color, c.expected[i].color);
            EXPECT_EQ(layer.sent[i].points, c.expected[i].points);
        }
        // Also guards the calls to last() below, which need a list that isn't empty.
        ASSERT_EQ(layer.view.draws().size(), c.items);
        if (c.items > 0) {
            EXPECT_EQ(pathPoints(layer.view.draws().last()->path()), c.drawnPath);
            EXPECT_EQ(layer.view.draws().last()->uid, QStringLiteral("teacher-1"));
            // The item keeps as many points as were sent, repeats included. A click therefore has
            // two stroke points but one path element.
            EXPECT_EQ(layer.view.draws().last()->stroke.points.size(),
                      layer.sent.isEmpty() ? 0 : layer.sent.last().points.size());
        }
        // Holds for refused and never-started strokes too, so the next press begins with nothing
        // left over.
        EXPECT_FALSE(layer.view.draw) << "a finished stroke is cleared";
    }
}

TEST(LearnPaintViewTest, EveryPressIsReportedWhetherOrNotItDraws)
{
    Layer layer;
    QList<QPointF> pressed;
    // The callback receives the view as well as the point, so a handler can tell which layer was
    // pressed.
    layer.view.touchStartCallBack = [&](const QPointF &point, LearnPaintView *view) {
        EXPECT_EQ(view, &layer.view);
        pressed.append(point);
    };
    // The first press comes with drawing off and the second lies off the page; neither could start
    // a stroke, yet both must be reported.
    layer.view.allowDrawing = false;
    layer.press({30, 40});
    layer.view.allowDrawing = true;
    layer.press({-5, 60});
    // Positions arrive raw, neither clamped to the page nor turned into fractions.
    EXPECT_EQ(pressed, (QList<QPointF>{{30, 40}, {-5, 60}}));
    // Holds the latest press, again unclamped.
    EXPECT_EQ(layer.view.mouseDownPoint, QPointF(-5, 60));
}

TEST(LearnPaintViewTest, ErasesAllOrOneAuthorsItems)
{
    Layer layer;
    for (const char *uid : {"teacher-1", "student-7", "teacher-1"}) {
        auto item = std::make_shared<LearnSingleDraw>();
        item->uid = QString::fromLatin1(uid);
        // Items go in through the board's model, under the page the view shows, and draws() then
        // lists them in the order added.
        layer.classroom.session->board().addItem(layer.view.page, item);
    }
    // An id that matches no item must leave all three shown.
    layer.view.eraseWithUid(QStringLiteral("nobody"));
    for (const auto &item : layer.view.draws())
        EXPECT_TRUE(item->enableDraw);
    layer.view.eraseWithUid(QStringLiteral("student-7"));
    EXPECT_EQ((QList<bool>{layer.view.draws()[0]->enableDraw, layer.view.draws()[1]->enableDraw,
                           layer.view.draws()[2]->enableDraw}),
              (QList<bool>{true, false, true}));
    layer.view.erase();
    // Erasing hides items by clearing enableDraw and doesn't remove them, so the count stays at
    // three.
    EXPECT_EQ(layer.view.draws().size(), 3);
    for (const auto &item : layer.view.draws())
        EXPECT_FALSE(item->enableDraw);
}

// The layer's container is the courseware's document as the PDF view scrolls it, the layer lies
// where the page lies in it, and it is scrolled as the courseware is; nothing else takes part.
TEST(LearnPaintViewTest, LaysTheLayerOverThePageFrame)
{
    // The courseware's scrolling lists its viewport, its current position and its furthest
    // position, in that order. The frame's y runs up, whereas the expected layer's y runs down
    // from the container's top.
    struct Case
    {
        const char *name;
        QRectF frame; // y up from the bottom of a view of viewHeight
        double viewHeight;
        LearnPDFView::Scrolling courseware;
        QSize container;
        QRectF layer;
        QPoint origin;
    };
    // The container is the viewport's size plus the furthest scroll. The layer's corner is the
    // page's place in the viewport plus the current scroll. In the case scrolled both ways, 985 +
    // 655 gives width 1640, x is -300 + 310 = 10, and y is 700 + 500 - 2000 + 812 = 12. An inset
    // viewport's own corner is subtracted: 40 - 10 = 30 across and 300 - 40 - 100 - 20 = 140 down.
    const QList<Case> cases = {
        {"page smaller than the board, centred",
         {120, 40, 760, 560},
         700,
         {{0, 0, 1000, 700}, {0, 0}, {0, 0}},
         {1000, 700},
         {120, 100, 760, 560},
         {0, 0}},
        {"the courseware's vertical bar narrows its viewport",
         {113, -256, 600, 900},
         650,
         {{0, 0, 885, 650}, {0, 0}, {0, 262}},
         {885, 912},
         {113, 6, 600, 900},
         {0, 0}},
        {"page larger than the board, scrolled both ways",
         {-300, -500, 1600, 2000},
         700,
         {{0, 0, 985, 685}, {310, 812}, {655, 1363}},
         {1640, 2048},
         {10, 12, 1600, 2000},
         {310, 812}},
        {"wider than its viewport with its margins only: the right margin stays",
         {8.4, -148.4, 943.2, 1055},
         915,
         {{0, 0, 945, 900}, {0, 0}, {15, 172}},
         {960, 1072},
         {8.4, 8.4, 943.2, 1055},
         {0, 0}},
        {"the same, scrolled to the far corner",
         {-6.6, 23.6, 943.2, 1055},
         915,
         {{0, 0, 945, 900}, {15, 172}, {15, 172}},
         {960, 1072},
         {8.4, 8.4, 943.2, 1055},
         {15, 172}},
        {"a viewport inset in its view",
         {40, 40, 200, 100},
         300,
         {{10, 20, 380, 260}, {0, 0}, {0, 0}},
         {380, 260},
         {30, 140, 200, 100},
         {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PaintConstraints result = PaintConstraints::compute(c.frame, c.viewHeight, c.courseware);
        EXPECT_EQ(result.container, c.container);
        EXPECT_EQ(result.layer, c.layer);
        EXPECT_EQ(result.origin, c.origin);
    }

    // Applied without a PDF view: the layer takes its rectangle inside the container, which its
    // scroll view holds.
    Layer layer;
    LearnScrollView scroll;
    scroll.resize(1000, 700);
    auto *container = new QWidget;
    scroll.setDocumentView(container);
    layer.view.setParent(container);
    layer.view.scroll = &scroll;
    // The scroll view and the minimum size are both 1000 by 700, so this frame must come out as in
    // the first case: 700 - 40 - 560 puts the top at 100.
    layer.view.minSize = QSizeF(1000, 700);
    layer.view.updatePaintConstraints(QRectF(120, 40, 760, 560));
    EXPECT_EQ(layer.view.geometry(), QRect(120, 100, 760, 560));
    EXPECT_EQ(container->size(), QSize(1000, 700));
    // A Qt parent deletes its children, but the view is a member of the fixture. It has to leave
    // the container before the container is destroyed, or it would be destroyed twice.
    layer.view.setParent(nullptr);
}

TEST(LearnPaintViewTest, ZoomRescalesShownItemsAndTheSharedTextSize)
{
    Layer layer;
    auto shown = std::make_shared<LearnSingleDraw>();
    shown->stroke.points = {{0.5, 0.5}};
    auto hidden = std::make_shared<LearnSingleDraw>();
    hidden->stroke.points = {{0.5, 0.5}};
    hidden->pageSize = QSizeF(2, 2); // painted at (1, 1)
    // Hidden before the zoom, so its path must still show the old (1, 1) afterwards.
    hidden->enableDraw = false;
    for (const auto &item : {shown, hidden})
        layer.classroom.session->board().addItem(layer.view.page, item);
    LearnScrollView scroll;
    layer.view.scroll = &scroll;

    // The text size is 14 times the factor divided by pdfscale: 14 × 2 / 1 = 28, 14 × 1 / 0.5 = 28
    // and 14 × 1 / 2 = 7.
    struct Case
    {
        double pdfscale;
        double factor;
        double fontSize;
    };
    // A zero or non-finite scale keeps the last text size.
    const QList<Case> cases = {{1, 2, 28}, {0.5, 1, 28}, {0, 3, 28}, {std::nan(""), 3, 28}, {2, 1, 7}};
    // All cases run on one board, so their order matters: the zero and NaN rows expect the 28 left
    // by the row before them.
    for (const Case &c : cases) {
        layer.classroom.session->board().setPdfscale(c.pdfscale);
        layer.view.scale(c.factor, QRectF(0, 0, 600, 800));
        EXPECT_EQ(layer.classroom.session->board().fontSize(), c.fontSize) << c.pdfscale << " " << c.factor;
        // The scroll view takes the factor even when pdfscale is unusable and the text size stays
        // put.
        EXPECT_EQ(scroll.pdfScale, c.factor);
    }
    EXPECT_EQ(layer.view.pdfRect, QRectF(0, 0, 600, 800));
    // Half of the new 600 by 800 page, so the shown item has followed the zoom.
    EXPECT_EQ(pathPoints(shown->path()), (QList<QPointF>{{300, 400}}));
    EXPECT_EQ(pathPoints(hidden->path()), (QList<QPointF>{{1, 1}}));
}

TEST(LearnPaintViewTest, PaintsShownStrokesOnly)
{
    Layer layer;
    layer.view.resize(200, 200);
    // Page and widget have the same size, so fractions turn directly into pixels of the grabbed
    // image: 0.5 is pixel 100.
    layer.view.pdfRect = QRectF(0, 0, 200, 200);
    auto blue = std::make_shared<LearnSingleDraw>();
    blue->stroke.color = Qt::blue;
    blue->stroke.points = {{0.1, 0.5}, {0.9, 0.5}};
    auto hidden = std::make_shared<LearnSingleDraw>();
    hidden->stroke.color = Qt::green;
    // A vertical line at x = 100 that crosses the blue one at (100, 100), so that pixel would
    // reveal it if it were painted over the blue.
    hidden->stroke.points = {{0.5, 0.1}, {0.5, 0.9}};
    for (const auto &item : {blue, hidden}) {
        item->updatePathWithPdfFrame(layer.view.pdfRect);
        layer.classroom.session->board().addItem(layer.view.page, item);
    }
    // Hidden after its path was built, so what keeps it out of the picture is the flag and not an
    // empty path.
    hidden->enableDraw = false;
    // Renders the widget into an image without showing it on screen.
    const QImage image = layer.view.grab().toImage();
    EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::blue));
    // This pixel lies on the hidden line alone. Zero alpha shows that nothing was painted there
    // and that the layer's background is transparent; (20, 20), off both lines, checks the
    // background again.
    EXPECT_EQ(image.pixelColor(100, 40).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 20).alpha(), 0);
}

// The layer paints again into the picture it already holds: nothing of the earlier picture
// may show through after an erase or a change of the page's items.
TEST(LearnPaintViewTest, APictureDrawnAgainKeepsNothingOfTheOldOne)
{
    // The two flags say which of the strokes must still be visible once the change has been made.
    struct Case
    {
        const char *name;
        std::function<void(LearnPaintView &view, LearnBoardModel &board)> change;
        bool blueShown, redShown;
    };
    // The last case changes nothing and expects both strokes, which shows that repainting doesn't
    // lose items by itself.
    const QList<Case> cases = {
        {"erase all", [](LearnPaintView &view, LearnBoardModel &) { view.erase(); }, false, false},
        {"erase one author",
         [](LearnPaintView &view, LearnBoardModel &) { view.eraseWithUid(QStringLiteral("student-7")); }, false, true},
        {"items replaced",
         [](LearnPaintView &view, LearnBoardModel &board) {
             // A shared reference of its own keeps the red stroke alive while openPage empties the
             // page; it is then added back as the sole item.
             const LearnSingleDrawRef last = view.draws().last();
             board.openPage(view.page);
             board.addItem(view.page, last);
             // The items were swapped on the board directly, so this case tells the view itself
             // that its held picture is out of date.
             view.invalidatePicture();
         },
         false, true},
        {"an erase through the board's model",
         [](LearnPaintView &view, LearnBoardModel &board) { board.erase(view.page, QStringLiteral("teacher-1")); },
         true, false},
        {"nothing changed", [](LearnPaintView &, LearnBoardModel &) {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layer layer;
        layer.view.resize(200, 200);
        layer.view.pdfRect = QRectF(0, 0, 200, 200);
        const auto stroke = [&](const char *uid, QColor color, QList<QPointF> points) {
            auto item = std::make_shared<LearnSingleDraw>();
            item->uid = QString::fromLatin1(uid);
            item->stroke.color = color;
            item->stroke.points = std::move(points);
            // The path is built before the item joins the board, against the same rectangle the
            // view paints.
            item->updatePathWithPdfFrame(layer.view.pdfRect);
            layer.classroom.session->board().addItem(layer.view.page, item);
        };
        // Blue runs along y = 100 from x = 20 to 180, and red along x = 100 from y = 20 to 60.
        // They don't meet, so each sampled pixel belongs to one stroke.
        stroke("student-7", Qt::blue, {{0.1, 0.5}, {0.9, 0.5}});
        stroke("teacher-1", Qt::red, {{0.5, 0.1}, {0.5, 0.3}});
        // This first grab fills the picture the layer holds; without it the second would have no
        // old content to let through.
        const QImage before = layer.view.grab().toImage();
        ASSERT_EQ(before.pixelColor(40, 100), QColor(Qt::blue));
        ASSERT_EQ(before.pixelColor(100, 40), QColor(Qt::red));
        c.change(layer.view, layer.classroom.session->board());
        const QImage after = layer.view.grab().toImage();
        // A stroke that is gone must leave a fully transparent pixel, since a faint remainder or
        // another colour would also mean old content.
        const auto shown = [&](QPoint at, QColor color, bool expected) {
            if (expected)
                EXPECT_EQ(after.pixelColor(at), color);
            else
                EXPECT_EQ(after.pixelColor(at).alpha(), 0) << after.pixelColor(at).name().toStdString();
        };
        shown({40, 100}, Qt::blue, c.blueShown);
        shown({100, 40}, Qt::red, c.redShown);
    }
}
