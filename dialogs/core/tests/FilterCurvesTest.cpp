// The FFT editor's curve model against independent computations.
#include "dialogs/core/FilterCurves.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

#include <gtest/gtest.h>

#include "platform/core/VxError.h"

namespace vorlix::dialogs {
namespace {

// The bin width is 44100 / 2048 = 21.533203125, which a float holds exactly because 2048 is a
// power of two, so exact equality is safe. There are 1024 points, from bin 1 (21.53 Hz) up to bin
// 1024 (22050 Hz), so no point sits at DC.
TEST(FFTEditGeometry, SizesTable) {
    const FFTEditGeometry g{2048, 44100.0f};
    EXPECT_EQ(g.BinWidth(), 21.533203125f);
    const std::vector<float> x = g.PointFrequencies();
    ASSERT_EQ(x.size(), 1024u);
    EXPECT_NEAR(x.front(), 21.53, 0.005);
    EXPECT_NEAR(x.back(), 22050.0, 0.01);
    EXPECT_EQ(g.LinearSmoothingMax(), 204);
    // Doubling the second argument halves the target, truncated: 215 becomes 107.
    EXPECT_EQ(g.AverageTarget(10, 1), 215);
    EXPECT_EQ(g.AverageTarget(10, 2), 107);
    EXPECT_EQ((FFTEditGeometry{4096, 8000.0f}.AverageTarget(1, 1)), 40);
    // Fade-in 2205, five FFT lengths 10240, the device latency rounded up (10 ms: 441).
    EXPECT_EQ(g.SettleSamples(0.0), 12445u);
    // 10 ms at 44100 Hz adds 441 samples: 12445 + 441 = 12886.
    EXPECT_EQ(g.SettleSamples(0.01), 12886u);
    // A negative latency adds nothing and gives the same count as zero latency.
    EXPECT_EQ(g.SettleSamples(-1.0), 12445u);
}

// A ramp v[i] = i makes each held value name the index it was copied from. lo is the first index
// whose i·df reaches the lower limit (100 / 21.533 ≈ 4.64, so 5). hi is the last index whose i·df
// stays at or below the upper limit (16000 / 21.533 ≈ 743.04, so 743). Limits that fall exactly on
// bins are kept inclusive (20 / 10 = 2, 50 / 10 = 5). Limits beyond the array clamp to 0 and size
// − 1.
TEST(FilterCurves, EdgeHoldTable) {
    struct Row {
        const char* name;
        std::size_t size;
        double lower;
        double upper;
        float df;
        std::size_t lo;
        std::size_t hi;
    };
    const Row rows[] = {
        {"band 100-16000 at N 2048", 1024, 100.0, 16000.0, 21.533203125f, 5, 743},
        {"limits exactly on bins", 100, 20.0, 50.0, 10.0f, 2, 5},
        {"limits outside the array", 10, -50.0, 1e6, 10.0f, 0, 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> v(row.size);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = static_cast<double>(i);
        }
        HoldEdges(v, row.lower, row.upper, row.df);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // Points inside the band keep their value, and points outside take the value of the
            // nearest edge point.
            const double expected = static_cast<double>(std::clamp(i, row.lo, row.hi));
            ASSERT_EQ(v[i], expected) << i;
        }
    }
}

TEST(FilterCurves, NormaliseDividesByTheLargestGain) {
    std::vector<double> v{0.1, 0.25, 0.05};
    NormaliseCurve(v);
    // The largest gain is 0.25, so 0.1 / 0.25 = 0.4 and 0.05 / 0.25 = 0.2.
    EXPECT_DOUBLE_EQ(v[0], 0.4);
    EXPECT_DOUBLE_EQ(v[1], 1.0);
    EXPECT_DOUBLE_EQ(v[2], 0.2);
    // All-zero, negative, NaN and infinite curves must throw. Only the vector's size is checked
    // afterwards.
    for (std::vector<double> bad : {std::vector<double>{0.0, 0.0}, {-1.0}, {1.0, std::nan("")}, {INFINITY}}) {
        const std::vector<double> before = bad;
        EXPECT_THROW(NormaliseCurve(bad), platform::VxError);
        EXPECT_EQ(bad.size(), before.size());
    }
}

// The naive window mean the smoothing must equal.
double NaiveMean(const std::vector<double>& raw, long a, long b) {
    // An empty window [a, a) falls back to the single raw point at a instead of dividing by zero.
    if (a == b) {
        return raw[static_cast<std::size_t>(a)];
    }
    double sum = 0.0;
    for (long j = a; j < b; ++j) {
        sum += raw[static_cast<std::size_t>(j)];
    }
    return sum / static_cast<double>(b - a);
}

// The windows are half-open [a, b). Linear p has half-width p − 1: p 2 gives [i−1, i+1), and p 5
// gives eight points clamped to 0 and 1024. The 1/1 octave window is [ceil(i/2), floor(3i/2)), so
// i 10 gives [5, 15). The 1/12 octave window is [ceil(23i/24), floor(25i/24)), so i 30 gives [29,
// 31), and i 1 gives the empty [1, 1), which keeps raw[1].
TEST(FilterCurves, SmoothingWindowsTable) {
    const float df = 21.533203125f;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> gain(0.1, 1.0);
    std::vector<double> raw(1024);
    for (double& g : raw) {
        g = gain(random);
    }
    struct Row {
        const char* name;
        int p;
        bool logarithmic;
        int max;
        // window [a, b) of point i, computed independently of the frequency formulas
        std::function<std::pair<long, long>(long)> window;
    };
    const Row rows[] = {
        {"linear p 2", 2, false, 204, [](long i) { return std::pair{std::max(0L, i - 1), i + 1}; }},
        {"linear p 5", 5, false, 204, [](long i) { return std::pair{std::max(0L, i - 4), std::min(1024L, i + 4)}; }},
        {"log p 13 (1/1 octave)", 13, true, 13,
         [](long i) { return std::pair{(i + 1) / 2, std::min(1024L, 3 * i / 2)}; }},
        {"log p 2 (1/12 octave)", 2, true, 13,
         [](long i) { return std::pair{(23 * i + 23) / 24, std::min(1024L, 25 * i / 24)}; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<double> smoothed(raw.size(), -1.0);
        // The band from 0 to 1e9 Hz covers every point, so no point is held at an edge.
        SmoothCurve(raw, smoothed, row.p, row.logarithmic, row.max, 0.0, 1e9, df);
        for (long i = 0; i < 1024; ++i) {
            // std::max turns a window with b below a into the empty window at a.
            auto [a, b] = row.window(i);
            ASSERT_NEAR(smoothed[static_cast<std::size_t>(i)], NaiveMean(raw, a, std::max(a, b)), 1e-9) << i;
        }
    }
}

// For p 13, h = f/2 gives the window [f/2, 3f/2], one octave. For p 2, h = f/24, one twelfth of an
// octave.
TEST(FilterCurves, LogarithmicWindowsFollowTheFrequencyFormulaAtEveryPosition) {
    // N 4096 at 44100 Hz: every position against the windows of f = i·df, h = f / 2 / (13 − p + 1).
    const float df = 44100.0f / 4096.0f;
    std::vector<double> raw(2048);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = 1.0 + 0.5 * std::sin(0.37 * static_cast<double>(i));
    }
    for (int p = 2; p <= 13; ++p) {
        SCOPED_TRACE(p);
        std::vector<double> smoothed(raw.size(), -1.0);
        SmoothCurve(raw, smoothed, p, true, 13, 0.0, 22050.0, df);
        for (long i = 0; i < 2048; ++i) {
            const double f = static_cast<double>(i) * df;
            const double h = f / 2.0 / (13 - p + 1);
            const long a = std::max(0L, static_cast<long>(std::ceil((f - h) / df)));
            const long b = std::min(2048L, static_cast<long>(std::floor((f + h) / df)));
            // An empty window expects the raw value at a, clamped to the last index, 2047.
            const double expected = a >= b ? raw[static_cast<std::size_t>(std::min(a, 2047L))] : NaiveMean(raw, a, b);
            ASSERT_NEAR(smoothed[static_cast<std::size_t>(i)], expected, 1e-9) << i;
        }
    }
}

TEST(FilterCurves, SmoothingKeepsPointsOutsideTheBandAndPinsImpulseWindows) {
    const float df = 10.0f;
    std::vector<double> raw(100, 0.0);
    raw[50] = 1.0;
    std::vector<double> smoothed(100, 7.0);
    SmoothCurve(raw, smoothed, 3, false, 10, 300.0, 600.0, df);  // points 30 … 60
    // Prefilled 7.0 values outside the band show that smoothing never writes there.
    EXPECT_EQ(smoothed[29], 7.0);
    EXPECT_EQ(smoothed[61], 7.0);
    // Windows run from i − 2 up to but excluding i + 2: the impulse at 50 reaches points 49 … 52.
    for (int i = 30; i <= 60; ++i) {
        EXPECT_DOUBLE_EQ(smoothed[static_cast<std::size_t>(i)], (i >= 49 && i <= 52) ? 0.25 : 0.0) << i;
    }
    // With p 1 the whole vector must equal raw, including points 29 and 61, which the p 3 call
    // left at 7.0.
    SmoothCurve(raw, smoothed, 1, false, 10, 300.0, 600.0, df);
    EXPECT_EQ(smoothed, raw);
}

TEST(FilterCurves, SmoothingLabels) {
    // The label shows the bin count and the count times the width: 3 × 21.533 = 64.60 Hz, printed
    // with two decimals. Logarithmic p 1 falls back to the bin label.
    EXPECT_EQ(SmoothingLabel(2, false, 204, 21.533203125f), "Bins: 3 (64.60Hz)");
    EXPECT_EQ(SmoothingLabel(2, true, 13, 21.533203125f), "1/12 Octave");
    EXPECT_EQ(SmoothingLabel(13, true, 13, 21.533203125f), "1/1 Octave");
    EXPECT_EQ(SmoothingLabel(1, true, 13, 21.533203125f), "Bins: 1 (21.53Hz)");
}

TEST(FilterCurves, DrawingInterpolatesBothWays) {
    std::vector<double> raw(20, 1.0);
    // The ramp runs from the point's old value 1.0 at the first index to 0.5 at the second, in
    // steps of (0.5 − 1.0) / 4 = −0.125.
    DrawCurvePoint(raw, 10, 14, 0.5);
    const double up[] = {1.0, 0.875, 0.75, 0.625, 0.5};
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(raw[static_cast<std::size_t>(10 + k)], up[k]);
    }
    std::vector<double> down(20, 1.0);
    // Drawn right to left, the same ramp comes out mirrored.
    DrawCurvePoint(down, 14, 10, 0.5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(down[static_cast<std::size_t>(14 - k)], up[k]);
    }
    std::vector<double> single(20, 1.0);
    // A start of −1 leaves the neighbouring point 2 untouched, and the call 3 → 3 sets only point
    // 3.
    DrawCurvePoint(single, -1, 3, 0.25);
    DrawCurvePoint(single, 3, 3, 0.3);
    EXPECT_DOUBLE_EQ(single[3], 0.3);
    EXPECT_DOUBLE_EQ(single[2], 1.0);
}

TEST(FilterCurves, SectionValues) {
    const FFTEditGeometry g{512, 44100.0f};
    std::vector<double> gains(g.Points(), 1.0);
    gains[1] = 0.3f;
    const auto values = FilterSectionValues(gains, 100.0, 16000.0, g.BinWidth(), "", "");
    // Three header pairs (mode, lower, upper) come first, then one pair per point: 512 / 2 = 256.
    ASSERT_EQ(values.size(), 3u + 256u);
    EXPECT_EQ(values[0], (std::pair<std::string, std::string>{"Lin", "1"}));
    EXPECT_EQ(values[1].second, "100");
    EXPECT_EQ(values[2].second, "16000");
    EXPECT_EQ(values[3].first, "0");
    // Point i is keyed by i·df (86.1328125 Hz for i 1). The 0.3f stored into a double prints as
    // the float's value to 15 significant digits.
    EXPECT_EQ(values[4], (std::pair<std::string, std::string>{"86.1328125", "0.300000011920929"}));
    EXPECT_EQ(values[5].first, "172.265625");
    const auto probe = FilterSectionValues(gains, 100.0, 16000.0, g.BinWidth(), "RMS@100dB", "-30.5");
    // A non-empty probe key puts its pair at position 3, directly after the header.
    EXPECT_EQ(probe[3], (std::pair<std::string, std::string>{"RMS@100dB", "-30.5"}));
    gains[7] = std::nan("");
    EXPECT_THROW(FilterSectionValues(gains, 100.0, 16000.0, g.BinWidth(), "", ""), platform::VxError);
}

TEST(FilterCurves, InverseMagnitudeAgainstNaiveDft) {
    for (std::size_t n : {16u, 256u, 4096u}) {
        SCOPED_TRACE(n);
        std::mt19937 random(static_cast<unsigned>(n));
        std::normal_distribution<float> noise(0.0f, 0.3f);
        common::vaf x(n);
        for (float& v : x) {
            v = noise(random);
        }
        const float df = 1.0f;  // band covering every bin: no edge hold
        // A bin width of 1 with a band from 0 to n covers every bin, so the inverse is unchanged
        // by edge holding.
        const std::vector<double> inverse = InverseMagnitude(x, 0.0, static_cast<double>(n), df);
        ASSERT_EQ(inverse.size(), n / 2);
        // Point i is bin k = i + 1. Sizes above 256 check every 37th point to keep the O(n²)
        // reference DFT cheap.
        for (std::size_t i = 0; i < n / 2; i += (n > 256 ? 37 : 1)) {
            const std::size_t k = i + 1;
            std::complex<double> sum = 0.0;
            for (std::size_t t = 0; t < n; ++t) {
                // Reducing k·t modulo n keeps the phase small, so large products lose no precision
                // in the angle.
                sum += static_cast<double>(x[t]) *
                       std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t % n) / static_cast<double>(n));
            }
            // The expected value is the reciprocal of the 1/n-scaled magnitude, and the comparison
            // uses a relative tolerance of 1e-4.
            const double expected = 1.0 / (std::abs(sum) / static_cast<double>(n));
            ASSERT_NEAR(inverse[i] / expected, 1.0, 1e-4) << i;
        }
    }
    // A silent signal has zero magnitude everywhere and must throw instead of returning infinite
    // inverses.
    EXPECT_THROW(InverseMagnitude(common::vaf(64, 0.0f), 0.0, 64.0, 1.0f), platform::VxError);
}

}  // namespace
}  // namespace vorlix::dialogs
