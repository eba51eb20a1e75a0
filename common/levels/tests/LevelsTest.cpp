// Tests of dB conversions, RMS levels and rounding of levels.
#include "common/levels/Levels.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorlix::common {
namespace {

TEST(LevelsTest, ConvertsDecibelsWithClamps) {
  struct Case {
    double dB;
    double factor;
  };
  const Case cases[] = {{740, 1e37}, {800, 1e37}, {740.0001, 1e37}, {-740, 0},
                        {-800, 0},   {0, 1},      {20, 10},         {-6, 0.501187233627272}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dB);
    // The tolerance is relative to the expected factor, so the cases clamped to zero must match
    // exactly.
    EXPECT_NEAR(DbToFactor(c.dB), c.factor, c.factor * 1e-14);
  }
  // Just above the lower clamp the conversion still computes a positive factor instead of 0.
  EXPECT_GT(DbToFactor(-739.9), 0.0);
}

TEST(LevelsTest, ConvertsFactorsWithClamps) {
  struct Case {
    double factor;
    double dB;
  };
  const Case cases[] = {{0, -740}, {-1, -740}, {1e-38, -740}, {1, 0}, {10, 20}, {1e38, 740}, {1e37, 740}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factor);
    EXPECT_NEAR(FactorToDb(c.factor), c.dB, 1e-9);
  }
  // These round trips stay inside both clamps, so each dB value comes back within 1e-9.
  for (double dB : {-700.0, -6.0, 0.0, 6.0, 700.0}) EXPECT_NEAR(FactorToDb(DbToFactor(dB)), dB, 1e-9);
}

TEST(LevelsTest, RmsLevelOfSignals) {
  vaf sine(44100);
  for (size_t j = 0; j < sine.size(); ++j)
    sine[j] = static_cast<float>(std::sin(6.283185307179586 * 1000.0 * j / 44100.0));
  // A full-scale sine has a mean square of 0.5, about -3.01 dB; the 44100 samples hold exactly
  // 1000 whole cycles.
  EXPECT_NEAR(GetRmsDb(sine), -3.0103, 0.01);
  EXPECT_NEAR(GetRmsDb(vaf(100, 0.5f)), -6.0206, 1e-4);
  // All-zero and empty signals both reach FactorToDb's silence clamp, so exact equality holds.
  EXPECT_EQ(GetRmsDb(vaf(100, 0.0f)), -740);
  EXPECT_EQ(GetRmsDb(vaf()), -740);
}

TEST(LevelsTest, FloorsToHundredths) {
  struct Case {
    double x;
    double floored;
  };
  // floor rounds toward minus infinity, so -1.231 becomes -1.24 and -0.001 becomes -0.01.
  const Case cases[] = {{1.239, 1.23}, {-1.231, -1.24}, {2, 2}, {0, 0}, {-0.001, -0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_DOUBLE_EQ(FloorToHundredths(c.x), c.floored);
  }
}

}  // namespace
}  // namespace vorlix::common
