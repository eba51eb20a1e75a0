// The rule of incremental stack drawing: which next contents follow from the drawn ones by new items at the bottom and old ones leaving the top.
#include "platform/chart/StackDiff.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// `expected` is filled by aggregate order as Full, Added, Kept. Rows with Full set expect Kept 0
// and Added equal to the whole next size.
struct Row {
    const char* what;
    std::vector<int> drawn;  // bottom first
    // Also listed bottom first, so new items appear at the front and items leaving the top vanish
    // from the back.
    std::vector<int> next;
    // Worked case: drawn {5,4,3,2,1} and next {7,6,5,4,3} keep 5,4,3 (Kept 3), add 7,6 below them
    // (Added 2), and 2,1 have left the top.
    StackChange expected;
};

TEST(StackDiffTest, ChangesThatKeepTheDrawingAndChangesThatDrawAll) {
    const Row rows[] = {
        {"nothing drawn yet", {}, {3, 2, 1}, {false, 3, 0}},
        {"unchanged", {3, 2, 1}, {3, 2, 1}, {false, 0, 3}},
        {"new items at the bottom", {3, 2, 1}, {5, 4, 3, 2, 1}, {false, 2, 3}},
        {"the oldest left the top", {5, 4, 3, 2, 1}, {5, 4, 3}, {false, 0, 3}},
        {"new at the bottom while the oldest leave", {5, 4, 3, 2, 1}, {7, 6, 5, 4, 3}, {false, 2, 3}},
        {"equal items are told apart by their place", {1, 1, 2}, {1, 1, 1, 2}, {false, 1, 3}},
        {"an item changed (recoloured, other values)", {5, 4, 3, 2, 1}, {5, 4, 9, 2, 1}, {true, 5, 0}},
        {"an item removed inside", {5, 4, 3, 2, 1}, {5, 4, 2, 1}, {true, 4, 0}},
        {"items moved", {5, 4, 3, 2, 1}, {4, 5, 3, 2, 1}, {true, 5, 0}},
        {"an item added on top", {3, 2, 1}, {3, 2, 1, 0}, {true, 4, 0}},
        {"everything left", {3, 2, 1}, {}, {true, 0, 0}},
        {"everything replaced", {3, 2, 1}, {9, 8}, {true, 2, 0}},
        {"all drawn ones left, new ones came", {3, 2, 1}, {6, 5, 4}, {true, 3, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Compare sees only the two sizes and an equality test by index (d into drawn, n into
        // next). Equal values are therefore matched by place: {1,1,2} to {1,1,1,2} keeps the last
        // three and adds one.
        const StackChange change = StackDiff::Compare(row.drawn.size(), row.next.size(), [&](std::size_t d, std::size_t n) {
            return row.drawn[d] == row.next[n];
        });
        // An item added on top, as in {3,2,1} to {3,2,1,0}, cannot be kept: the result is Full
        // with all 4 added.
        EXPECT_EQ(change.Full, row.expected.Full);
        EXPECT_EQ(change.Added, row.expected.Added);
        EXPECT_EQ(change.Kept, row.expected.Kept);
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
