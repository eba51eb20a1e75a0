// Bin rules of the PSTH histograms.
#include "windows/core/PSTHBins.h"

#include <algorithm>
#include <cmath>

#include "windows/core/FixedFormat.h"

namespace vorlix::windows {

BinScale::BinScale(double epochMs, int bins) : epochMs_(epochMs), bins_(bins) {
    // Only a positive, finite epoch with at least one bin sets the width; otherwise width_ keeps
    // its initial value.
    if (bins >= 1 && epochMs > 0.0 && std::isfinite(epochMs)) width_ = epochMs / bins;
}

int PSTHBins::FromSetting(double epochMs, double binSizeMs) {
    // A bin size below 1, NaN or not whole falls back to 1 ms, so 2.5 becomes 1.
    if (!(binSizeMs >= 1.0) || !std::isfinite(binSizeMs) || binSizeMs != std::floor(binSizeMs)) binSizeMs = 1.0;
    if (!(epochMs > 0.0) || !std::isfinite(epochMs)) return 1;
    // The epoch is floored first: 100.9 ms with 3 ms bins gives floor(100 / 3) = 33.
    const double bins = std::floor(std::floor(epochMs) / binSizeMs);
    // The cap keeps the cast to int in range.
    if (bins >= 1e9) return 1000000000;
    // An epoch under one bin size gives 0 bins, which is raised to 1.
    return std::max(1, static_cast<int>(bins));
}

std::optional<int> PSTHBins::FromWidth(double epochMs, double widthMs) {
    // NaN fails the comparison, so it is rejected as well.
    if (!std::isfinite(widthMs) || !(widthMs > 0.0)) return std::nullopt;
    // A width larger than the epoch is rejected rather than giving one bin.
    if (!std::isfinite(epochMs) || !(epochMs > 0.0) || widthMs > epochMs) return std::nullopt;
    // Example: 100 ms with 30 ms bins gives 3 bins.
    const double bins = std::floor(epochMs / widthMs);
    if (bins >= 1e9) return std::nullopt;
    return std::max(1, static_cast<int>(bins));
}

// Doubling stops once kZoomOutLimit is reached.
int PSTHBins::ZoomOut(int bins) { return bins < kZoomOutLimit ? bins * 2 : bins; }

// Integer halving: 5 bins become 2.
int PSTHBins::ZoomIn(int bins) { return bins > kZoomInLimit ? bins / 2 : bins; }

std::string PSTHBins::WidthText(double epochMs, int bins) {
    // Example: 100 ms in 40 bins gives "2.50".
    return FixedFormat::Format(BinScale(epochMs, bins).Width(), 2);
}

std::string PSTHBins::Label(double epochMs, int bins, const std::string& prefix) {
    return prefix + "binsize: " + WidthText(epochMs, bins) + " ms";
}

int PSTHBins::BinOf(double tMs, double epochMs, int bins) { return BinScale(epochMs, bins).Of(tMs); }

std::vector<double> PSTHBins::Count(common::SpikeSpan spikes, double epochMs, int bins) {
    // At least one slot is made, even for bins below 1.
    std::vector<double> counts(static_cast<std::size_t>(std::max(1, bins)), 0.0);
    Add(counts, spikes, 0, epochMs, bins);
    return counts;
}

// first lets only spikes added since the last count be put onto existing counts.
void PSTHBins::Add(std::vector<double>& counts, common::SpikeSpan spikes, std::size_t first, double epochMs, int bins) {
    const BinScale scale(epochMs, bins);
    for (std::size_t i = first; i < spikes.size(); ++i) {
        const common::TQDSpike& spike = spikes[i];
        // Spikes with a negative cluster number are not counted.
        if (spike.Cluster < 0) continue;
        // Spike times are in seconds and are converted to ms for the bin scale; a negative bin is
        // skipped.
        const int k = scale.Of(spike.SpikeTime * 1000.0);
        if (k >= 0) counts[static_cast<std::size_t>(k)] += 1.0;
    }
}

std::vector<double> PSTHBins::CountTimes(std::span<const double> timesMs, double epochMs, int bins) {
    std::vector<double> counts(static_cast<std::size_t>(std::max(1, bins)), 0.0);
    const BinScale scale(epochMs, bins);
    for (double t : timesMs) {
        // These times are already in ms.
        const int k = scale.Of(t);
        if (k >= 0) counts[static_cast<std::size_t>(k)] += 1.0;
    }
    return counts;
}

}  // namespace vorlix::windows
