// Probe-microphone and in-situ levels.
#include "dialogs/core/ProbeMicLevels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/VxError.h"

namespace vorlix::dialogs {
namespace {

// The extra gain is the smallest headroom and is never negative. Row one leaves 15 dB to −80 for
// the weakest bin, 10 dB to −30 for the strongest bin and 10 dB to 90 dB SPL, giving 10. Row two
// leaves 15, 40 and 5, giving 5.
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

TEST(ProbeMicLevels, SectionValuesAreCompleteFiniteNumbersOverABand) {
    // Surrounding spaces are accepted, as " 16000 " shows.
    const ProbeMicValues read = ReadProbeMicValues("100", " 16000 ", "-31.25");
    EXPECT_EQ(read.lower, 100.0);
    EXPECT_EQ(read.upper, 16000.0);
    EXPECT_EQ(read.rmsAt100dB, -31.25);
    struct Row {
        const char* name;
        const char* minFreq;
        const char* maxFreq;
        const char* rms;
    };
    const Row damaged[] = {
        {"no RMS@100dB", "100", "16000", ""},   {"partial number", "100", "16000", "-31x"},
        {"not finite", "100", "inf", "-31"},    {"empty band", "16000", "100", "-31"},
        {"negative lower", "-1", "16000", "-31"}, {"no band", "", "", "-31"},
    };
    // Every damaged field, whichever it is, must raise the same message, so the caller can only
    // ask for a new calibration.
    for (const Row& row : damaged) {
        SCOPED_TRACE(row.name);
        try {
            ReadProbeMicValues(row.minFreq, row.maxFreq, row.rms);
            ADD_FAILURE() << "accepted";
        } catch (const platform::VxError& e) {
            EXPECT_STREQ(e.what(), "Invalid probe microphone filter. Please repeat calibration of probe microphone");
        }
    }
}

TEST(ProbeMicLevels, CorrectionAndSpectrumRange) {
    // 1/|P| = 4 and 1/|R| = 2 give |R|/|P| = 2.
    EXPECT_EQ(ProbeMicCorrection({4.0, 1.0, 10.0}, {2.0, 4.0}), (std::vector<double>{2.0, 0.25}));
    // Inverse magnitudes 10^(95/20) and 10^(40/20): weakest bin −95 dB, strongest −40 dB.
    const auto [weakest, strongest] = SpectrumRangeDb({std::pow(10.0, 40.0 / 20), std::pow(10.0, 95.0 / 20), 1000.0});
    EXPECT_NEAR(weakest, -95.0, 1e-9);
    EXPECT_NEAR(strongest, -40.0, 1e-9);
}

}  // namespace
}  // namespace vorlix::dialogs
