// The FFT editor's live display: the magnitude spectrum of the newest recorded block.
#include "dialogs/core/LiveSpectrum.h"

#include <algorithm>
#include <complex>

#include "plugin/fft/CZbFFT.h"

namespace vorlix::dialogs {

// Bin 0 is skipped: point k − 1 takes bin k, and the loop also stops at the spectrum's size.
void LiveMagnitudes(plugin::CZbFFT& fft, const common::vaf& block, float scale, std::vector<double>& magnitudes) {
    std::vector<common::vaf> wave{block};
    std::vector<common::vac> spectrum(1, common::vac(block.size() / 2 + 1));
    fft.WaveToSpectrum(wave, spectrum);
    magnitudes.resize(block.size() / 2);
    for (std::size_t k = 1; k <= magnitudes.size() && k < spectrum[0].size(); ++k) {
        magnitudes[k - 1] = std::abs(spectrum[0][k]) * scale;
    }
}

// Unlike the calibrator recorder's bound, reaching exactly ±1 counts as a clip here; an empty
// block never clips.
bool BlockClips(const common::vaf& block) {
    if (block.empty()) {
        return false;
    }
    const auto [low, high] = std::minmax_element(block.begin(), block.end());
    return *high >= 1.0f || *low <= -1.0f;
}

}  // namespace vorlix::dialogs
