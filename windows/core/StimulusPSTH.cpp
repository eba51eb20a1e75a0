// Per-stimulus bucketing of spike times for the stimulus PSTH.
#include "windows/core/StimulusPSTH.h"

#include <algorithm>

#include "windows/core/PSTHBins.h"

namespace vorlix::windows {

StimulusHistograms StimulusPSTH::Compute(std::span<const common::TQDSpike> spikes, int stimuli, double epochMs,
                                         int bins) {
    StimulusHistograms result;
    const int n = std::max(1, bins);
    const std::size_t count = static_cast<std::size_t>(std::max(0, stimuli));
    result.HasSpikes = !spikes.empty();
    // One flat table filled in a single pass over the spikes, split per stimulus afterwards.
    std::vector<double> table(count * static_cast<std::size_t>(n), 0.0);
    const BinScale scale(epochMs, n);
    for (const common::TQDSpike& spike : spikes) {
        if (spike.Cluster < 0 || spike.StimIndex < 0 || spike.StimIndex >= stimuli) continue;
        const int k = scale.Of(spike.SpikeTime * 1000.0);
        if (k >= 0) table[static_cast<std::size_t>(spike.StimIndex) * static_cast<std::size_t>(n) + k] += 1.0;
    }
    result.Counts.reserve(count);
    for (std::size_t s = 0; s < count; ++s) {
        const auto first = table.begin() + static_cast<std::ptrdiff_t>(s * static_cast<std::size_t>(n));
        result.Counts.emplace_back(first, first + n);
    }
    for (double bar : table) result.Largest = std::max(result.Largest, bar);
    return result;
}

double StimulusPSTH::CommonMaximum(double m, double largest) { return m >= 0.0 ? m : std::max(1.0, largest); }

std::vector<StimulusBand> StimulusPSTH::Bands(int stimuli) {
    std::vector<StimulusBand> bands;
    if (stimuli <= 0) return bands;
    const double step = 100.0 / stimuli;
    double start = 0.0;
    for (int i = 0; i < stimuli; ++i) {
        const double end = start + step;
        bands.push_back({start, end});
        start = end;
    }
    return bands;
}

}  // namespace vorlix::windows
