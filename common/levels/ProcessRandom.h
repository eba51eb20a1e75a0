// The process-wide seedable pseudo-random generator used by the GUI thread.
#pragma once

#include <cstdint>
#include <random>

namespace vorlix::common {

/// The process's generator (seeded with a fixed default until SeedProcessRandom); GUI thread only.
std::mt19937& ProcessRandom();

/// Seeds the process's generator (the main window seeds it from the time at creation).
void SeedProcessRandom(uint32_t seed);

}  // namespace vorlix::common
