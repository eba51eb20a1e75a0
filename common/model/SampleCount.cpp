// Seconds to sample counts, robust against the rounding of times written as text and read back.
#include "common/model/SampleCount.h"

#include <cmath>

#include "common/text/Numbers.h"

namespace vorlix::common {

int SecondsToSamples(double seconds, double sampleRate) {
    return static_cast<int>(std::trunc(SnapToWholeSamples(seconds * sampleRate)));
}

}  // namespace vorlix::common
