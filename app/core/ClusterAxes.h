// The axis range a cluster window takes for a spike parameter from its channel's epoch strip.
#pragma once

#include <optional>
#include <utility>

namespace vorlix::app {

/// The range for the spike parameter (by its index, 0 TotalAmp ... 6 TrigToPeak) from the strip's
/// vertical range [lo, hi]: the amplitude parameters 1 to 4 get [lo, hi], TotalAmp [0, hi - lo];
/// the time parameters keep their axis (nothing).
std::optional<std::pair<double, double>> ClusterAxisRange(int parameter, double lo, double hi);

}  // namespace vorlix::app
