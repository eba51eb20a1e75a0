// The FFT editor's filter curves: geometry, band-edge hold, normalising, smoothing, drawing, sections.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/text/Types.h"

namespace vorlix::dialogs {

/// The editor's sizes for one FFT length and sample rate.
struct FFTEditGeometry {
    unsigned fftLength = 0;
    float sampleRate = 0.0f;

    /// The bin width fs / N (single precision, as the curves use it).
    float BinWidth() const { return sampleRate / static_cast<float>(fftLength); }
    /// The number of curve points, N / 2; point i belongs to bin i + 1.
    std::size_t Points() const { return fftLength / 2; }
    /// The display frequencies: df, 2·df, … as a single-precision running sum.
    std::vector<float> PointFrequencies() const;
    /// The largest smoothing position on a linear axis, N / 10.
    int LinearSmoothingMax() const { return static_cast<int>(fftLength / 10); }
    /// The number of N-sample blocks one average sums: trunc((seconds / divisor) · fs / N), at least 40.
    int AverageTarget(int averageSeconds, int divisor) const;
    /// The samples a change of the played noise (start, volume, filter) needs until the recording
    /// carries it in full: the start's fade-in of fs / 20, the device latency, and 5·N for the FFT
    /// plug-ins on the way (each delays by N; the output's equaliser and the input's correction
    /// filter add the length N of their response).
    std::size_t SettleSamples(double deviceLatencySeconds) const;
};

/// The largest smoothing position on a logarithmic axis (1/1 octave).
inline constexpr int kLogSmoothingMax = 13;

/// Holds the band edges of an array (spectrum bins or curve points): lo = ceil(lower / df) and
/// hi = floor(upper / df), limited to the array; entries below lo take entry lo, entries above hi
/// take entry hi.
template <typename T>
void HoldEdges(std::vector<T>& values, double lower, double upper, float df);

/// Divides every gain by the largest one; throws VxError when that maximum is not a finite number
/// above 0 (nothing is changed then).
void NormaliseCurve(std::vector<double>& gains);

/// Smooths the raw curve into the smoothed one for smoothing position p (window 2p − 1): points
/// from floor(lower / df) to ceil(upper / df) get the mean of their window, on a logarithmic axis a
/// window of constant relative width (maxPosition − p + 1 per octave fraction); others keep their
/// smoothed values. p = 1 copies the raw curve.
void SmoothCurve(const std::vector<double>& raw, std::vector<double>& smoothed, int p, bool logarithmic,
                 int maxPosition, double lower, double upper, float df);

/// The smoothing label: "1/<n> Octave" on a logarithmic axis above p = 1, else
/// "Bins: <2p-1> (<width>Hz)".
std::string SmoothingLabel(int p, bool logarithmic, int maxPosition, float df);

/// Draws from the last drawn point to point q at gain y, interpolated in single precision (q gets
/// y); a last point of −1, or q itself, sets only point q.
void DrawCurvePoint(std::vector<double>& raw, int lastPoint, int q, double y);

/// The keys of a filter section in order: "Lin", "MinFreq", "MaxFreq", the extra key when given,
/// then one key per point labelled i·df (single-precision running sum) with its gain as a float.
std::vector<std::pair<std::string, std::string>> FilterSectionValues(const std::vector<double>& gains,
                                                                      double lower, double upper, float df,
                                                                      const std::string& extraKey,
                                                                      const std::string& extraValue);

/// The inverse magnitude of an averaged N-sample block: 1 / |X[i + 1]| for i < N/2, after holding
/// the spectrum's band edges. Throws VxError "unexpected zeroes in recording buffer" for a zero bin
/// and refuses a bin that is not a finite number.
std::vector<double> InverseMagnitude(const common::vaf& average, double lower, double upper, float df);

}  // namespace vorlix::dialogs
