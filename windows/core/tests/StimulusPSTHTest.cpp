// Per-stimulus histograms, the common maximum and the stacked bands of the stimulus PSTH.
#include "windows/core/StimulusPSTH.h"

#include <gtest/gtest.h>

#include "windows/core/PSTHBins.h"
#include "windows/core/tests/SpikeFixtures.h"

namespace vorlix::windows {
namespace {

using testing::MakeSpike;

TEST(StimulusPSTHTest, FourStimuliGiveQuarterBandsWithTheFirstOnTop) {
    // Bands split 0 to 100 percent evenly in stimulus order; three bands still end at exactly 100,
    // and zero stimuli give no bands.
    const std::vector<StimulusBand> bands = StimulusPSTH::Bands(4);
    ASSERT_EQ(bands.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(bands[i].StartPercent, 25.0 * i);
        EXPECT_DOUBLE_EQ(bands[i].EndPercent, 25.0 * (i + 1));
    }
    const std::vector<StimulusBand> thirds = StimulusPSTH::Bands(3);
    EXPECT_DOUBLE_EQ(thirds[2].EndPercent, 100.0);
    EXPECT_TRUE(StimulusPSTH::Bands(0).empty());
}

TEST(StimulusPSTHTest, EachStimulusHistogramEqualsThePlainPSTHOfItsSpikes) {
    std::vector<common::TQDSpike> spikes;
    for (int i = 0; i < 600; ++i) {
        // Times step by 0.222 ms, the last near 133 ms. Stimuli cycle through 0..3, and every
        // seventh spike is unselected, so each stimulus mixes clusters.
        spikes.push_back(MakeSpike((i * 0.37) / 1000.0 * 0.6, i % 4, i % 7 == 0 ? -1 : i % 3, i));
    }
    spikes.push_back(MakeSpike(0.01, 9, 0));   // stimulus outside the set: skipped
    spikes.push_back(MakeSpike(0.01, -1, 0));  // likewise
    const StimulusHistograms histograms = StimulusPSTH::Compute(spikes, 4, 150.0, 30);
    ASSERT_EQ(histograms.Counts.size(), 4u);
    double largest = 0.0;
    for (int s = 0; s < 4; ++s) {
        std::vector<common::TQDSpike> own;
        for (const common::TQDSpike& spike : spikes) {
            if (spike.StimIndex == s) own.push_back(spike);
        }
        const std::vector<double> plain = PSTHBins::Count(own, 150.0, 30);
        // Compute must give each stimulus exactly the bars of PSTHBins::Count over that stimulus's
        // spikes, so its cluster and bin rules are those of the plain PSTH.
        EXPECT_EQ(histograms.Counts[s], plain) << s;
        for (double bar : plain) largest = std::max(largest, bar);
    }
    // Largest is the highest bar over all stimuli, and CommonMaximum of two equal values returns
    // it.
    EXPECT_EQ(histograms.Largest, largest);
    EXPECT_EQ(StimulusPSTH::CommonMaximum(histograms.Largest, histograms.Largest), largest);
}

TEST(StimulusPSTHTest, CommonMaximumWithoutSelectedSpikesAndWithoutSpikes) {
    const std::vector<common::TQDSpike> unselected{MakeSpike(0.01, 0, -1), MakeSpike(0.02, 1, -1)};
    const StimulusHistograms none = StimulusPSTH::Compute(unselected, 2, 150.0, 10);
    EXPECT_TRUE(none.HasSpikes);
    // A Largest of 0 shows the unselected spikes add to no bar, while HasSpikes still reports that
    // spikes exist.
    EXPECT_EQ(none.Largest, 0.0);
    EXPECT_EQ(StimulusPSTH::CommonMaximum(none.Largest, none.Largest), 0.0) << "redraw: 0";
    // A first argument of -1 lifts a zero maximum to 1 and otherwise takes the largest, here 7.
    EXPECT_EQ(StimulusPSTH::CommonMaximum(-1.0, none.Largest), 1.0) << "after a bin change: at least 1";
    EXPECT_EQ(StimulusPSTH::CommonMaximum(-1.0, 7.0), 7.0);

    const StimulusHistograms empty = StimulusPSTH::Compute({}, 2, 150.0, 10);
    EXPECT_FALSE(empty.HasSpikes) << "every band emptied, the scale stays";
}

}  // namespace
}  // namespace vorlix::windows
