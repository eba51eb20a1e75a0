// Calibration values of an output: the level a signal of RMS 0 dB produces at output gain 0 dB.
#include "dialogs/core/CalibrationValue.h"

#include "common/levels/Levels.h"

namespace vorlix::dialogs {

double ManualCalibrationValue(int sliderPosition, double targetLevel, double signalLevel) {
    if (sliderPosition == kCalibrationSliderMin) {
        return 0.0;
    }
    return common::FloorToHundredths(targetLevel - sliderPosition / 10.0 - signalLevel);
}

double CalibratorCalibrationValue(double calibrationLevel, double gain, double signalLevel) {
    return common::FloorToHundredths(calibrationLevel - gain - signalLevel);
}

}  // namespace vorlix::dialogs
