// Period histogram counting with negative phases and its normalisation.
#include "windows/core/PeriodHistogram.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorlix::windows {
namespace {

TEST(PeriodHistogramTest, NegativePhasesCountOnePeriodLater) {
    // With 4 bins, 0.0 goes to bin 0; 0.25 and -0.75 (shifted to 0.25) go to bin 1; -0.005
    // (0.995), 0.999 and 1.0 go to bin 3, so a phase of exactly 1.0 lands in the last bin.
    const std::vector<double> counts = PeriodHistogram::Count({0.0, 0.25, -0.75, -0.005, 0.999, 1.0}, 4);
    EXPECT_EQ(counts, (std::vector<double>{1, 2, 0, 3}));
    double total = 0;
    // -1e-17 plus one rounds to exactly 1.0, and the total of 4 shows it still lands in one of the
    // 100 bins.
    for (double c : PeriodHistogram::Count({-0.999999, -1e-17, 0.5, -0.5}, 100)) total += c;
    EXPECT_EQ(total, 4) << "no signal-window phase falls outside the period";
}

TEST(PeriodHistogramTest, NormalisationAndTheAxisMaximum) {
    struct Row {
        std::vector<double> counts;
        double axis;
    };
    // AxisMaximum is the largest share rounded up to a tenth: 3 of 4 is 0.75, giving 0.8; 99 of
    // 100 gives 1.0; one of twenty gives 0.1; all zeros also give 0.1.
    for (const Row& r : {Row{{3, 1}, 0.8},          // 0.75 is rounded up
                         Row{{3, 7}, 0.7},          // an exact tenth stays
                         Row{{1, 1, 1, 7}, 0.7},
                         Row{{1, 99}, 1.0},
                         Row{{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.1},
                         Row{{0, 0, 0}, 0.1}}) {
        const NormalisedHistogram h = PeriodHistogram::Normalise(r.counts);
        EXPECT_DOUBLE_EQ(h.AxisMaximum, r.axis);
        double sum = 0.0;
        for (double v : h.Relative) {
            EXPECT_FALSE(std::isnan(v));
            sum += v;
        }
        // Shares sum to 1 except in the all-zero row, whose shares are 0 rather than NaN.
        EXPECT_NEAR(sum, r.axis == 0.1 && r.counts[0] == 0 ? 0.0 : 1.0, 1e-12);
    }
}

}  // namespace
}  // namespace vorlix::windows
