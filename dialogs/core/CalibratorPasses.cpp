// The calibrator's level passes: five measurements that move the output gain to the wanted level.
#include "dialogs/core/CalibratorPasses.h"

#include <cmath>

#include "platform/core/VxError.h"

namespace vorlix::dialogs {

namespace {

constexpr int kPasses = 5;
constexpr double kStartGain = -60.0;
constexpr double kMaxGain = 1.0;
constexpr double kReachedWithin = 1.0;
constexpr const char* kNotANumberMessage = "Unexpected error: the measured level is not a number";

}  // namespace

double RunCalibratorPasses(double calibratorRms, double calibratorLevel, double calibrationLevel,
                           const MeasureRmsAtGain& measure) {
    const double target = calibratorRms - (calibratorLevel - calibrationLevel);
    double gain = kStartGain;
    bool reached = false;
    for (int pass = 0; pass < kPasses; ++pass) {
        const double diff = target - measure(gain);
        if (!std::isfinite(diff)) {
            // A recording that is not a number can never reach the level, and no gain follows from it.
            throw platform::VxError(kNotANumberMessage);
        }
        if (std::fabs(diff) < kReachedWithin) {
            reached = true;
        }
        gain += diff;
        if (gain > kMaxGain) {
            throw platform::VxError("Requested calibration level above available level range");
        }
    }
    if (!reached) {
        throw platform::VxError("Unexpected error: requested calibration level not reached");
    }
    return gain;
}

}  // namespace vorlix::dialogs
