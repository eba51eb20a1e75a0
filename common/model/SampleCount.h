// Seconds to sample counts, robust against the rounding of times written as text and read back.
#pragma once

namespace vorlix::common {

/// seconds x rate truncated toward zero, except that a product within 1e-9 (relative) of a whole
/// number counts as that number, so 0.96 ms at 25 kHz is 24 samples however the time was stored.
int SecondsToSamples(double seconds, double sampleRate);

}  // namespace vorlix::common
