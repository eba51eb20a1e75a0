// The filter function of the calibration variants and the library's current calibration effect.
#pragma once

#include <cstddef>

namespace vorlix::plugin {

class CZbVSTEq;

/// Acts on the current effect (platform/abi/engine_abi.h describes the commands' arguments): 0 sets the
/// gains (exactly fftlen/2 values), 1 delivers them, 2 sets the frequency range (2 values), 3 delivers it,
/// 4 loads the section "Filter" of the file named by text. Returns 1 when an effect acted, else 0.
int FilterFunction(int cmd, float* buf, std::size_t cap, std::size_t* len, const char* text);

/// Makes the effect the one that the filter function acts on.
void SetCurrentInstance(CZbVSTEq* effect);
/// Leaves no current effect; waits for a filter-function call in progress.
void ClearCurrentInstance();

}  // namespace vorlix::plugin
