// The per-stimulus histograms of the stimulus PSTH with their common vertical scale and stacked bands.
#pragma once

#include <vector>

#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpike.h"

namespace vorlix::windows {

/// One histogram per stimulus and the largest bar across them.
struct StimulusHistograms {
    /// counts[stimulus][bin].
    std::vector<std::vector<double>> Counts;
    /// Largest bar of all histograms (0 when no spike is selected).
    double Largest = 0.0;
    /// False when the channel has no spikes at all: every band is emptied, the scale stays.
    bool HasSpikes = false;
};

/// Band of one stimulus, in percent of the plot height from the top.
struct StimulusBand {
    double StartPercent = 0.0;
    double EndPercent = 0.0;
};

/// Rules of the stimulus PSTH, pure.
class StimulusPSTH {
public:
    /// Counts every selected spike (cluster >= 0) into the histogram of its stimulus (0 .. n-1) in one
    /// pass over the spikes; spikes of other stimuli are skipped. Bins as PSTHBins.
    static StimulusHistograms Compute(common::SpikeSpan spikes, int stimuli, double epochMs, int bins);
    /// Adds the spikes from index first on to histograms made by Compute with the same stimuli and bins.
    static void Add(StimulusHistograms& histograms, common::SpikeSpan spikes, std::size_t first, int stimuli,
                    double epochMs, int bins);
    /// The common maximum: m when m >= 0, else the largest bar but at least 1.
    static double CommonMaximum(double m, double largest);
    /// Band i of n: from i x 100/n % to (i + 1) x 100/n %, positions accumulated as doubles from the top.
    static std::vector<StimulusBand> Bands(int stimuli);
};

}  // namespace vorlix::windows
