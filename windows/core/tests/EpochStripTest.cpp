// Averaging, zoom and hand-over rules of the epoch strips.
#include "windows/core/EpochStrip.h"

#include <gtest/gtest.h>


namespace vorlix::windows {
namespace {

common::vvd Epoch(std::vector<double> channel0, std::vector<double> channel1 = {}) {
    common::vvd data{std::move(channel0)};
    if (!channel1.empty()) data.push_back(std::move(channel1));
    return data;
}

bool ShowOn(EpochStrip& strip, const common::vvd& data, int channel, bool average, bool started) {
    auto handOver = strip.BeginShow();
    return handOver && handOver->Show(data, channel, average, started);
}

// Each row holds a height, its expected zoom-out and its expected zoom-in. The rows agree with
// truncated h*10/11 and h*11/10 with a floor of 100. For example, 200*10/11 = 181.8 gives 181,
// 111*11/10 = 122.1 gives 122, and 105 zooms out to 100 rather than 95.
TEST(EpochStripTest, ZoomStepsKeepTheMinimumAndUseIntegerArithmetic) {
    struct Row {
        int height, out, in;
    };
    for (const Row& r : {Row{105, 100, 115}, Row{100, 100, 110}, Row{200, 181, 220}, Row{111, 100, 122}}) {
        EXPECT_EQ(EpochStrip::ZoomOutHeight(r.height), r.out) << r.height;
        EXPECT_EQ(EpochStrip::ZoomInHeight(r.height), r.in) << r.height;
    }
}

TEST(EpochStripTest, AverageDuringARunIsTheMeanOfTheEpochsSinceTheLastClear) {
    EpochStrip strip;
    const std::vector<std::vector<double>> epochs{
        {1.0, -2.0, 0.5}, {0.3, 0.7, -0.1}, {-0.9, 0.2, 0.25}, {0.1, 0.1, 0.1}};
    // The test keeps its own running sum, so the expected mean after k+1 epochs is sum/(k+1). For
    // example, the first value after two epochs is (1.0 + 0.3) / 2 = 0.65.
    std::vector<double> sum(3, 0.0);
    for (std::size_t k = 0; k < epochs.size(); ++k) {
        ASSERT_TRUE(ShowOn(strip, Epoch(epochs[k]), 0, true, true));
        for (std::size_t i = 0; i < 3; ++i) sum[i] += epochs[k][i];
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(strip.Values()[i], sum[i] / (k + 1.0), 1e-12);
    }
    EXPECT_EQ(strip.AverageCount(), 4.0);

    // Clearing resets the count and zeroes the values but keeps the length at three. The next
    // epoch therefore enters with weight 1 and is shown exactly as it came.
    strip.ClearAverage();
    EXPECT_EQ(strip.AverageCount(), 0.0);
    EXPECT_EQ(strip.Values(), std::vector<double>(3, 0.0));
    ASSERT_TRUE(ShowOn(strip, Epoch({0.4, 0.5, 0.6}), 0, true, true));
    EXPECT_EQ(strip.Values(), (std::vector<double>{0.4, 0.5, 0.6}));
}

TEST(EpochStripTest, PlainEpochShowsOutsideAverageModeOrWithoutARunningEngine) {
    struct Row {
        bool average, started;
    };
    // These are the three combinations other than averaging during a run. In each of them the
    // newer epoch simply replaces the older one and the count stays at zero.
    for (const Row& r : {Row{false, true}, Row{true, false}, Row{false, false}}) {
        EpochStrip strip;
        ASSERT_TRUE(ShowOn(strip, Epoch({1.0, 1.0}), 0, r.average, r.started));
        ASSERT_TRUE(ShowOn(strip, Epoch({0.2, -0.4}), 0, r.average, r.started));
        EXPECT_EQ(strip.Values(), (std::vector<double>{0.2, -0.4})) << r.average << r.started;
        EXPECT_EQ(strip.AverageCount(), 0.0);
    }
}

TEST(EpochStripTest, ALengthChangeRestartsFromZerosAndAMissingChannelLeavesTheStrip) {
    EpochStrip strip;
    ASSERT_TRUE(ShowOn(strip, Epoch({1.0, 1.0}), 0, true, true));
    ASSERT_TRUE(ShowOn(strip, Epoch({3.0, 3.0, 3.0}), 0, true, true));
    // k = 2: the resized array starts at zero, so the new epoch enters with weight 1/2.
    EXPECT_EQ(strip.Values(), (std::vector<double>{1.5, 1.5, 1.5}));

    // A one-channel epoch has no channel 1, and -1 is negative. Both hand-overs are refused and
    // leave the shown values untouched.
    EXPECT_FALSE(ShowOn(strip, Epoch({9.0, 9.0, 9.0}), 1, false, true));
    EXPECT_FALSE(ShowOn(strip, Epoch({9.0, 9.0, 9.0}), -1, false, true));
    EXPECT_EQ(strip.Values(), (std::vector<double>{1.5, 1.5, 1.5}));
    // With two channels, index 1 picks the second vector. Averaging is off, so 7.0 is shown
    // plainly and the strip shrinks to one value.
    ASSERT_TRUE(ShowOn(strip, Epoch({5.0}, {7.0}), 1, false, true));
    EXPECT_EQ(strip.Values(), std::vector<double>{7.0});
}

TEST(EpochStripTest, NestedHandOverIsSkippedAndTheGuardReleases) {
    EpochStrip strip;
    {
        auto outer = strip.BeginShow();
        ASSERT_TRUE(outer);
        EXPECT_TRUE(strip.IsBusy());
        // The outer guard is still alive here, so a second BeginShow yields an empty result
        // instead of a second guard.
        EXPECT_FALSE(strip.BeginShow()) << "a hand-over nested in the first one is skipped";
    }
    EXPECT_FALSE(strip.IsBusy());
    EXPECT_TRUE(strip.BeginShow()) << "released on leaving the scope";
}

TEST(EpochStripTest, StimulusMarkerSubtractsTheTriggerLatencyOnlyInFreeSearch) {
    // 20 ms at 48 kHz = 960 samples; a 4800-frame stimulus at divider 2 spans 2400 samples.
    const StimulusMarker run = EpochStrip::MarkerFor(20.0, 48000.0, false, 1.0, 48000.0, 4800.0, 2.0);
    EXPECT_EQ(run.X0, 960.0);
    EXPECT_EQ(run.X1, 3360.0);
    // In free search both ends move 48 samples earlier than in the run case: 912 = 960 - 48 and
    // 3312 = 3360 - 48.
    const StimulusMarker free = EpochStrip::MarkerFor(20.0, 48000.0, true, 1.0, 48000.0, 4800.0, 2.0);
    EXPECT_EQ(free.X0, 912.0);
    EXPECT_EQ(free.X1, 3312.0);
}

}  // namespace
}  // namespace vorlix::windows
