// Period histogram counting and normalisation.
#include "windows/core/PeriodHistogram.h"

#include <algorithm>
#include <cmath>

#include "windows/core/PSTHBins.h"

namespace vorlix::windows {

std::vector<double> PeriodHistogram::Count(const std::vector<double>& phases, int bins) {
    std::vector<double> wrapped;
    wrapped.reserve(phases.size());
    // Adding one turn maps -0.25 to 0.75. The count treats 0 .. 1 as an epoch of 1, so phase 1
    // falls into the last bin.
    for (double phase : phases) wrapped.push_back(phase < 0.0 ? phase + 1.0 : phase);
    return PSTHBins::CountTimes(wrapped, 1.0, bins);
}

NormalisedHistogram PeriodHistogram::Normalise(const std::vector<double>& counts) {
    NormalisedHistogram result;
    result.Relative.assign(counts.size(), 0.0);
    double total = 0.0;
    for (double c : counts) total += c;
    // A zero or NaN total leaves every relative count at 0 and the axis maximum at its default
    // 0.1.
    if (!(total > 0.0)) return result;
    // For counts 1 and 3 the relative counts are 0.25 and 0.75, and the axis maximum is ceil(7.5)
    // / 10 = 0.8.
    double largest = 0.0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        result.Relative[i] = counts[i] / total;
        largest = std::max(largest, result.Relative[i]);
    }
    // The tolerance keeps exact tenths (0.3 x 10 = 3.0000000000000004) on their own tenth.
    result.AxisMaximum = std::max(0.1, std::ceil(largest * 10.0 - 1e-9) / 10.0);
    return result;
}

}  // namespace vorlix::windows
