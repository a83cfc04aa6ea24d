// Cases whose gtest XML results tests/scripts/GtestResultTest.sh gives to the check of
// scripts/gtest-result.sh, each picked by a filter: what gtest writes for a test that passes,
// fails, skips in its body or in its fixture's SetUp, is disabled, or ends the program before
// any result is written.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(Runs, AndPasses)
{
    SUCCEED();
}

TEST(Runs, AndFails)
{
    ADD_FAILURE() << "fails on purpose";
}

TEST(Skips, InItsBody)
{
    GTEST_SKIP() << "skips on purpose";
}

class SkipsInSetUp : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_SKIP() << "skips on purpose"; }
};

TEST_F(SkipsInSetUp, BeforeItsBody)
{
    ADD_FAILURE() << "never reached";
}

TEST(Disabled, DISABLED_NeverRuns)
{
    ADD_FAILURE() << "never reached";
}

// As a fatal sanitizer error with exitcode=0 does: status 0, no result.
TEST(Ends, BeforeItsResult)
{
    std::fflush(nullptr);
    std::_Exit(0);
}
