// Binning of values for histogram bars.
#include "platform/chart/HistogramFunction.h"

#include <algorithm>
#include <cmath>

namespace vorlix::platform::chart {

// Counts below one are raised to one, so compute always returns at least one bin.
void HistogramFunction::setBinCount(int count) { bins_ = std::max(1, count); }

void HistogramFunction::setRange(double lower, double upper) {
    lower_ = lower;
    upper_ = upper;
}

std::vector<double> HistogramFunction::compute(const std::vector<double>& values) const {
    std::vector<double> counts(static_cast<std::size_t>(bins_), 0.0);
    const double width = upper_ - lower_;
    // An empty, reversed, NaN or infinite range leaves every count at zero.
    if (!(width > 0.0) || !std::isfinite(width)) return counts;
    for (double v : values) {
        // Values outside the range, and NaN, are skipped.
        if (!(v >= lower_ && v <= upper_)) continue;
        auto k = static_cast<long long>(std::floor((v - lower_) * bins_ / width));
        // A value equal to upper gives k equal to bins_, so it is counted in the last bin; e.g.
        // range 0..10 with 5 bins puts 10 in bin 4.
        k = std::clamp(k, 0LL, static_cast<long long>(bins_) - 1);
        counts[static_cast<std::size_t>(k)] += 1.0;
    }
    return counts;
}

}  // namespace vorlix::platform::chart
