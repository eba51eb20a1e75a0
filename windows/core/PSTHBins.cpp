// Bin rules of the PSTH histograms.
#include "windows/core/PSTHBins.h"

#include <algorithm>
#include <cmath>

#include "windows/core/FixedFormat.h"

namespace vorlix::windows {

namespace {

// A bin width in ms from the bins of an epoch, 0 when nothing can be binned.
double BinWidth(double epochMs, int bins) {
    if (bins < 1 || !(epochMs > 0.0) || !std::isfinite(epochMs)) return 0.0;
    return epochMs / bins;
}

int BinIndex(double tMs, double epochMs, double width, int bins) {
    if (tMs == epochMs) return bins - 1;
    if (!(tMs >= 0.0 && tMs < epochMs)) return -1;
    return std::min(static_cast<int>(std::floor(tMs / width)), bins - 1);
}

}  // namespace

int PSTHBins::FromSetting(double epochMs, double binSizeMs) {
    if (!(binSizeMs >= 1.0) || !std::isfinite(binSizeMs) || binSizeMs != std::floor(binSizeMs)) binSizeMs = 1.0;
    if (!(epochMs > 0.0) || !std::isfinite(epochMs)) return 1;
    const double bins = std::floor(std::floor(epochMs) / binSizeMs);
    if (bins >= 1e9) return 1000000000;
    return std::max(1, static_cast<int>(bins));
}

std::optional<int> PSTHBins::FromWidth(double epochMs, double widthMs) {
    if (!std::isfinite(widthMs) || !(widthMs > 0.0)) return std::nullopt;
    if (!std::isfinite(epochMs) || !(epochMs > 0.0) || widthMs > epochMs) return std::nullopt;
    const double bins = std::floor(epochMs / widthMs);
    if (bins >= 1e9) return std::nullopt;
    return std::max(1, static_cast<int>(bins));
}

int PSTHBins::ZoomOut(int bins) { return bins < kZoomOutLimit ? bins * 2 : bins; }

int PSTHBins::ZoomIn(int bins) { return bins > kZoomInLimit ? bins / 2 : bins; }

std::string PSTHBins::WidthText(double epochMs, int bins) {
    return FixedFormat::Format(BinWidth(epochMs, bins), 2);
}

std::string PSTHBins::Label(double epochMs, int bins, const std::string& prefix) {
    return prefix + "binsize: " + WidthText(epochMs, bins) + " ms";
}

int PSTHBins::BinOf(double tMs, double epochMs, int bins) {
    const double width = BinWidth(epochMs, bins);
    if (width <= 0.0) return -1;
    return BinIndex(tMs, epochMs, width, bins);
}

std::vector<double> PSTHBins::Count(std::span<const common::TQDSpike> spikes, double epochMs, int bins) {
    std::vector<double> counts(static_cast<std::size_t>(std::max(1, bins)), 0.0);
    const double width = BinWidth(epochMs, bins);
    if (width <= 0.0) return counts;
    for (const common::TQDSpike& spike : spikes) {
        if (spike.Cluster < 0) continue;
        const int k = BinIndex(spike.SpikeTime * 1000.0, epochMs, width, bins);
        if (k >= 0) counts[static_cast<std::size_t>(k)] += 1.0;
    }
    return counts;
}

std::vector<double> PSTHBins::CountTimes(std::span<const double> timesMs, double epochMs, int bins) {
    std::vector<double> counts(static_cast<std::size_t>(std::max(1, bins)), 0.0);
    const double width = BinWidth(epochMs, bins);
    if (width <= 0.0) return counts;
    for (double t : timesMs) {
        const int k = BinIndex(t, epochMs, width, bins);
        if (k >= 0) counts[static_cast<std::size_t>(k)] += 1.0;
    }
    return counts;
}

}  // namespace vorlix::windows
