// Levels of the probe-microphone calibration and the in-situ equalisation.
#include "dialogs/core/ProbeMicLevels.h"

#include <algorithm>
#include <cmath>

#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "platform/core/VxError.h"

namespace vorlix::dialogs {

// All three texts must parse, and lower must be at least 0 and below upper; any failure throws the
// same error, and no partial values come back.
ProbeMicValues ReadProbeMicValues(const std::string& minFreq, const std::string& maxFreq,
                                  const std::string& rmsAt100dB) {
    ProbeMicValues values;
    if (!common::TryStrToDouble(minFreq, values.lower) || !common::TryStrToDouble(maxFreq, values.upper) ||
        !common::TryStrToDouble(rmsAt100dB, values.rmsAt100dB) || values.lower < 0.0 ||
        values.lower >= values.upper) {
        throw platform::VxError(kInvalidProbeMicFilter);
    }
    return values;
}

// Each entry is (1/probe) / (1/reference), the reference magnitude over the probe's; the result
// takes the shorter input's length.
std::vector<double> ProbeMicCorrection(const std::vector<double>& probeInverse,
                                       const std::vector<double>& referenceInverse) {
    std::vector<double> correction(std::min(probeInverse.size(), referenceInverse.size()));
    for (std::size_t i = 0; i < correction.size(); ++i) {
        correction[i] = probeInverse[i] / referenceInverse[i];
    }
    return correction;
}

// An empty curve gives 0 dB for both ends.
std::pair<double, double> SpectrumRangeDb(const std::vector<double>& inverse) {
    if (inverse.empty()) {
        return {0.0, 0.0};
    }
    const auto [smallest, largest] = std::minmax_element(inverse.begin(), inverse.end());
    // The weakest bin has the largest inverse.
    return {common::FactorToDb(1.0 / *largest), common::FactorToDb(1.0 / *smallest)};
}

// Example: weakest −95 dB, strongest −50 dB and reference 70 dB give extra 15 and limit −30 + 50 =
// 20, kept since 70 + 20 is not above 90, so the result is 15; at reference 80 the limit becomes
// 10. A weakest bin at −80 dB or above, or a negative result, gives 0.
float ProbeMicExtraGain(double weakestBinDb, double strongestBinDb, double referenceLevel) {
    float extra = 0.0f;
    if (weakestBinDb < -80.0) {
        extra = static_cast<float>(-80.0 - weakestBinDb);
        double limit = -30.0 - strongestBinDb;
        if (referenceLevel + limit > 90.0) {
            limit = 90.0 - referenceLevel;
        }
        extra = std::min(extra, static_cast<float>(limit));
    }
    return extra > 0.0f ? extra : 0.0f;
}

double ProbeMicRmsAt100dB(double rms, double referenceLevel, double extraGain) {
    return rms + 100.0 - (referenceLevel + extraGain);
}

// Example: rms −10 against −20 at 100 dB gives a level of 110; subtracting volume −20 and signal
// −3 gives 133.
double InSituCalibrationValue(double rms, double rmsAt100dB, double volumeDb, double signalLevel) {
    const double level = rms - rmsAt100dB + 100.0;
    return level - volumeDb - signalLevel;
}

}  // namespace vorlix::dialogs
