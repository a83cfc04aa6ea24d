// A class's board model: the strokes held for pages not yet shown, the items shown, what each
// member has used.

#include "modules/learn/session/LearnBoardModel.h"
#include "modules/learn/session/LearnSingleDraw.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

LearnIMMessage stroke(int64_t page, uint64_t point, const QString &sender = "20001")
{
    LearnIMMessage m;
    m.senderId = sender;
    m.stroke = LearnIMWire::Stroke::unpack({page, 0xFF0000FF, {point}, sender});
    return m;
}

TEST(LearnBoardModelTest, StartsEmpty)
{
    const LearnBoardModel board;
    EXPECT_EQ(board.pdfscale(), 1.0);
    EXPECT_EQ(board.pdfHeight(), 1.0);
    EXPECT_EQ(board.fontSize(), 14.0);
    EXPECT_TRUE(board.held().isEmpty());
}

TEST(LearnBoardModelTest, HeldStrokesReplayInArrivalOrderOnce)
{
    LearnBoardModel board;
    ASSERT_TRUE(board.hold(stroke(3, 1)));
    ASSERT_TRUE(board.hold(stroke(3, 2)));
    ASSERT_EQ(board.held().keys(), QList<int64_t>{2});
    EXPECT_EQ(board.held()[2][0].stroke.page, 3);
    EXPECT_EQ(board.held()[2][0].stroke.pack().color, 0xFF0000FF);

    const auto replay = board.take(2);
    ASSERT_TRUE(replay.has_value());
    ASSERT_EQ(replay->size(), 2);
    EXPECT_EQ(replay->at(0).stroke.pack().ptArray, QList<uint64_t>{1});
    EXPECT_EQ(replay->at(1).stroke.pack().ptArray, QList<uint64_t>{2});
    // Replayed: an empty list stays, and a second replay draws nothing.
    EXPECT_TRUE(board.take(2)->isEmpty());
    EXPECT_FALSE(board.take(5).has_value());
}

TEST(LearnBoardModelTest, StrokesOutsideTheDocumentAreNotHeld)
{
    LearnBoardModel board;
    EXPECT_FALSE(board.hold(stroke(0, 1)));
    EXPECT_FALSE(board.hold(stroke(-4, 1)));
    board.setPageCount(2);
    EXPECT_TRUE(board.hold(stroke(2, 1)));
    EXPECT_FALSE(board.hold(stroke(3, 1)));
    EXPECT_EQ(board.count(), 1);
    EXPECT_FALSE(board.held().contains(-1));
}

// What one member can leave is bounded on each page and in the class, so that no member crowds
// out another; beyond it items are dropped with one log line a burst.
TEST(LearnBoardModelTest, BoundsWhatEachMemberLeaves)
{
    using Model = LearnBoardModel;
    struct Case
    {
        const char *name;
        int64_t points;   // of each item
        int64_t admitted; // items admitted on page 1 before the first drop
    };
    const QList<Case> cases = {
        {"strokes on a page", 1, Model::kMaxStrokesPerMemberOnPage},
        {"points on a page", 300000, Model::kMaxPointsPerMemberOnPage / 300000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        int64_t admitted = 0;
        while (model.admit("20001", 0, c.points))
            ++admitted;
        EXPECT_EQ(admitted, c.admitted);
        // The other member and the other page are untouched by it.
        EXPECT_TRUE(model.admit("20002", 0, c.points));
        EXPECT_TRUE(model.admit("20001", 1, c.points));
    }

    // Over the class: pages each within their bound, the member's sum is not. An item counts its
    // fixed cost beside its points.
    Model model;
    int64_t page = 0;
    while (model.admit("20001", page, Model::kMaxPointsPerMemberOnPage / 2 - Model::kItemCostPoints))
        ++page;
    EXPECT_EQ(page, Model::kMaxPointsPerMemberInClass / (Model::kMaxPointsPerMemberOnPage / 2));
    EXPECT_EQ(model.pointsOf("20001"), Model::kMaxPointsPerMemberInClass);
    EXPECT_TRUE(model.admit("20002", 0, Model::kMaxPointsPerMemberOnPage - Model::kItemCostPoints));
}

TEST(LearnBoardModelTest, DropsBeyondTheBoundWithOneLineABurst)
{
    int64_t now = 0;
    LearnBoardModel model;
    model.setClock([&now] { return now; });
    for (int64_t i = 0; i < LearnBoardModel::kMaxStrokesPerMemberOnPage; ++i)
        ASSERT_TRUE(model.admit("20001", 0, 1));
    LogCapture log;
    for (int i = 0; i < 1000; ++i)
        EXPECT_FALSE(model.admit("20001", 0, 1));
    now += LearnBoardModel::kDropBurstMs;
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(model.admit("20001", 0, 1));
    const QString text = log.text();
    EXPECT_EQ(text.count(QStringLiteral("board items from 20001 dropped")), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("999 dropped since the previous line"))) << text.toStdString();
}

TEST(LearnBoardModelTest, ErasingHeldStrokesFreesTheirSendersRoom)
{
    LearnBoardModel model;
    LearnIMMessage held = stroke(2, 1, "20001");
    held.stroke.points = QList<QPointF>(1000, QPointF(0.5, 0.5));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(model.admit(held.senderId, 1, held.stroke.points.size()));
        ASSERT_TRUE(model.hold(held));
    }
    ASSERT_TRUE(model.admit("20002", 1, 1));
    ASSERT_TRUE(model.hold(stroke(2, 5, "20002")));
    model.erase(1, QStringLiteral("20001"));
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(model.pointsOf("20001", 1), 0);
    EXPECT_EQ(model.strokesOf("20001", 1), 0);
    EXPECT_EQ(model.strokesOf("20002", 1), 1);
    model.erase(1);
    EXPECT_EQ(model.count(), 0);
}

TEST(LearnBoardModelTest, AnEraseOfThePageDropsItsHeldStrokes)
{
    LearnBoardModel board;
    board.hold(stroke(2, 1));
    board.hold(stroke(3, 1));
    board.erase(1);
    EXPECT_TRUE(board.take(1)->isEmpty());
    EXPECT_EQ(board.take(2)->size(), 1);
}

} // namespace

// A page's new layer shows the strokes held for it, the very stroke each message carried (its
// points are not copied), in arrival order, and nothing a former layer of the page showed.
TEST(LearnBoardModelTest, OpeningAPageMovesItsHeldStrokesIntoItsItems)
{
    LearnBoardModel model;
    const LearnIMMessage first = stroke(2, 1, "20001");
    const LearnIMMessage second = stroke(2, 2, "20002");
    ASSERT_TRUE(model.hold(first));
    ASSERT_TRUE(model.hold(second));
    model.addItem(1, std::make_shared<LearnSingleDraw>());

    const QList<LearnSingleDrawRef> &shown = model.openPage(1);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(&shown, &model.draws(1));
    EXPECT_EQ(shown[0]->uid, QStringLiteral("20001"));
    EXPECT_EQ(shown[1]->uid, QStringLiteral("20002"));
    EXPECT_EQ(shown[0]->stroke, first.stroke);
    EXPECT_EQ(shown[0]->stroke.points.constData(), first.stroke.points.constData());
    EXPECT_EQ(shown[1]->type, DrawType::LINE);
    EXPECT_TRUE(model.take(1)->isEmpty());
    EXPECT_TRUE(model.openPage(4).isEmpty());
}

// An erase hides the shown items and removes the held strokes of its sender on its page, or of
// everyone for an erase by the teacher (no sender); other pages keep theirs.
TEST(LearnBoardModelTest, AnEraseHidesShownItemsAndRemovesHeldOnesOfItsSender)
{
    struct Case
    {
        const char *name;
        std::optional<QString> sender;
        QList<bool> shown; // 20001's, 20002's, 20001's on page 1
        int held;          // strokes left held
    };
    const QList<Case> cases = {
        {"a student's erase", QStringLiteral("20001"), {false, true, false}, 2},
        {"the teacher's erase", std::nullopt, {false, false, false}, 1},
        {"an erase by a member with nothing there", QStringLiteral("20009"), {true, true, true}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LearnBoardModel model;
        for (const char *uid : {"20001", "20002", "20001"})
            model.addItem(0, LearnSingleDraw::line(QString::fromLatin1(uid), {}));
        model.addItem(1, LearnSingleDraw::line(QStringLiteral("20001"), {}));
        ASSERT_TRUE(model.hold(stroke(1, 1, "20001")));
        ASSERT_TRUE(model.hold(stroke(1, 2, "20002")));
        ASSERT_TRUE(model.hold(stroke(2, 3, "20001")));
        model.erase(0, c.sender);
        QList<bool> shown;
        for (const LearnSingleDrawRef &item : std::as_const(model.draws(0)))
            shown.append(item->enableDraw);
        EXPECT_EQ(shown, c.shown);
        EXPECT_TRUE(model.draws(1)[0]->enableDraw);
        EXPECT_EQ(model.count(), c.held);
    }
}
