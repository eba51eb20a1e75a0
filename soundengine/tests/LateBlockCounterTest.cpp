// Late blocks of the paced clock: which of them count as under-runs.
#include "soundengine/LateBlockCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlix::soundengine {
namespace {

TEST(LateBlockCounter, OneStallCountsOnceAndANewStallAfterCatchingUpCountsAgain)
{
    // Lateness of consecutive blocks in ms against a limit of two 256-frame blocks at 96 kHz (5.33 ms).
    struct Case {
        const char* what;
        std::vector<double> latenessMs;
        int underRuns;
    };
    const Case cases[] = {
        {"on time", {0, 0.5, 2.6, 5.3, 0}, 0},
        {"one late block", {0, 5.4, 0}, 1},
        {"the blocks catching up behind a stall", {0, 40, 38.4, 30, 12, 5.34, 2, 0}, 1},
        {"a stall, caught up, then another", {0, 9, 6, 1, 0, 7, 0}, 2},
        {"late until the end", {20, 20, 20, 20}, 1},
        {"dipping within the limit once", {8, 5, 8}, 2},
    };
    for (const Case& c : cases) {
        LateBlockCounter counter(std::chrono::duration<double>(2.0 * 256 / 96000));
        int underRuns = 0;
        for (double ms : c.latenessMs) {
            underRuns += counter.blockStarts(std::chrono::duration<double>(ms * 1e-3)) ? 1 : 0;
        }
        EXPECT_EQ(underRuns, c.underRuns) << c.what;
    }
}

TEST(LateBlockCounter, ResetMakesTheFirstLateBlockOfTheNextStartCount)
{
    LateBlockCounter counter(std::chrono::duration<double>(0.005));
    EXPECT_TRUE(counter.blockStarts(std::chrono::duration<double>(0.010)));
    counter.reset();
    EXPECT_TRUE(counter.blockStarts(std::chrono::duration<double>(0.010)));
    EXPECT_FALSE(counter.blockStarts(std::chrono::duration<double>(0.008)));
}

}  // namespace
}  // namespace vorlix::soundengine
