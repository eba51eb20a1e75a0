// The sample loops of spike detection: threshold crossings, extremes with an optional copy, first match.
#pragma once

#include <cstddef>

namespace vorlix::common {

/// Largest sample (at least 0) and smallest sample (at most 0) of a waveform with the index of the first
/// sample that holds each (0 for an extreme of 0).
struct SpikeExtremes {
    double largest = 0;
    double smallest = 0;
    std::size_t largestAt = 0;
    std::size_t smallestAt = 0;
};

/// First index in [from, to) whose sample is above the threshold (above) or below it, or `to`.
std::size_t FindThresholdCrossing(const double* x, std::size_t from, std::size_t to, double threshold, bool above);

/// The extremes of x[0, n) and where they first occur, copying the samples to `copy` on the way when it is not null. A NaN never
/// becomes an extreme.
SpikeExtremes FindSpikeExtremes(const double* x, std::size_t n, double* copy);

}  // namespace vorlix::common
