// The display window's arithmetic without widgets: point frequencies, decimation, scale and levels.
#include "plugin/eq/DisplayGeometry.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

TEST(DisplayGeometry, PointsLieAtTheBinsAboveTheFirst) {
    // For a 512-point FFT at 44100 Hz, df = 86.1328125 and the 256 points run from bin 1 up to
    // 22050 Hz, skipping bin 0.
    const auto frequencies = DisplayGeometry::PointFrequencies(512, 44100.0f);
    ASSERT_EQ(frequencies.size(), 256u);
    EXPECT_DOUBLE_EQ(frequencies.front(), 86.1328125);
    EXPECT_DOUBLE_EQ(frequencies[1], 2 * 86.1328125);
    EXPECT_DOUBLE_EQ(frequencies.back(), 22050.0);
    // A step that single precision cannot hold: the summed values follow float rounding.
    const auto odd = DisplayGeometry::PointFrequencies(4096, 44000.0f);
    float sum = 0.0f;
    for (std::size_t i = 0; i < odd.size(); ++i) {
        // The expected values come from adding the step in float, as the code does, rather than
        // from i * step in double.
        sum += 44000.0f / 4096.0f;
        ASSERT_EQ(odd[i], static_cast<double>(sum)) << i;
    }
}

TEST(DisplayGeometry, DecimationFollowsTheFftLength) {
    const struct {
        unsigned fftlen;
        unsigned decimation;
    } cases[] = {{256, 7}, {512, 6}, {2048, 4}, {4096, 3}, {8192, 1}, {65536, 1}};
    for (const auto& c : cases) {
        // For example, a 512-point FFT draws one block in 6 and 8192 points and longer draw every
        // block.
        EXPECT_EQ(DisplayGeometry::Decimation(c.fftlen), c.decimation) << c.fftlen;
    }
    // At decimation 6, counts 0 and 12 draw and count 5 does not.
    EXPECT_TRUE(DisplayGeometry::DrawsSpectra(0, 6));
    EXPECT_FALSE(DisplayGeometry::DrawsSpectra(5, 6));
    EXPECT_TRUE(DisplayGeometry::DrawsSpectra(12, 6));
}

TEST(DisplayGeometry, LevelsAndScale) {
    // LevelDb is 20 * log10, so 0.001 gives -60 dB.
    EXPECT_NEAR(DisplayGeometry::LevelDb(1.0), 0.0, 1e-12);
    EXPECT_NEAR(DisplayGeometry::LevelDb(0.001), -60.0, 1e-9);
    // DisplayScale sits at +15 dB, a factor of about 5.62.
    EXPECT_NEAR(DisplayGeometry::LevelDb(DisplayGeometry::DisplayScale()), 15.0, 1e-5);
}

}  // namespace
}  // namespace vorlix::plugin
