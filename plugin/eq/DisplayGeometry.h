// The display window's arithmetic: point frequencies, spectrum decimation, scaling and the dB mapping.
#pragma once

#include <cstddef>
#include <vector>

namespace vorlix::plugin {

/// Pure functions behind the display window, kept apart so they are tested without widgets.
class DisplayGeometry {
public:
    /// The plotted spectra are raised by 15 dB: 10^(15/20).
    static float DisplayScale();
    /// Spectra are drawn every this many spectrum callbacks: 15 - log2(fftlen), 1 above 4096.
    static unsigned Decimation(unsigned fftlen);
    /// fftlen/2 point frequencies df, 2 df, ... summed in single precision (df = sampleRate / fftlen).
    static std::vector<double> PointFrequencies(unsigned fftlen, float sampleRate);
    /// Level in dB of a linear magnitude: 20 log10(value).
    static double LevelDb(double value);
    /// True when callback number `counter` carries spectra to draw.
    static bool DrawsSpectra(unsigned long counter, unsigned decimation);
};

}  // namespace vorlix::plugin
