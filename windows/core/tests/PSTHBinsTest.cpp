// Bin counts, widths, zoom steps, labels and counting of the PSTH histograms.
#include "windows/core/PSTHBins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "windows/core/tests/SpikeFixtures.h"

namespace vorlix::windows {
namespace {

// The count is floor(epochMs/binSize), for example 350/3 = 116.7 gives 116 and 350.7/1 gives 350,
// with at least one bin (0.4 ms and 1000 ms wide both give 1). A setting of 0, a negative, NaN or
// 2.5 falls back to 1 ms bins.
TEST(PSTHBinsTest, BinCountFromTheSettingFallsBackToOneMillisecond) {
    struct Row {
        double epochMs, binSize;
        int bins;
    };
    for (const Row& r : {Row{350, 1, 350}, Row{350.7, 1, 350}, Row{350, 3, 116}, Row{350, 0, 350}, Row{350, -2, 350},
                         Row{350, 2.5, 350}, Row{350, std::nan(""), 350}, Row{0.4, 1, 1}, Row{350, 1000, 1}}) {
        EXPECT_EQ(PSTHBins::FromSetting(r.epochMs, r.binSize), r.bins) << r.epochMs << " / " << r.binSize;
    }
    // The label shows epochMs/bins to two decimals after the given prefix.
    EXPECT_EQ(PSTHBins::Label(350, 350, "  "), "  binsize: 1.00 ms");
}

TEST(PSTHBinsTest, EnteredWidthsAreRefusedWhenTheyGiveNoUsableBins) {
    // 350/2.5 = 140 bins and 350/0.35 = 1000. Widths that are zero, negative, wider than the
    // epoch, not finite, or so tiny that the count explodes (1e-300) are refused.
    EXPECT_EQ(PSTHBins::FromWidth(350, 2.5), 140);
    EXPECT_EQ(PSTHBins::Label(350, 140, "  "), "  binsize: 2.50 ms");
    EXPECT_EQ(PSTHBins::FromWidth(350, 350), 1);
    EXPECT_EQ(PSTHBins::FromWidth(350, 0.35), 1000);
    for (double width : {0.0, -1.0, 1e9, 350.001, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300}) {
        EXPECT_FALSE(PSTHBins::FromWidth(350, width)) << width;
    }
}

TEST(PSTHBinsTest, ZoomSteps) {
    std::vector<int> steps;
    // The loop stops once ZoomIn returns its argument, which happens at 2. Yet 3 halves to 1, and
    // ZoomOut doubles up to 1998 but leaves 1000 unchanged.
    for (int bins = 350, next = PSTHBins::ZoomIn(bins); next != bins; bins = next, next = PSTHBins::ZoomIn(bins)) {
        steps.push_back(next);
    }
    EXPECT_EQ(steps, (std::vector<int>{175, 87, 43, 21, 10, 5, 2}));
    EXPECT_EQ(PSTHBins::ZoomIn(3), 1);
    EXPECT_EQ(PSTHBins::ZoomOut(1000), 1000);
    EXPECT_EQ(PSTHBins::ZoomOut(999), 1998);
    EXPECT_EQ(PSTHBins::ZoomOut(2), 4);
}

TEST(PSTHBinsTest, WidthTextIsRoundedToTwoDecimals) {
    // 350/3 = 116.666 rounds to "116.67", and 150/1000 = 0.15.
    EXPECT_EQ(PSTHBins::WidthText(350, 3), "116.67");
    EXPECT_EQ(PSTHBins::WidthText(150, 1000), "0.15");
    EXPECT_EQ(PSTHBins::Label(150, 7), "binsize: 21.43 ms");
}

TEST(PSTHBinsTest, EdgesAndTheEpochEnd) {
    struct Row {
        double tMs;
        int bin;
    };
    // 350 ms in 140 bins of 2.5 ms.
    for (const Row& r : {Row{0, 0}, Row{2.4999, 0}, Row{2.5, 1}, Row{349.99, 139}, Row{350, 139}, Row{350.01, -1},
                         Row{-0.001, -1}, Row{std::nan(""), -1}}) {
        EXPECT_EQ(PSTHBins::BinOf(r.tMs, 350, 140), r.bin) << r.tMs;
    }
    EXPECT_EQ(PSTHBins::BinOf(1, 0, 10), -1) << "no epoch, no bins";
}

TEST(PSTHBinsTest, CountsEqualAnIndependentHistogramOfTheSelectedSpikes) {
    // The fixed seed makes the spike set repeatable. Times from -10 to 160 ms fall on both sides
    // of the 150 ms epoch.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> time(-0.01, 0.16);
    std::vector<common::TQDSpike> spikes;
    for (int i = 0; i < 5000; ++i) spikes.push_back(testing::MakeSpike(time(random), 0, i % 5 == 0 ? -1 : 1));
    // A spike exactly at the epoch end must land in the last bin.
    spikes.push_back(testing::MakeSpike(0.15));
    const int bins = 37;
    const double width = 150.0 / bins;
    std::vector<double> expected(bins, 0.0);
    for (const common::TQDSpike& s : spikes) {
        const double t = s.SpikeTime * 1000.0;
        // The reference skips spikes with a negative Cluster, which is every fifth generated
        // spike.
        if (s.Cluster < 0 || t < 0 || t > 150.0) continue;
        const int k = t == 150.0 ? bins - 1 : static_cast<int>(std::floor(t / width));
        expected[static_cast<std::size_t>(k)] += 1.0;
    }
    EXPECT_EQ(PSTHBins::Count(spikes, 150.0, bins), expected);
    // An empty spike list still gives the requested number of bins, all zero.
    EXPECT_EQ(PSTHBins::Count({}, 150.0, bins), std::vector<double>(bins, 0.0));
}

}  // namespace
}  // namespace vorlix::windows
