// Levels of the probe-microphone calibration and the in-situ equalisation.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vorlix::dialogs {

/// The message of a probe-microphone section that cannot serve the in-situ equalisation.
inline constexpr const char* kInvalidProbeMicFilter =
    "Invalid probe microphone filter. Please repeat calibration of probe microphone";

/// What the in-situ equalisation reads from a probe microphone's section.
struct ProbeMicValues {
    double lower = 0.0;       ///< "MinFreq" (Hz)
    double upper = 0.0;       ///< "MaxFreq" (Hz)
    double rmsAt100dB = 0.0;  ///< "RMS@100dB" (dB)
};

/// Reads the three texts of a probe microphone's section; throws VxError kInvalidProbeMicFilter when
/// one of them is not a complete finite number or the band is empty (lower ≥ upper, lower < 0).
ProbeMicValues ReadProbeMicValues(const std::string& minFreq, const std::string& maxFreq,
                                  const std::string& rmsAt100dB);

/// The probe microphone's correction per point: |R| / |P| from the two inverse magnitudes 1/|P|
/// (probe) and 1/|R| (reference); the shorter length wins.
std::vector<double> ProbeMicCorrection(const std::vector<double>& probeInverse,
                                       const std::vector<double>& referenceInverse);

/// The weakest and the strongest bin in dB of a spectrum given as inverse magnitudes 1/|X|.
std::pair<double, double> SpectrumRangeDb(const std::vector<double>& inverse);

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
