// Per-stimulus bucketing of spike times for the stimulus PSTH.
#include "windows/core/StimulusPSTH.h"

#include <algorithm>

#include "windows/core/PSTHBins.h"

namespace vorlix::windows {

StimulusHistograms StimulusPSTH::Compute(common::SpikeSpan spikes, int stimuli, double epochMs, int bins) {
    StimulusHistograms result;
    const std::size_t count = static_cast<std::size_t>(std::max(0, stimuli));
    // Each stimulus row gets at least one bin, the same max(1, bins) the scale in Add uses, so
    // every index Of returns lies inside its row.
    result.Counts.assign(count, std::vector<double>(static_cast<std::size_t>(std::max(1, bins)), 0.0));
    Add(result, spikes, 0, stimuli, epochMs, bins);
    return result;
}

void StimulusPSTH::Add(StimulusHistograms& histograms, common::SpikeSpan spikes, std::size_t first, int stimuli,
                       double epochMs, int bins) {
    // HasSpikes reflects the whole span, selected spikes or not, and is set again on each Add.
    histograms.HasSpikes = !spikes.empty();
    const BinScale scale(epochMs, std::max(1, bins));
    for (std::size_t i = first; i < spikes.size(); ++i) {
        const common::TQDSpike& spike = spikes[i];
        if (spike.Cluster < 0 || spike.StimIndex < 0 || spike.StimIndex >= stimuli) continue;
        // SpikeTime is scaled by 1000 to the ms of the bin scale.
        const int k = scale.Of(spike.SpikeTime * 1000.0);
        if (k < 0) continue;
        double& bar = histograms.Counts[static_cast<std::size_t>(spike.StimIndex)][static_cast<std::size_t>(k)];
        bar += 1.0;
        histograms.Largest = std::max(histograms.Largest, bar);
    }
}

// A negative m leaves the scale to the data: with m = -1, no spikes give 1 and a largest bar of 7
// gives 7.
double StimulusPSTH::CommonMaximum(double m, double largest) { return m >= 0.0 ? m : std::max(1.0, largest); }

std::vector<StimulusBand> StimulusPSTH::Bands(int stimuli) {
    std::vector<StimulusBand> bands;
    if (stimuli <= 0) return bands;
    const double step = 100.0 / stimuli;
    double start = 0.0;
    // Each start is the previous end, so the bands touch. For 4 stimuli they are 0-25, 25-50,
    // 50-75 and 75-100.
    for (int i = 0; i < stimuli; ++i) {
        const double end = start + step;
        bands.push_back({start, end});
        start = end;
    }
    return bands;
}

}  // namespace vorlix::windows
