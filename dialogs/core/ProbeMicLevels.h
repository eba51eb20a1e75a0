// Levels of the probe-microphone calibration and the in-situ equalisation.
#pragma once

namespace vorlix::dialogs {

/// The extra output gain (dB, 0 or positive) for the probe measurement: the weakest bin is raised
/// towards −80 dB as far as the strongest stays at or below −30 dB and the acoustic level (the
/// reference level plus the gain) at or below 90 dB SPL.
float ProbeMicExtraGain(double weakestBinDb, double strongestBinDb, double referenceLevel);

/// The probe microphone's RMS level at 100 dB SPL from its RMS level at the reference level raised
/// by the extra gain.
double ProbeMicRmsAt100dB(double rms, double referenceLevel, double extraGain);

/// The in-situ calibration value: the level at the probe (rms − RmsAt100dB + 100) minus the output
/// volume and the calibration noise level.
double InSituCalibrationValue(double rms, double rmsAt100dB, double volumeDb, double signalLevel);

}  // namespace vorlix::dialogs
