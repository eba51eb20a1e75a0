// The sample loops of spike detection: threshold crossings, and extremes with an optional copy.
#pragma once

#include <cstddef>
#include <vector>

namespace vorlix::common {

/// Largest sample (at least 0) and smallest sample (at most 0) of a waveform with the index of the first
/// sample that holds each (0 for an extreme of 0).
struct SpikeExtremes {
    double largest = 0;
    double smallest = 0;
    std::size_t largestAt = 0;
    std::size_t smallestAt = 0;
};

/// The vector width of the sample loops: two lanes (SSE2, any x86-64; plain loops elsewhere), four (AVX2) or
/// eight (AVX-512); Widest is the widest the processor runs.
enum class SpikeLoops { TwoLanes, FourLanes, EightLanes, Widest };

/// Whether the processor runs the loops of that width.
bool SpikeLoopsSupported(SpikeLoops loops);

/// Appends to `positions` the crossings of x[from, to) that start spikes: the first sample above the threshold
/// (above) or below it, then the first one at least `skip` samples after each crossing. The samples a skip
/// passes over are not read. A NaN never crosses.
void FindThresholdCrossings(const double* x, std::size_t from, std::size_t to, double threshold, bool above,
                            std::size_t skip, std::vector<int>& positions, SpikeLoops loops = SpikeLoops::Widest);

/// The extremes of x[0, n) and where they first occur, copying the samples to `copy` on the way when it is
/// not null (other threads see the copy only after PublishCopies). A NaN never becomes an extreme.
SpikeExtremes FindSpikeExtremes(const double* x, std::size_t n, double* copy, SpikeLoops loops = SpikeLoops::Widest);

/// Makes the copies of FindSpikeExtremes made so far by this thread visible to other threads in order with
/// its later stores; once after a pass of copies.
void PublishCopies();

}  // namespace vorlix::common
