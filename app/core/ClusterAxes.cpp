// The axis range a cluster window takes for a spike parameter from its channel's epoch strip.
#include "app/core/ClusterAxes.h"

namespace vorlix::app {

std::optional<std::pair<double, double>> ClusterAxisRange(int parameter, double lo, double hi) {
    if (parameter == 0) {
        return std::make_pair(0.0, hi - lo);
    }
    if (parameter >= 1 && parameter <= 4) {
        return std::make_pair(lo, hi);
    }
    return std::nullopt;
}

}  // namespace vorlix::app
