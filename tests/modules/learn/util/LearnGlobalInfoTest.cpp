// The drawing settings, and a class's board model: the strokes held for pages not yet shown.

#include "modules/learn/util/LearnBoardModel.h"
#include "modules/learn/util/LearnGlobalInfo.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

LearnIMMessage stroke(int64_t page, uint64_t point, const QString &sender = "20001")
{
    LearnIMMessage m;
    m.senderId = sender;
    m.atPage = page;
    m.color = 0xFF0000FF;
    m.ptArray = {point};
    return m;
}

TEST(LearnGlobalInfoTest, StartsWithItsInitialValues)
{
    LearnGlobalInfo info;
    EXPECT_EQ(info.color, QColor(Qt::red));
    EXPECT_EQ(info.pdfscale, 1.0);
    EXPECT_EQ(info.pdfHeight, 1.0);
    EXPECT_EQ(info.fontSize, 14.0);
    EXPECT_TRUE(LearnBoardModel().byPage.isEmpty());
}

TEST(LearnBoardModelTest, HeldStrokesReplayInArrivalOrderOnce)
{
    LearnBoardModel board;
    ASSERT_TRUE(board.hold(stroke(3, 1)));
    ASSERT_TRUE(board.hold(stroke(3, 2)));
    ASSERT_EQ(board.byPage.keys(), QList<int64_t>{2});
    EXPECT_EQ(board.byPage[2][0].atPage, 3);
    EXPECT_EQ(board.byPage[2][0].color, 0xFF0000FF);

    const auto replay = board.take(2);
    ASSERT_TRUE(replay.has_value());
    ASSERT_EQ(replay->size(), 2);
    EXPECT_EQ(replay->at(0).ptArray, QList<uint64_t>{1});
    EXPECT_EQ(replay->at(1).ptArray, QList<uint64_t>{2});
    // Replayed: an empty list stays, and a second replay draws nothing.
    EXPECT_TRUE(board.take(2)->isEmpty());
    EXPECT_FALSE(board.take(5).has_value());
}

TEST(LearnBoardModelTest, StrokesOutsideTheDocumentAreNotHeld)
{
    LearnBoardModel board;
    EXPECT_FALSE(board.hold(stroke(0, 1)));
    EXPECT_FALSE(board.hold(stroke(-4, 1)));
    board.pageCount = 2;
    EXPECT_TRUE(board.hold(stroke(2, 1)));
    EXPECT_FALSE(board.hold(stroke(3, 1)));
    EXPECT_EQ(board.count(), 1);
    EXPECT_FALSE(board.byPage.contains(-1));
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

    // Over the class: pages each within their bound, the member's sum is not.
    Model model;
    int64_t page = 0;
    while (model.admit("20001", page, Model::kMaxPointsPerMemberOnPage / 2))
        ++page;
    EXPECT_EQ(page, Model::kMaxPointsPerMemberInClass / (Model::kMaxPointsPerMemberOnPage / 2));
    EXPECT_EQ(model.pointsOf("20001"), Model::kMaxPointsPerMemberInClass);
    EXPECT_TRUE(model.admit("20002", 0, Model::kMaxPointsPerMemberOnPage));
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
    held.ptArray = QList<uint64_t>(1000, 7);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(model.admit(held.senderId, 1, held.ptArray.size()));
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
