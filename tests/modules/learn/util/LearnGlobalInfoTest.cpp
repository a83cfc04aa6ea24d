// The drawing settings.

#include "modules/learn/util/LearnGlobalInfo.h"

#include <gtest/gtest.h>

namespace {

TEST(LearnGlobalInfoTest, StartsWithItsInitialValues)
{
    // A newly built object, with no setter called, must already hold red.
    LearnGlobalInfo info;
    EXPECT_EQ(info.color, QColor(Qt::red));
}

} // namespace
