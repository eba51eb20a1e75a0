// Calibration values of an output: the level a signal of RMS 0 dB produces at output gain 0 dB.
#pragma once

namespace vorlix::dialogs {

/// The manual dialog's slider position that stands for "not moved" (tenths of dB).
inline constexpr int kCalibrationSliderMin = -1000;

/// The value from the manual dialog: 0 with the slider untouched at its minimum, otherwise the
/// target level minus the slider's gain (tenths of dB) minus the calibration noise level,
/// floored to hundredths.
double ManualCalibrationValue(int sliderPosition, double targetLevel, double signalLevel);

/// The value from the calibrator dialog: the calibration level reached at the output gain minus
/// that gain and the calibration noise level, floored to hundredths.
double CalibratorCalibrationValue(double calibrationLevel, double gain, double signalLevel);

}  // namespace vorlix::dialogs
