// The classroom-wide state and the strokes held for pages not yet shown.

#include "modules/learn/util/LearnGlobalInfo.h"
#include "general/utils/NotificationCenter.h"
#include "general/utils/NotificationName.h"

#include <QCoreApplication>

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
    EXPECT_TRUE(info.unHandledHighlightMessages().isEmpty());
}

TEST(LearnGlobalInfoTest, HeldStrokesReplayInArrivalOrderOnce)
{
    LearnGlobalInfo info;
    ASSERT_TRUE(info.holdStroke(stroke(3, 1)));
    ASSERT_TRUE(info.holdStroke(stroke(3, 2)));
    ASSERT_EQ(info.unHandledHighlightMessages().keys(), QList<int64_t>{2});
    EXPECT_EQ(info.unHandledHighlightMessages()[2][0].atPage, 3);
    EXPECT_EQ(info.unHandledHighlightMessages()[2][0].color, 0xFF0000FF);

    const auto replay = info.takeHeldStrokes(2);
    ASSERT_TRUE(replay.has_value());
    ASSERT_EQ(replay->size(), 2);
    EXPECT_EQ(replay->at(0).ptArray, QList<uint64_t>{1});
    EXPECT_EQ(replay->at(1).ptArray, QList<uint64_t>{2});
    // Replayed: an empty list stays, and a second replay draws nothing.
    EXPECT_TRUE(info.takeHeldStrokes(2)->isEmpty());
    EXPECT_FALSE(info.takeHeldStrokes(5).has_value());
}

TEST(LearnGlobalInfoTest, StrokesOutsideTheDocumentAreNotHeld)
{
    LearnGlobalInfo info;
    EXPECT_FALSE(info.holdStroke(stroke(0, 1)));
    EXPECT_FALSE(info.holdStroke(stroke(-4, 1)));
    info.setPageCount(2);
    EXPECT_TRUE(info.holdStroke(stroke(2, 1)));
    EXPECT_FALSE(info.holdStroke(stroke(3, 1)));
    EXPECT_EQ(info.heldStrokeCount(), 1);
    EXPECT_FALSE(info.unHandledHighlightMessages().contains(-1));
}

TEST(LearnGlobalInfoTest, HeldStrokesAreBounded)
{
    LearnGlobalInfo info;
    for (int i = 0; i < LearnGlobalInfo::kMaxHeldStrokes; ++i)
        ASSERT_TRUE(info.holdStroke(stroke(1 + i % 7, i)));
    EXPECT_FALSE(info.holdStroke(stroke(1, 99)));
    EXPECT_EQ(info.heldStrokeCount(), LearnGlobalInfo::kMaxHeldStrokes);
    // Replaying a page makes room again.
    info.takeHeldStrokes(0);
    EXPECT_TRUE(info.holdStroke(stroke(1, 99)));
}

TEST(LearnGlobalInfoTest, AnEraseOfThePageDropsItsHeldStrokes)
{
    LearnGlobalInfo info;
    info.holdStroke(stroke(2, 1));
    info.holdStroke(stroke(3, 1));
    info.eraseHeldStrokes(1);
    EXPECT_TRUE(info.takeHeldStrokes(1)->isEmpty());
    EXPECT_EQ(info.takeHeldStrokes(2)->size(), 1);
}

TEST(LearnGlobalInfoTest, ClosingAClassDropsTheSharedInstancesHeldStrokes)
{
    LearnGlobalInfo *shared = LearnGlobalInfo::instance();
    shared->holdStroke(stroke(4, 1));
    ASSERT_GT(shared->heldStrokeCount(), 0);
    NotificationCenter::instance().post(NotificationName::LearningClassClosed);
    QCoreApplication::processEvents();
    EXPECT_EQ(shared->heldStrokeCount(), 0);
}

} // namespace
