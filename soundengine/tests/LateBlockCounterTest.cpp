// Late blocks of the paced clock: which of them count as under-runs.
#include "soundengine/LateBlockCounter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vorlix::soundengine {
namespace {

using Ms = std::chrono::duration<double, std::milli>;

TEST(LateBlockCounter, AStallCountsOnceAndANewOneAfterCatchingUpCountsAgain)
{
    // Consecutive blocks as {ready, started} in ms after their due times, against a limit of two 256-frame
    // blocks at 96 kHz (5.33 ms). A negative "ready" is an engine that waited for the block.
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> blocks;
        int underRuns;
    };
    const Case cases[] = {
        {"on time", {{-2, 0.1}, {-2.6, 0.2}, {-1, 5.3}, {-2, 0}}, 0},
        {"a late wake-up", {{-2, 0.1}, {-2, 5.4}, {-2, 0.1}}, 1},
        {"a slow block", {{-2, 0.1}, {6, 6}, {-1, 0.1}}, 1},
        {"the blocks catching up behind a stall", {{-2, 40}, {38.4, 38.4}, {30, 30}, {12, 12}, {5.34, 5.34}, {2, 2}, {-1, 0.1}}, 1},
        {"hovering about the limit while catching up", {{-2, 9}, {6, 6}, {5, 5}, {6, 6}, {4, 4}, {5.5, 5.5}, {-1, 0.1}}, 1},
        {"a stall, caught up, then another", {{-2, 9}, {6, 6}, {1, 1}, {-2, 0.1}, {-2, 7}, {-2, 0.1}}, 2},
        {"behind until the end", {{-2, 20}, {20, 20}, {20, 20}, {20, 20}}, 1},
    };
    for (const Case& c : cases) {
        LateBlockCounter counter(std::chrono::duration<double>(2.0 * 256 / 96000));
        int underRuns = 0;
        for (const auto& [ready, started] : c.blocks) {
            underRuns += counter.blockStarts(Ms(ready), Ms(started)) ? 1 : 0;
        }
        EXPECT_EQ(underRuns, c.underRuns) << c.what;
    }
}

TEST(LateBlockCounter, AStartForgetsThatTheEngineWasBehind)
{
    LateBlockCounter counter(Ms(5));
    EXPECT_TRUE(counter.blockStarts(Ms(10), Ms(10)));
    EXPECT_FALSE(counter.blockStarts(Ms(8), Ms(8)));
    counter.reset();
    EXPECT_TRUE(counter.blockStarts(Ms(8), Ms(8)));
}

}  // namespace
}  // namespace vorlix::soundengine
