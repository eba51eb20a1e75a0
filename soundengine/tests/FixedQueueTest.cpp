// The fixed queue of blocks in flight: order across the wrap, and a full queue that refuses instead of growing.
#include "soundengine/FixedQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlix::soundengine {
namespace {

TEST(FixedQueue, KeepsOrderAcrossTheWrapAndRefusesWhenFull) {
    FixedQueue<int> queue(3);
    std::vector<int> popped;
    int next = 0;
    // Two in, one out, for several turns of the ring: the oldest comes out first each time.
    for (int turn = 0; turn < 7; ++turn) {
        while (!queue.full()) {
            ASSERT_TRUE(queue.push_back(next++));
        }
        EXPECT_FALSE(queue.push_back(-1));
        EXPECT_EQ(queue.size(), 3u);
        popped.push_back(queue.front());
        queue.pop_front();
    }
    std::vector<int> expected;
    for (int i = 0; i < 7; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(popped, expected);
    queue.clear();
    EXPECT_TRUE(queue.empty());
    ASSERT_TRUE(queue.push_back(42));
    EXPECT_EQ(queue.front(), 42);
}

}  // namespace
}  // namespace vorlix::soundengine
