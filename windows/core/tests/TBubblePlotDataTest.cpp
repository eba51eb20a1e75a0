// Vector strength, Rayleigh p and the vector-strength plot points of the bubbles.
#include "windows/core/TBubblePlotData.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "windows/core/BubbleDisplay.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::windows {
namespace {

// Phases are in turns. r is the length of the mean unit vector at 2π times each phase, and p is
// exp(sqrt(1 + 4n + 4(n² - R²)) - (1 + 2n)) with R = nr. For seven zeros, R² = n² = 49, so p =
// exp(sqrt(29) - 15); a single phase gives exp(sqrt(5) - 3).
TEST(TBubblePlotDataTest, VectorStrengthRayleighPAndPointStyle) {
    struct Row {
        std::vector<double> phases;
        double r, p;
        bool circle;
    };
    // {0,0,0,0.25} sums to 3 + i, so r = sqrt(10)/4 ≈ 0.7906 with p ≈ 0.0745, a cross. Offsets by
    // whole turns (1.3, -0.7, 2.3, -1.7 against 0.3) change nothing, giving r = 1. Empty and
    // cancelling sets give r = 0 and p = 1.
    const std::vector<Row> rows{
        {std::vector<double>(7, 0.0), 1.0, std::exp(std::sqrt(29.0) - 15.0), true},
        {{0, 0, 0, 0.25}, 0.790569415042095, 0.0745059893724383, false},
        {{0.05, 0.10, 0.15, 0.20, 0.25, 0.30, 0.35, 0.40, 0.45, 0.50}, 0.639245322149966, 0.0130328381064156, true},
        {{0, 0.25}, 0.707106781186548, 0.4160730744622, false},
        {{0, 0.5}, 0.0, 1.0, false},
        {{}, 0.0, 1.0, false},
        {{0.3}, 1.0, std::exp(std::sqrt(5.0) - 3.0), false},
        {{0.3, 1.3, -0.7, 0.3, 0.3, 2.3, -1.7, 0.3, 0.3}, 1.0, std::exp(std::sqrt(37.0) - 19.0), true},
        {{0, 1.0 / 12, 2.0 / 12, 3.0 / 12, 4.0 / 12, 5.0 / 12, 6.0 / 12, 7.0 / 12, 8.0 / 12, 9.0 / 12, 10.0 / 12,
          11.0 / 12},
         0.0, 1.0, false},
    };
    TBubblePlotData data;
    data.FrequencyIndex = 0;
    // Both results start at 9, so every checked value must have been written by
    // ComputeVectorStrength.
    for (const Row& row : rows) data.Bubbles.push_back({.Phases = row.phases, .VectorStrength = 9, .RayleighP = 9});
    data.ComputeVectorStrength();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TBubbleData& b = data.Bubbles[i];
        EXPECT_NEAR(b.VectorStrength, rows[i].r, 1e-12) << i;
        EXPECT_NEAR(b.RayleighP, rows[i].p, 1e-12) << i;
        EXPECT_EQ(TBubblePlotData::IsSignificant(b.RayleighP), rows[i].circle) << i;
    }
    // exp(sqrt(29) - 15) is about 7e-5, printed with three decimals as 0.000; r prints with two.
    EXPECT_EQ(BubbleDisplay::PeriodText(data.Bubbles[0].VectorStrength, data.Bubbles[0].RayleighP),
              "VS=1.00, p=0.000");
    // The bound is strict: p must be below 0.05 for a circle.
    EXPECT_FALSE(TBubblePlotData::IsSignificant(0.05)) << "exactly 0.05 is a cross";
}

TEST(TBubblePlotDataTest, FormulasAgreeWithADirectComplexSumOnRandomPhaseSets) {
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> phase(-1.0, 1.0);
    std::uniform_int_distribution<int> count(1, 60);
    for (int set = 0; set < 1000; ++set) {
        // Most sets hold phases of one period either side; every tenth also whole periods far out.
        const double periods = set % 10 == 0 ? 1000.0 : 0.0;
        std::vector<double> phases(static_cast<std::size_t>(count(random)));
        std::complex<double> sum;
        for (double& p : phases) {
            // The integer added is at most 1000 whole turns either side, which must leave r
            // unchanged.
            p = phase(random) + std::round(phase(random) * periods);
            sum += std::polar(1.0, 2.0 * std::numbers::pi * p);
        }
        const double n = static_cast<double>(phases.size());
        const double r = std::abs(sum / n);
        const double p = std::exp(std::sqrt(1 + 4 * n + 4 * (n * n - n * n * r * r)) - (1 + 2 * n));
        EXPECT_NEAR(TBubblePlotData::VectorStrength(phases), r, 1e-12);
        // RayleighP takes only the count and r.
        EXPECT_NEAR(TBubblePlotData::RayleighP(phases.size(), r), p, 1e-12);
    }
    // A phase of 2^50 + 1/4 turns, exactly a quarter turn, among seven quarter turns (whole groups of phases).
    std::vector<double> far(8, 0.25);
    // 2^50 + 0.25 is exactly representable, since doubles at 2^50 are 0.25 apart, so this phase is
    // whole turns plus a quarter and r must stay 1.
    far[3] = 1125899906842624.25;
    EXPECT_NEAR(TBubblePlotData::VectorStrength(far), 1.0, 1e-12);
}

TEST(TBubblePlotDataTest, PhaseSumOfOnePhaseIsItsCosineAndSineOverTheWholeRange) {
    // The reference reduces whole turns exactly before std::cos and std::sin, so its own error stays at the
    // last place of the result however large the phase is.
    const auto reference = [](double phase) {
        // Subtracting the nearest integer is exact for a double. This leaves a phase in [-0.5,
        // 0.5] whose cosine and sine carry only their own rounding.
        return std::polar(1.0, 2.0 * std::numbers::pi * (phase - std::nearbyint(phase)));
    };
    struct Range {
        double low, high;
        double tolerance;
    };
    // Doubles near 2^49 are 1/16 to 1/8 apart and near 2^51 are 1/4 to 1/2 apart, so only coarse
    // fractions remain. Beyond 2^53, about 9e15, every double is a whole number.
    for (const Range& range : std::vector<Range>{{-1.0, 1.0, 1e-15},
                                                 {-1000.0, 1000.0, 1e-15},
                                                 {4e14, 6e14, 1e-15},     // around 2^49
                                                 {2e15, 2.5e15, 1e-15},   // around 2^51
                                                 {-1e17, 1e17, 1e-15}}) { // whole numbers only
        std::mt19937 random(7);
        std::uniform_real_distribution<double> phase(range.low, range.high);
        // Groups of up to 9 phases, so that whole groups and filled-up ones both come by.
        for (int set = 0; set < 20000; ++set) {
            std::vector<double> phases(static_cast<std::size_t>(1 + set % 9));
            std::complex<double> sum;
            for (double& p : phases) {
                p = phase(random);
                sum += reference(p);
            }
            const std::complex<double> ours = TBubblePlotData::PhaseSum(phases);
            // The allowed error grows by 1e-15 for each phase summed.
            const double tolerance = range.tolerance * static_cast<double>(phases.size());
            ASSERT_NEAR(ours.real(), sum.real(), tolerance) << range.low << " " << phases[0];
            ASSERT_NEAR(ours.imag(), sum.imag(), tolerance) << range.low << " " << phases[0];
        }
    }
    // Quarter turns come out exactly, near and far.
    const std::vector<std::pair<double, std::complex<double>>> exact{
        {0.0, {1, 0}},    {0.25, {0, 1}},          {0.5, {-1, 0}},       {0.75, {0, -1}},
        {-0.25, {0, -1}}, {-0.5, {-1, 0}},         {1e6 + 0.5, {-1, 0}}, {1125899906842624.25, {0, 1}},
        {9e15, {1, 0}},   {-4503599627370497.0, {1, 0}}};
    for (const auto& [phase, value] : exact) {
        EXPECT_EQ(TBubblePlotData::PhaseSum({phase}), value) << phase;
        // Five equal quarter turns must sum to exactly five times the single value, so no rounding
        // residue may appear in the zero components.
        EXPECT_EQ(TBubblePlotData::PhaseSum({phase, phase, phase, phase, phase}), 5.0 * value) << phase;
    }
    EXPECT_EQ(TBubblePlotData::PhaseSum({}), std::complex<double>());
}

TEST(TBubblePlotDataTest, FormulasAgreeWithNumpyOnRandomPhaseSets) {
    // The test is skipped, not failed, when /usr/bin/python3 cannot import numpy.
    if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
        GTEST_SKIP() << "numpy is not installed for /usr/bin/python3";
    }
    const platform::test::TempFolder temp;
    const std::filesystem::path folder = temp.Path();
    std::mt19937 random(77);
    std::uniform_real_distribution<double> phase(-1.0, 1.0);
    std::uniform_int_distribution<int> count(1, 60);
    std::vector<std::vector<double>> sets(1000);
    {
        std::ofstream out(folder / "sets.txt");
        // 17 significant digits let the script read each double back exactly.
        out.precision(17);
        for (std::vector<double>& set : sets) {
            set.resize(static_cast<std::size_t>(count(random)));
            for (double& p : set) {
                p = phase(random);
                out << p << ' ';
            }
            out << '\n';
        }
    }
    // VORLIX_VECTOR_STRENGTH_SCRIPT is joined as a string literal. The script gets the input and
    // output paths, and a nonzero exit fails the test.
    const std::string command = "/usr/bin/python3 '" VORLIX_VECTOR_STRENGTH_SCRIPT "' '" +
                                (folder / "sets.txt").string() + "' '" + (folder / "numpy.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(folder / "numpy.txt");
    for (const std::vector<double>& set : sets) {
        double r = 0.0;
        double p = 0.0;
        // numpy.txt must hold one r and p pair per set in the order written; running short stops
        // the test.
        ASSERT_TRUE(in >> r >> p);
        const double ours = TBubblePlotData::VectorStrength(set);
        EXPECT_NEAR(ours, r, 1e-12);
        // RayleighP is fed our own r, so this checks the p formula apart from r.
        EXPECT_NEAR(TBubblePlotData::RayleighP(set.size(), ours), p, 1e-12);
    }
}

TEST(TBubblePlotDataTest, ClearingAndActivity) {
    TBubblePlotData data;
    // With the default FrequencyIndex the data is inactive; setting it to 0 makes it active.
    EXPECT_FALSE(data.IsActive());
    data.FrequencyIndex = 0;
    EXPECT_TRUE(data.IsActive());
    data.Bubbles.push_back({.SpikeTimes = {0.1}, .Phases = {0.2}, .Frequency = 1000});
    // ClearBubbles keeps each bubble and its Frequency but empties its spike times and phases;
    // Clear removes the bubbles.
    data.ClearBubbles();
    ASSERT_EQ(data.Bubbles.size(), 1u);
    EXPECT_TRUE(data.Bubbles[0].SpikeTimes.empty());
    EXPECT_TRUE(data.Bubbles[0].Phases.empty());
    EXPECT_EQ(data.Bubbles[0].Frequency, 1000);
    data.Clear();
    EXPECT_TRUE(data.Bubbles.empty());
}

TEST(TBubblePlotDataTest, VectorStrengthPlotTakesBubblesWithExactlyTheSameOtherValue) {
    TBubblePlotData data;
    data.FrequencyIndex = 0;
    data.Bubbles = {{.Frequency = 1000, .OtherValue = 0.1, .VectorStrength = 0.9, .RayleighP = 0.01},
                    {.Frequency = 1000, .OtherValue = 60},
                    {.Frequency = 2000, .OtherValue = 0.1 + 1e-15},
                    {.Frequency = 4000, .OtherValue = 0.1, .VectorStrength = 0.2, .RayleighP = 0.5}};
    // The points are the bubbles whose OtherValue is exactly 0.1, in bubble order. 0.1 + 1e-15 is
    // a different double and is left out, as is 60. Arguments 4 and -1 give no points.
    const std::vector<VectorStrengthPoint> points = data.VectorStrengthPoints(0);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].Frequency, 1000);
    EXPECT_EQ(points[0].VectorStrength, 0.9);
    EXPECT_EQ(points[1].Frequency, 4000);
    EXPECT_EQ(points[1].RayleighP, 0.5);
    EXPECT_TRUE(data.VectorStrengthPoints(4).empty());
    EXPECT_TRUE(data.VectorStrengthPoints(-1).empty());
}

}  // namespace
}  // namespace vorlix::windows
