// Seconds to sample counts, robust against the rounding of times written as text and read back.
#include "common/model/SampleCount.h"

#include <algorithm>
#include <cmath>

namespace vorlix::common {

int SecondsToSamples(double seconds, double sampleRate) {
    const double exact = seconds * sampleRate;
    const double nearest = std::round(exact);
    if (std::abs(exact - nearest) <= 1e-9 * std::max(1.0, std::abs(exact))) return static_cast<int>(nearest);
    return static_cast<int>(std::trunc(exact));
}

}  // namespace vorlix::common
