// The FFT editor's live display: the magnitude spectrum of the newest recorded block.
#pragma once

#include <vector>

#include "common/text/Types.h"

namespace vorlix::plugin {
class CZbFFT;
}

namespace vorlix::dialogs {

/// The display values of one recorded N-sample block: |X[k]| · scale for bins k = 1 … N/2 (X as the
/// FFT wrapper delivers it, scaled by 1/N), written into magnitudes (N/2 points, resized once).
void LiveMagnitudes(plugin::CZbFFT& fft, const common::vaf& block, float scale, std::vector<double>& magnitudes);

/// True when the block reaches full scale (a sample ≥ 1 or ≤ −1).
bool BlockClips(const common::vaf& block);

}  // namespace vorlix::dialogs
