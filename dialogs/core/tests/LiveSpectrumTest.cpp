// The FFT editor's live display: the scaled magnitude of each bin at its display point, and the clip lamp.
#include "dialogs/core/LiveSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/levels/Levels.h"
#include "plugin/fft/CZbFFT.h"

namespace vorlix::dialogs {
namespace {

// 15 dB is 10^(15/20) ≈ 5.6234. A cosine of amplitude A at bin k has |X[k]| = A/2 in the
// 1/N-scaled spectrum, shown at point k − 1. For example, bin 5 at amplitude 0.8 gives 0.4 at
// point 4. Bin 0 has no point, so the 0.5 DC offset leaves every point except 8 at zero.
TEST(LiveSpectrum, EachBinShowsAtThePointBeforeItScaledBy15Decibels) {
    constexpr std::size_t n = 64;
    const auto scale = static_cast<float>(common::DbToFactor(15.0));
    ASSERT_NEAR(scale, 5.6234, 1e-4);
    struct Row {
        const char* name;
        double dc;
        int bin;  // of the cosine (0: none)
        double amplitude;
        std::size_t point;      // where its magnitude shows
        double magnitude;       // |X[bin]| of the wrapper's 1/N-scaled spectrum
    };
    const Row rows[] = {
        {"first bin", 0, 1, 0.5, 0, 0.25},
        {"bin 5", 0, 5, 0.8, 4, 0.4},
        {"a DC offset is not shown", 0.5, 9, 0.2, 8, 0.1},
    };
    plugin::CZbFFT fft(n);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        common::vaf block(n);
        for (std::size_t t = 0; t < n; ++t) {
            block[t] = static_cast<float>(row.dc + row.amplitude * std::cos(2 * std::numbers::pi * row.bin * t / n));
        }
        std::vector<double> magnitudes;
        LiveMagnitudes(fft, block, scale, magnitudes);
        // 64 samples give 32 display points.
        ASSERT_EQ(magnitudes.size(), n / 2);
        for (std::size_t i = 0; i < magnitudes.size(); ++i) {
            const double expected = i == row.point ? row.magnitude * scale : 0.0;
            EXPECT_NEAR(magnitudes[i], expected, 1e-5) << "point " << i;
        }
    }
}

// A block clips when any sample reaches magnitude 1.0 in either direction: 0.999 does not, while
// 1.0, −1.0 and −2.0 do. An empty block never clips.
TEST(LiveSpectrum, FullScaleInEitherDirectionClips) {
    struct Row {
        float low, high;
        bool clips;
    };
    const Row rows[] = {
        {-0.999f, 0.999f, false},
        {-0.5f, 1.0f, true},
        {-1.0f, 0.5f, true},
        {-2.0f, 0.0f, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.low << " … " << row.high);
        EXPECT_EQ(BlockClips(common::vaf{0.0f, row.low, 0.1f, row.high, -0.1f}), row.clips);
    }
    EXPECT_FALSE(BlockClips(common::vaf{}));
}

}  // namespace
}  // namespace vorlix::dialogs
