// The tests' measure of the main thread's gaps (support/MainThreadGaps.h): a gap seen once on a
// loaded machine says where the main thread was.
#include "support/MainThreadGaps.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Not inlined: the stack names it.
[[gnu::noinline]] void holdTheMainThread(int ms)
{
    testsupport::waitWithoutEvents([] { return false; }, ms);
}

TEST(MainThreadGaps, TheLongestGapSaysWhereTheMainThreadWas)
{
    testsupport::MainThreadGaps gaps;
    holdTheMainThread(3 * testsupport::MainThreadGaps::kSampleAfterMs);
    const QString where = gaps.longestWhere();
    EXPECT_GE(gaps.longestMs(), 3 * testsupport::MainThreadGaps::kSampleAfterMs);
    EXPECT_TRUE(where.contains("holdTheMainThread")) << where.toStdString();
    EXPECT_TRUE(where.contains("MainThreadGapsTest.cpp")) << where.toStdString();
}

} // namespace
