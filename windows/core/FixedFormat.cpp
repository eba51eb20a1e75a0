// Fixed-point formatting with halves rounded away from zero.
#include "windows/core/FixedFormat.h"

#include <cmath>

#include "common/text/Numbers.h"

namespace vorlix::windows {

std::string FixedFormat::Format(double value, int decimals) {
    const std::string format = "%." + std::to_string(decimals) + "f";
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // Values too large for the scaling keep printf's own rounding.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return common::FormatDouble(value, format.c_str());
    const double rounded = std::round(scaled) / scale;
    return common::FormatDouble(rounded == 0.0 ? 0.0 : rounded, format.c_str());
}

}  // namespace vorlix::windows
