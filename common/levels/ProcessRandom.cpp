// The process-wide seedable pseudo-random generator used by the GUI thread.
#include "common/levels/ProcessRandom.h"

namespace vorlix::common {

std::mt19937& ProcessRandom() {
  static std::mt19937 generator;
  return generator;
}

void SeedProcessRandom(uint32_t seed) { ProcessRandom().seed(seed); }

}  // namespace vorlix::common
