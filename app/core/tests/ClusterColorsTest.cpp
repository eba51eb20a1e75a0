// Cluster numbers to colours.
#include "app/core/ClusterColors.h"

#include <gtest/gtest.h>

namespace vorlix::app {
namespace {

// There are six default colours, so cluster 7 gets the colour of cluster 1 (7 mod 6 = 1). Every
// negative number, such as -1 or -7, gets kNoClusterColor instead of a list entry.
TEST(ClusterColorsTest, NumbersWrapAfterSixAndNegativeIsGray) {
    const auto colors = DefaultClusterColors();
    ASSERT_EQ(colors.size(), 6u);
    EXPECT_EQ(ClusterColor(0, colors), 0x00FF00u);
    EXPECT_EQ(ClusterColor(1, colors), 0xFF00FFu);
    EXPECT_EQ(ClusterColor(7, colors), 0xFF00FFu);
    EXPECT_EQ(ClusterColor(4, colors), 0x0000FFu);
    EXPECT_EQ(ClusterColor(-1, colors), kNoClusterColor);
    EXPECT_EQ(ClusterColor(-7, colors), kNoClusterColor);
}

}  // namespace
}  // namespace vorlix::app
