// The display window's arithmetic: point frequencies, spectrum decimation, scaling and the dB mapping.
#include "plugin/eq/DisplayGeometry.h"

#include <bit>
#include <cmath>

namespace vorlix::plugin {

// 10^(15/20) is about 5.62.
float DisplayGeometry::DisplayScale() { return std::pow(10.0f, 15.0f / 20.0f); }

unsigned DisplayGeometry::Decimation(unsigned fftlen) {
    // Above 4096, and for zero, every callback draws.
    if (fftlen > 4096 || fftlen == 0) {
        return 1;
    }
    // bit_width - 1 is floor(log2): 512 gives 9 and decimation 6, 4096 gives 12 and 3.
    const int log2Length = std::bit_width(fftlen) - 1;
    return static_cast<unsigned>(15 - log2Length);
}

std::vector<double> DisplayGeometry::PointFrequencies(unsigned fftlen, float sampleRate) {
    const float df = sampleRate / static_cast<float>(fftlen);
    std::vector<double> frequencies(fftlen / 2);
    // Accumulated in float, so point i is (i + 1) df with float rounding added up.
    float f = 0.0f;
    for (double& x : frequencies) {
        f += df;
        x = f;
    }
    return frequencies;
}

double DisplayGeometry::LevelDb(double value) { return 20.0 * std::log10(value); }

bool DisplayGeometry::DrawsSpectra(unsigned long counter, unsigned decimation) {
    // A decimation of 0 means every callback and avoids a modulo by zero.
    return decimation == 0 || counter % decimation == 0;
}

}  // namespace vorlix::plugin
