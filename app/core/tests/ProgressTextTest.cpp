// The progress caption during a run and the stimulus row it selects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/ProgressText.h"

namespace vorlix::app {
namespace {

TEST(ProgressText, NamesRepetitionAndStimulus) {
    std::vector<int> repetitions(24, 0);
    std::fill(repetitions.begin() + 12, repetitions.end(), 1);
    struct Case {
        int counter;
        const char* text;
    };
    const Case cases[] = {
        {0, "Stimuli - Repetition 1/2, Stimulus 1/12"},
        {13, "Stimuli - Repetition 2/2, Stimulus 2/12"},
        {23, "Stimuli - Repetition 2/2, Stimulus 12/12"},
        {24, "Stimuli - Repetition 0/2, Stimulus 1/12"},
        {-1, "Stimuli - Repetition 0/2, Stimulus 0/12"},
    };
    for (const Case& c : cases) EXPECT_EQ(ProgressText(c.counter, repetitions, 2, 12), c.text) << c.counter;
    // An empty repetition list with zero stimuli still yields a caption, with both positions shown
    // as 0.
    EXPECT_EQ(ProgressText(0, {}, 1, 0), "Stimuli - Repetition 0/1, Stimulus 0/0");
}

// ProgressRow returns the sequence entry at the counter, and -1 for any counter outside 0 ..
// size-1.
TEST(ProgressText, RowOnlyInsideTheSequence) {
    const std::vector<int> sequence{4, 2, 7};
    EXPECT_EQ(ProgressRow(0, sequence), 4);
    EXPECT_EQ(ProgressRow(2, sequence), 7);
    EXPECT_EQ(ProgressRow(3, sequence), -1);
    EXPECT_EQ(ProgressRow(-1, sequence), -1);
}

}  // namespace
}  // namespace vorlix::app
