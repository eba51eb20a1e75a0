// Page arithmetic, visit order, the epoch filter and the caption of the spike window.
#include "windows/core/SpikePaging.h"

#include <gtest/gtest.h>

#include "windows/core/tests/SpikeFixtures.h"

namespace vorlix::windows {
namespace {

using testing::MakeSpike;
using testing::MakeSpikes;

// Visit walks back from the newest spike. Page 0 draws 4999 down to 3001, and page 1 starts 2000
// earlier. The caption shows the count against the spikes left from the page start, 5000 then
// 3000.
TEST(SpikePagingTest, PagesOfFiveThousandSelectedSpikes) {
    const auto spikes = MakeSpikes(5000);
    struct Row {
        int page, first, last;
        const char* caption;
    };
    for (const Row& r : {Row{0, 4999, 3001, "Spikes - Channel 1 (2000/5000)"},
                         Row{1, 2999, 1001, "Spikes - Channel 1 (2000/3000)"},
                         // 5000 - 2 x 2000 is not above the limit: the newest spikes show again.
                         Row{2, 4999, 3001, "Spikes - Channel 1 (2000/5000)"}}) {
        const SpikePage page = SpikePaging::Visit(spikes, {.Channel = 0, .Page = r.page});
        // 1999 spikes are drawn while the caption counts 2000: the spike at which the visit stops
        // is counted but not drawn.
        ASSERT_EQ(page.Drawn.size(), 1999u) << r.page;
        EXPECT_EQ(page.Drawn.front().Index, r.first);
        EXPECT_EQ(page.Drawn.back().Index, r.last);
        EXPECT_EQ(page.Caption, r.caption);
    }
}

TEST(SpikePagingTest, PagingButtons) {
    // PageBack moves on while the spikes left from the current page's start reach the limit. 5000
    // from page 0 and 3000 from page 1 move on, and 1000 from page 2 stays. With 4000, exactly
    // 2000 are left at page 1, so it moves to 2.
    EXPECT_EQ(SpikePaging::PageBack(5000, 0, 2000), 1);
    EXPECT_EQ(SpikePaging::PageBack(5000, 1, 2000), 2);
    EXPECT_EQ(SpikePaging::PageBack(5000, 2, 2000), 2) << "5000 - 2 x 2000 < 2000";
    EXPECT_EQ(SpikePaging::PageBack(4000, 1, 2000), 2) << "exactly the limit left";
    EXPECT_EQ(SpikePaging::PageBack(10, 0, 2000), 0);
    // PageForward goes one page back toward the newest spikes and stops at 0.
    EXPECT_EQ(SpikePaging::PageForward(2), 1);
    EXPECT_EQ(SpikePaging::PageForward(0), 0);
}

TEST(SpikePagingTest, UnselectedSpikesArePassedOverExceptInFreeSearch) {
    // Cluster -1 marks unselected spikes. The channel option is zero-based while the caption shows
    // it one-based, as Channel 3.
    std::vector<common::TQDSpike> spikes{MakeSpike(0, 0, 2), MakeSpike(0, 0, -1), MakeSpike(0, 0, 0),
                                         MakeSpike(0, 0, -1)};
    const SpikePage selected = SpikePaging::Visit(spikes, {.Channel = 2});
    ASSERT_EQ(selected.Drawn.size(), 2u);
    // Newest first: index 2 (cluster 0), then index 0 (cluster 2); the two -1 spikes are passed
    // over but still counted in the total of 4.
    EXPECT_EQ(selected.Drawn[0].Index, 2);
    EXPECT_EQ(selected.Drawn[1].Index, 0);
    EXPECT_EQ(selected.Drawn[1].Cluster, 2);
    EXPECT_EQ(selected.Caption, "Spikes - Channel 3 (2/4)");

    const SpikePage free = SpikePaging::Visit(spikes, {.Channel = 2, .FreeSearch = true});
    ASSERT_EQ(free.Drawn.size(), 4u);
    EXPECT_EQ(free.Drawn[0].Cluster, -1) << "drawn in grey by the window";
    // Free search shows only the count drawn, without a total.
    EXPECT_EQ(free.Caption, "Spikes - Channel 3 (4)");
}

TEST(SpikePagingTest, CurrentEpochOnlyCountsOtherEpochsButDrawsOnlyItsOwn) {
    std::vector<common::TQDSpike> spikes;
    for (int i = 0; i < 10; ++i) spikes.push_back(MakeSpike(0, 0, 0, i % 3));
    const SpikePage page = SpikePaging::Visit(spikes, {.MaxNumSpikes = 6, .OnlyEpoch = 1});
    // Visit 9, 8, 7, 6, 5 (count 5), stop at 4 (count 6); epoch 1 among them: 7 only.
    ASSERT_EQ(page.Drawn.size(), 1u);
    EXPECT_EQ(page.Drawn[0].Index, 7);
    // Counted includes the visited spikes of other epochs, while Drawn keeps only those of epoch
    // 1.
    EXPECT_EQ(page.Counted, 6);
    EXPECT_EQ(page.Caption, "Spikes - Channel 1 (6/10)");
}

TEST(SpikePagingTest, EmptyChannelDrawsNothing) {
    const SpikePage page = SpikePaging::Visit({}, {});
    EXPECT_TRUE(page.Drawn.empty());
    EXPECT_EQ(page.Caption, "Spikes - Channel 1 (0/0)");
}

}  // namespace
}  // namespace vorlix::windows
