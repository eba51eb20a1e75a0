// Cluster axes from the epoch strip's range, per spike parameter.
#include "app/core/ClusterAxes.h"

#include <gtest/gtest.h>

#include "common/model/QDSpikeParameters.h"

namespace vorlix::app {
namespace {

// With a strip range of -0.5 to 1.5, "TotalAmp" gets an axis from 0 to the span 2.0. The peak
// amplitudes take the range unchanged. The two time parameters get std::nullopt, so their axis is
// not derived from the strip.
TEST(ClusterAxesTest, AmplitudesTakeTheStripRangeTotalAmpItsSpanTimesKeepTheirAxis) {
    const common::QDSpikeParameters parameters;
    using Range = std::optional<std::pair<double, double>>;
    EXPECT_EQ(ClusterAxisRange(parameters.IndexOf("TotalAmp"), -0.5, 1.5), Range({0.0, 2.0}));
    for (const char* id : {"Peak1", "Peak2", "PeakPos", "PeakNeg"}) {
        EXPECT_EQ(ClusterAxisRange(parameters.IndexOf(id), -0.5, 1.5), Range({-0.5, 1.5})) << id;
    }
    for (const char* id : {"PeakToPeak", "TrigToPeak"}) {
        EXPECT_EQ(ClusterAxisRange(parameters.IndexOf(id), -0.5, 1.5), std::nullopt) << id;
    }
}

}  // namespace
}  // namespace vorlix::app
