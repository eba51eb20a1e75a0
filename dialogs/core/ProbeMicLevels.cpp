// Levels of the probe-microphone calibration and the in-situ equalisation.
#include "dialogs/core/ProbeMicLevels.h"

#include <algorithm>

namespace vorlix::dialogs {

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

double InSituCalibrationValue(double rms, double rmsAt100dB, double volumeDb, double signalLevel) {
    const double level = rms - rmsAt100dB + 100.0;
    return level - volumeDb - signalLevel;
}

}  // namespace vorlix::dialogs
