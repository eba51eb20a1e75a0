// Probe-microphone and in-situ levels.
#include "dialogs/core/ProbeMicLevels.h"

#include <gtest/gtest.h>

namespace vorlix::dialogs {
namespace {

TEST(ProbeMicLevels, ExtraGainTable) {
    struct Row {
        double weakest;
        double strongest;
        double reference;
        float extra;
    };
    const Row rows[] = {
        {-95, -40, 80, 10.0f},  // limited by the strongest bin
        {-95, -70, 85, 5.0f},   // limited by 90 dB SPL
        {-70, -40, 80, 0.0f},   // weakest bin already above −80 dB
        {-95, -20, 80, 0.0f},   // strongest bin already above −30 dB: never lowered
    };
    for (const Row& row : rows) {
        EXPECT_FLOAT_EQ(ProbeMicExtraGain(row.weakest, row.strongest, row.reference), row.extra);
    }
    EXPECT_DOUBLE_EQ(ProbeMicRmsAt100dB(-40.0, 80.0, 10.0), -30.0);
}

TEST(ProbeMicLevels, InSituValue) {
    EXPECT_DOUBLE_EQ(InSituCalibrationValue(-20.0, -30.0, -40.0, -12.0), 162.0);
}

}  // namespace
}  // namespace vorlix::dialogs
