// The bubble-data period histogram: phases into bins over one period and their normalisation.
#pragma once

#include <vector>

namespace vorlix::windows {

/// Relative counts of a histogram and the left axis maximum for them.
struct NormalisedHistogram {
    std::vector<double> Relative;
    double AxisMaximum = 0.1;
};

/// Rules of the period histogram, pure.
class PeriodHistogram {
public:
    /// Counts the phases into bins over 0 .. 1; a negative phase counts at phase + 1.
    static std::vector<double> Count(const std::vector<double>& phases, int bins);
    /// Counts / their total (zeros when the total is 0); axis maximum = the largest relative count
    /// rounded up to the next tenth, at least 0.1.
    static NormalisedHistogram Normalise(const std::vector<double>& counts);
};

}  // namespace vorlix::windows
