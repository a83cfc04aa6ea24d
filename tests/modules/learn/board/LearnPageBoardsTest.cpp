// Page layers over the courseware: building and switching them, held strokes, what the class
// draws, writes and erases (in arrival order, pages and points checked), and a stroke keeping its
// spot on the page across zoom, reset and resize.

#include "modules/learn/board/LearnPageBoards.h"
#include "general/utils/Preferences.h"
#include "models/LessonPdf.h"
#include "modules/learn/board/BoardTestSupport.h"
#include "modules/learn/board/LearnPDFView.h"
#include "modules/learn/board/LearnPaintView.h"
#include "modules/learn/board/LearnScrollView.h"
#include "modules/learn/board/PVPDFController.h"
#include "modules/learn/im/LearnIMEncoding.h"
#include "modules/learn/im/LearnIMTestSupport.h"
#include "modules/learn/session/LearnBoardModel.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using boardtest::drain;

namespace {

class PageBoardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Preferences::setResourcePath(root.path());
        QDir(root.path()).mkpath(QStringLiteral("m1"));
        ASSERT_TRUE(boardtest::writeSamplePdf(root.filePath(QStringLiteral("m1/lesson.pdf")), 5, QSizeF(600, 800)));
        layer.user.teacherId = QStringLiteral("teacher-1");
        LessonPdf pdf;
        pdf.setMid(QStringLiteral("m1"));
        pdf.setPath(QStringLiteral("http://127.0.0.1:9/lesson.pdf"));
        board.resize(900, 650);
        controller = new PVPDFController(*layer.session, pdf, &board);
        controller->setGeometry(board.rect());
        pages = std::make_unique<LearnPageBoards>(*layer.session, &board, controller);
        board.show();
        drain();
        ASSERT_TRUE(controller->document());
        pages->createNewWhiteBoardWithPage(0);
    }
    void TearDown() override { Preferences::setResourcePath(std::nullopt); }

    LearnPaintView *layerOf(int64_t page) const { return pages->paintViews.value(page); }
    static uint64_t pack(double x, double y) { return LearnIMEncoding::packPoint(x, y); }

    QTemporaryDir root;
    imtest::Layer layer;
    QWidget board;
    PVPDFController *controller = nullptr;
    std::unique_ptr<LearnPageBoards> pages;
};

} // namespace

TEST_F(PageBoardsTest, HeldStrokesWaitForTheirPage)
{
    const uint32_t red = 0xFF0000FF;
    pages->receiveStroke(QStringLiteral("student-7"), 3, red, {pack(0.25, 0.5), pack(0.5, 0.5)});
    pages->receiveStroke(QStringLiteral("student-7"), 3, red | 0x00FF00, {pack(0.1, 0.1)});
    drain();
    ASSERT_FALSE(layerOf(2));
    EXPECT_EQ(layer.session->board().count(), 2);

    // Turning to page 3 builds its layer with both, in arrival order.
    controller->onChangePageMessage(QStringLiteral("teacher-1"), 3);
    pages->newPageWithOldPage(0, 2);
    LearnPaintView *third = layerOf(2);
    ASSERT_TRUE(third);
    ASSERT_EQ(third->draws().size(), 2);
    EXPECT_EQ(third->draws()[0]->stroke.points, (QList<QPointF>{{0.25, 0.5}, {0.5, 0.5}}));
    EXPECT_EQ(third->draws()[0]->path().elementAt(0), third->convertPercentage({0.25, 0.5}));
    EXPECT_EQ(third->draws()[1]->stroke.color, QColor(255, 255, 0));
    EXPECT_EQ(layer.session->board().count(), 0);
    EXPECT_FALSE(pages->paintScollViews.value(0)->isVisible());
    EXPECT_TRUE(pages->paintScollViews.value(2)->isVisible());
    EXPECT_EQ(pages->zoomDelegate(), third);
}

// Held and shown strokes follow one rule in arrival order: an erase removes (held) or hides (shown)
// every earlier item of its sender on its page, of everyone when the teacher erases; what comes
// after it stays.
TEST_F(PageBoardsTest, AnEraseTakesEarlierItemsOfItsSenderHeldOrShown)
{
    const uint32_t red = 0xFF0000FF;
    struct Case
    {
        const char *name;
        std::function<void()> send;
        QList<uint64_t> onPage3; // the first point of each stroke page 3 shows when opened
    };
    const QList<Case> cases = {
        {"a stroke and an erase in one turn: the stroke does not come back",
         [&] {
             pages->receiveStroke("student-7", 3, red, {pack(0.1, 0.1)});
             pages->receiveErase("student-7", 3);
         },
         {}},
        {"one student's erase leaves the other's held strokes",
         [&] {
             pages->receiveStroke("student-7", 3, red, {pack(0.1, 0.1)});
             pages->receiveStroke("student-8", 3, red, {pack(0.2, 0.2)});
             pages->receiveErase("student-7", 3);
         },
         {pack(0.2, 0.2)}},
        {"what arrives after the erase stays",
         [&] {
             pages->receiveStroke("student-7", 3, red, {pack(0.1, 0.1)});
             drain();
             pages->receiveErase("student-7", 3);
             pages->receiveStroke("student-7", 3, red, {pack(0.3, 0.3)});
         },
         {pack(0.3, 0.3)}},
        {"the teacher's erase takes everyone's",
         [&] {
             pages->receiveStroke("student-7", 3, red, {pack(0.1, 0.1)});
             pages->receiveStroke("student-8", 3, red, {pack(0.2, 0.2)});
             pages->receiveErase("teacher-1", 3);
             pages->receiveStroke("student-8", 3, red, {pack(0.4, 0.4)});
         },
         {pack(0.4, 0.4)}},
        {"an erase of another page takes nothing here",
         [&] {
             pages->receiveStroke("student-7", 3, red, {pack(0.1, 0.1)});
             pages->receiveErase("teacher-1", 4);
         },
         {pack(0.1, 0.1)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        layer.session->board().clear();
        delete pages->paintScollViews.take(2).data();
        pages->paintViews.remove(2);
        c.send();
        drain();
        controller->onChangePageMessage(QStringLiteral("teacher-1"), 3);
        pages->newPageWithOldPage(0, 2);
        LearnPaintView *third = layerOf(2);
        ASSERT_TRUE(third);
        QList<uint64_t> shown;
        for (const auto &item : third->draws())
            if (item->enableDraw && !item->stroke.points.isEmpty())
                shown.append(
                    LearnIMEncoding::packPoint(item->stroke.points.first().x(), item->stroke.points.first().y()));
        EXPECT_EQ(shown, c.onPage3);
        pages->newPageWithOldPage(2, 0);
    }

    // On an opened page the same rule hides: one student's erase leaves the other's strokes.
    LearnPaintView *first = layerOf(0);
    const qsizetype before = first->draws().size();
    pages->receiveStroke("student-7", 1, red, {pack(0.1, 0.1)});
    pages->receiveStroke("student-8", 1, red, {pack(0.2, 0.2)});
    pages->receiveErase("student-7", 1);
    pages->receiveStroke("student-7", 1, red, {pack(0.3, 0.3)});
    drain();
    QList<bool> visible;
    for (qsizetype i = before; i < first->draws().size(); ++i)
        visible.append(first->draws()[i]->enableDraw);
    EXPECT_EQ(visible, (QList<bool>{false, true, true}));
}

TEST_F(PageBoardsTest, AppliesWhatTheClassSendsInArrivalOrder)
{
    LearnPaintView *first = layerOf(0);
    ASSERT_TRUE(first);
    struct Case
    {
        const char *name;
        std::function<void()> send;
        QList<bool> shown; // enableDraw of each item afterwards
    };
    const QList<Case> cases = {
        {"a stroke", [&] { pages->receiveStroke("student-7", 1, 0x800000FF, {pack(0.25, 0.5)}); }, {true}},
        {"the teacher's stroke",
         [&] { pages->receiveStroke("teacher-1", 1, 0xFF000000, {pack(0.5, 0.5)}); },
         {true, true}},
        {"a student's erase hides only theirs", [&] { pages->receiveErase("student-7", 1); }, {false, true}},
        {"a stroke then an erase: erased",
         [&] {
             pages->receiveStroke("student-7", 1, 0xFF0000FF, {pack(0.3, 0.3)});
             pages->receiveErase("student-7", 1);
         },
         {false, true, false}},
        {"pages outside the document are dropped",
         [&] {
             pages->receiveStroke("student-7", 0, 0xFF0000FF, {pack(0.3, 0.3)});
             pages->receiveStroke("student-7", 6, 0xFF0000FF, {pack(0.3, 0.3)});
             pages->receiveErase("teacher-1", 6);
         },
         {false, true, false}},
        {"the teacher's erase clears the page", [&] { pages->receiveErase("teacher-1", 1); }, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        drain();
        QList<bool> shown;
        for (const auto &item : first->draws())
            shown.append(item->enableDraw);
        EXPECT_EQ(shown, c.shown);
    }
    EXPECT_EQ(layer.session->board().count(), 0);
    // The first stroke: red at alpha 128/255, placed at its fractions of the page.
    EXPECT_EQ(first->draws()[0]->stroke.color, QColor(255, 0, 0, 128));
    EXPECT_EQ(first->draws()[0]->path().elementAt(0),
              QPointF(first->pdfRect.width() * 0.25, first->pdfRect.height() * 0.5));

    // A point with bits above 31 stays on the page.
    pages->receiveStroke("student-7", 1, 0xFF0000FF, {(uint64_t(1) << 40) | pack(0.5, 0.5)});
    drain();
    EXPECT_LE(first->draws().last()->stroke.points.first().y(), 1.0);
}

TEST_F(PageBoardsTest, TextsAndTheirPages)
{
    LearnPaintView *first = layerOf(0);
    const QSizeF page = first->pdfRect.size();
    pages->receiveText("student-7", 1, 0xFF0000FF, {pack(0.2, 0.1), pack(0.6, 0.2)}, 18, QStringLiteral("Hello"));
    pages->receiveText("student-7", 1, 0xFF0000FF, {pack(0.2, 0.1)}, 18, QStringLiteral("One corner"));
    drain();
    ASSERT_EQ(first->draws().size(), 2);
    const auto &text = first->draws()[0];
    EXPECT_EQ(text->type, DrawType::TEXT);
    EXPECT_EQ(text->text, QStringLiteral("Hello"));
    EXPECT_EQ(text->fontSize, 18);
    EXPECT_NEAR(text->textRect.x(), page.width() * 0.2, 1e-6);
    EXPECT_NEAR(text->textRect.width(), page.width() * 0.4, 1e-6);
    EXPECT_NEAR(text->textRect.height(), page.height() * 0.1 + 10, 1e-6);
    EXPECT_EQ(first->draws()[1]->textRect, QRectF());
    EXPECT_TRUE(first->draws()[1]->stroke.points.isEmpty());

    // A text for page 4, not on show: its layer is built hidden and unlinked.
    pages->receiveText("student-7", 4, 0xFF0000FF, {pack(0.5, 0.5), pack(0.7, 0.6)}, 18, QStringLiteral("Later"));
    drain();
    ASSERT_TRUE(layerOf(3));
    EXPECT_FALSE(pages->paintScollViews.value(3)->isVisible());
    EXPECT_EQ(pages->paintScollViews.value(3)->pdfView, nullptr);
    EXPECT_EQ(pages->zoomDelegate(), first);
    EXPECT_TRUE(pages->paintScollViews.value(0)->isVisible());
    // Shown later, it takes its place and the zoom.
    controller->onChangePageMessage(QStringLiteral("teacher-1"), 4);
    pages->newPageWithOldPage(0, 3);
    EXPECT_TRUE(pages->paintScollViews.value(3)->isVisible());
    EXPECT_EQ(pages->zoomDelegate(), layerOf(3));
    EXPECT_NEAR(layerOf(3)->draws()[0]->textRect.x(), layerOf(3)->pdfRect.width() * 0.5, 1e-6);
}

TEST_F(PageBoardsTest, AStrokeKeepsItsSpotOnThePage)
{
    LearnPaintView *first = layerOf(0);
    pages->receiveStroke("student-7", 1, 0xFF0000FF, {pack(0.5, 0.5)});
    drain();
    auto spot = [&] {
        // Where the stroke's point is in the board, and where that fraction of the page is.
        const QPointF drawn = first->mapTo(&board, first->draws()[0]->path().elementAt(0));
        const QRectF frame = *controller->pageFrame();
        const QPointF pageTopLeft = controller->pdfView()->mapTo(
            &board, QPointF(frame.x(), controller->pdfView()->height() - frame.y() - frame.height()));
        return std::make_pair(drawn, pageTopLeft + QPointF(frame.width() * 0.5, frame.height() * 0.5));
    };
    struct Step
    {
        const char *name;
        std::function<void()> act;
    };
    const QList<Step> steps = {
        {"as built", [] {}},
        {"zoomed in",
         [&] {
             controller->pdfView()->zoomIn();
             pages->notifyPaintView();
         }},
        {"zoomed in again",
         [&] {
             controller->pdfView()->zoomIn();
             pages->notifyPaintView();
         }},
        {"reset",
         [&] {
             controller->adjustPDFSize();
             pages->notifyPaintView();
         }},
        {"zoomed out",
         [&] {
             controller->pdfView()->zoomOut();
             pages->notifyPaintView();
         }},
        {"resized",
         [&] {
             board.resize(1100, 700);
             controller->setGeometry(board.rect());
             drain();
             pages->updatePaintMinSize();
             pages->notifyPaintView();
         }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        drain();
        const auto [drawn, expected] = spot();
        EXPECT_NEAR(drawn.x(), expected.x(), 1.5);
        EXPECT_NEAR(drawn.y(), expected.y(), 1.5);
    }
}

// What a member leaves is bounded in memory, not only in points: each item counts its fixed cost
// beside its points, so a page holds fewer full strokes than its bound of strokes.
TEST_F(PageBoardsTest, EachReceivedItemCountsItsFixedCost)
{
    using Model = LearnBoardModel;
    QList<uint64_t> points;
    for (int i = 0; i < 100; ++i)
        points.append(pack(i / 100.0, 0.5));
    for (int64_t i = 0; i < Model::kMaxStrokesPerMemberOnPage; ++i)
        pages->receiveStroke("student-7", 2, 0xFF0000FF, points);
    drain();
    const LearnBoardModel &model = layer.session->board();
    EXPECT_EQ(model.count(), Model::kMaxPointsPerMemberOnPage / (100 + Model::kItemCostPoints));
    EXPECT_EQ(model.pointsOf("student-7", 1), model.count() * (100 + Model::kItemCostPoints));
}

// While the document's pages are unknown every page number is accepted: a member's held items on
// all pages together stay within one page's bound, and once the document arrives those held for
// pages it does not have are dropped, with one log line, and free what they counted.
TEST_F(PageBoardsTest, HeldItemsAreBoundedWhileThePagesAreUnknown)
{
    using Model = LearnBoardModel;
    const LearnBoardModel &model = layer.session->board();
    // The courseware does not open: no document, its pages unknown.
    controller->updatePDFView(root.filePath(QStringLiteral("m1/missing.pdf")));
    ASSERT_EQ(model.pageCount(), 0);

    LogCapture log;
    // Empty strokes over pages 1 to 50,000; page 1's layer shows its two.
    for (int i = 0; i < 100000; ++i)
        pages->receiveStroke("student-7", 1 + i % 50000, 0xFF0000FF, {});
    drain();
    EXPECT_EQ(model.count(), Model::kMaxStrokesPerMemberOnPage);
    EXPECT_EQ(model.heldStrokesOf("student-7"), model.count());
    EXPECT_LE(model.heldPointsOf("student-7"), Model::kMaxPointsPerMemberOnPage);
    EXPECT_EQ(model.pointsOf("student-7"), (model.count() + 2) * Model::kItemCostPoints);
    EXPECT_EQ(log.text().count(QStringLiteral("board items from student-7 dropped")), 1) << log.text().toStdString();
    // Another member is not crowded out.
    pages->receiveStroke("student-8", 9, 0xFF0000FF, {});
    drain();
    EXPECT_EQ(model.heldStrokesOf("student-8"), 1);

    // A three-page document arrives: what is held for pages 2 and 3 stays.
    ASSERT_TRUE(boardtest::writeSamplePdf(root.filePath(QStringLiteral("m1/three.pdf")), 3, QSizeF(600, 800)));
    controller->updatePDFView(root.filePath(QStringLiteral("m1/three.pdf")));
    ASSERT_EQ(model.pageCount(), 3);
    EXPECT_EQ(model.count(), 2);
    EXPECT_EQ(model.heldStrokesOf("student-7"), 2);
    EXPECT_EQ(model.heldStrokesOf("student-8"), 0);
    EXPECT_EQ(model.pointsOf("student-7"), 4 * Model::kItemCostPoints);
    EXPECT_EQ(model.pointsOf("student-8"), 0);
    EXPECT_EQ(log.text().count(QStringLiteral("held board items dropped")), 1) << log.text().toStdString();
    // The room they took is free again.
    pages->receiveStroke("student-7", 2, 0xFF0000FF, {});
    drain();
    EXPECT_EQ(model.count(), 3);
}

// A received text keeps its first 2,000 UTF-16 units, cut between characters; a member's texts on
// one page hold 20,000 units together, the rest dropped with one log line for the burst.
TEST_F(PageBoardsTest, ReceivedTextsAreBounded)
{
    using Model = LearnBoardModel;
    const QList<uint64_t> corners = {pack(0.1, 0.1), pack(0.5, 0.2)};
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
    LogCapture log;
    struct Case
    {
        const char *name;
        QString sent;
        QString kept;
    };
    const QList<Case> cases = {
        {"a megabyte", QString(1000000, QLatin1Char('a')), QString(Model::kMaxTextUnits, QLatin1Char('a'))},
        {"a surrogate pair across the bound",
         QString(Model::kMaxTextUnits - 1, QLatin1Char('a')) + smile + QStringLiteral("bc"),
         QString(Model::kMaxTextUnits - 1, QLatin1Char('a'))},
        {"a pair just within", QString(Model::kMaxTextUnits - 2, QLatin1Char('a')) + smile + QStringLiteral("bc"),
         QString(Model::kMaxTextUnits - 2, QLatin1Char('a')) + smile},
        {"a short text", QStringLiteral("Hello"), QStringLiteral("Hello")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pages->receiveText("student-7", 2, 0xFF0000FF, corners, 18, c.sent);
        drain();
        ASSERT_TRUE(layerOf(1));
        ASSERT_FALSE(layerOf(1)->draws().isEmpty());
        EXPECT_EQ(layerOf(1)->draws().last()->text, c.kept);
    }

    // Page 1: ten texts of 2,000 units fill the member's room there.
    const QString full(Model::kMaxTextUnits, QLatin1Char('x'));
    for (int i = 0; i < 12; ++i)
        pages->receiveText("student-7", 1, 0xFF0000FF, corners, 18, full);
    pages->receiveText("student-7", 1, 0xFF0000FF, corners, 18, QStringLiteral("one more"));
    // Another member, and the same member on page 3, are not crowded out.
    pages->receiveText("student-8", 1, 0xFF0000FF, corners, 18, full);
    pages->receiveText("student-7", 3, 0xFF0000FF, corners, 18, full);
    drain();
    QStringList owners;
    for (const auto &item : layerOf(0)->draws())
        owners.append(item->uid);
    EXPECT_EQ(owners.count(QStringLiteral("student-7")), Model::kMaxTextUnitsPerMemberOnPage / Model::kMaxTextUnits);
    EXPECT_EQ(owners.count(QStringLiteral("student-8")), 1);
    EXPECT_EQ(layer.session->board().textUnitsOf("student-7", 0), Model::kMaxTextUnitsPerMemberOnPage);
    ASSERT_TRUE(layerOf(2));
    EXPECT_EQ(layerOf(2)->draws().size(), 1);
    EXPECT_EQ(log.text().count(QStringLiteral("board items from student-7 dropped")), 1) << log.text().toStdString();
}
