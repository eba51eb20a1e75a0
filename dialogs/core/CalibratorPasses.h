// The calibrator's level passes: five measurements that move the output gain to the wanted level.
#pragma once

#include <functional>

namespace vorlix::dialogs {

/// Plays the calibration signal at an output gain (dB) and returns the reference microphone's RMS
/// level (dB) over one collection.
using MeasureRmsAtGain = std::function<double(double gainDb)>;

/// Runs exactly five passes from −60 dB towards the microphone level that stands for the
/// calibration level (calibrator RMS − (calibrator level − calibration level)) and returns the gain
/// after the fifth correction. Throws VxError "Requested calibration level above available level
/// range" when a correction needs more than +1 dB, and "Unexpected error: requested calibration
/// level not reached" when no pass came within 1 dB, and "Unexpected error: the measured level is not a
/// number" at a reading that is not a number.
double RunCalibratorPasses(double calibratorRms, double calibratorLevel, double calibrationLevel,
                           const MeasureRmsAtGain& measure);

}  // namespace vorlix::dialogs
