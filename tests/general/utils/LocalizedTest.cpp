/*
 * Checks that a lookup gives the stored text, and otherwise returns the key itself.
 */
#include "general/utils/Localized.h"

#include <gtest/gtest.h>

TEST(Localized, KnownKeyGivesItsTextAndMissingKeyShowsTheKey)
{
    EXPECT_EQ(Localized("App.Name"), QString("PemVo Teacher"));
    EXPECT_EQ(Localized("No.Such.Key"), QString("No.Such.Key"));
    EXPECT_EQ(Localized(""), QString(""));
}
