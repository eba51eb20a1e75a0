// Non-cumulative histogram of values over a fixed range with a settable bin count.
#pragma once

#include <vector>

namespace vorlix::platform::chart {

/// Counts values into equal bins between a lower and an upper edge.
class HistogramFunction {
public:
    /// Sets the bin count (at least 1).
    void setBinCount(int count);
    /// The bin count.
    int binCount() const { return bins_; }
    /// Sets the edges that the bins divide; values outside are not counted.
    void setRange(double lower, double upper);
    /// The lower edge of the first bin.
    double lower() const { return lower_; }
    /// The upper edge of the last bin.
    double upper() const { return upper_; }
    /// Width of one bin.
    double binWidth() const { return (upper_ - lower_) / bins_; }

    /// Counts the values: bin k holds lower + k x width <= v < lower + (k + 1) x width; the
    /// upper edge itself belongs to the last bin; non-finite and outside values are skipped.
    std::vector<double> compute(const std::vector<double>& values) const;

private:
    int bins_ = 10;
    double lower_ = 0.0;
    double upper_ = 1.0;
};

}  // namespace vorlix::platform::chart
