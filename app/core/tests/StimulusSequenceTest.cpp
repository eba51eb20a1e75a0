// The presentation order: plain repetitions, and each random repetition a shuffle of the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "app/core/StimulusSequence.h"

namespace vorlix::app {
namespace {

TEST(StimulusSequence, PlainOrderRepeatsTheRows) {
    std::mt19937 generator(1);
    std::vector<int> sequence{9, 9};
    BuildStimulusSequence(sequence, 3, 0, 2, false, generator);
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 0, 1, 2}));
    // Appending draws its sequence over the new entries only.
    BuildStimulusSequence(sequence, 2, 12, 3, false, generator);
    EXPECT_EQ(sequence, (std::vector<int>{12, 13, 12, 13, 12, 13}));
    BuildStimulusSequence(sequence, 3, 0, 0, true, generator);
    EXPECT_TRUE(sequence.empty());
}

TEST(StimulusSequence, RandomRepetitionsShuffleThePreviousOrder) {
    const int count = 12;
    std::mt19937 generator(20261214);
    const std::mt19937 start = generator;
    std::vector<int> sequence;
    BuildStimulusSequence(sequence, count, 0, 2, true, generator);
    ASSERT_EQ(sequence.size(), 24u);
    std::vector<int> rows(count);
    std::iota(rows.begin(), rows.end(), 0);
    for (int half = 0; half < 2; ++half) {
        std::vector<int> part(sequence.begin() + half * count, sequence.begin() + (half + 1) * count);
        EXPECT_TRUE(std::is_permutation(part.begin(), part.end(), rows.begin())) << half;
    }
    // The second repetition shuffles the first one's order with the next draws, not the plain rows.
    std::mt19937 reference = start;
    std::vector<int> order = rows;
    std::shuffle(order.begin(), order.end(), reference);
    EXPECT_EQ(std::vector<int>(sequence.begin(), sequence.begin() + count), order);
    std::shuffle(order.begin(), order.end(), reference);
    EXPECT_EQ(std::vector<int>(sequence.begin() + count, sequence.end()), order);

    std::mt19937 again = start;
    std::vector<int> repeated;
    BuildStimulusSequence(repeated, count, 0, 2, true, again);
    EXPECT_EQ(repeated, sequence);
}

}  // namespace
}  // namespace vorlix::app
