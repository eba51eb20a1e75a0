// Bin counts, bin widths, zoom steps, labels and counting of the PSTH histograms.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpike.h"

namespace vorlix::windows {

/// Equal bins over 0 .. epoch ms: bin k = floor(t / w) for 0 <= t < epoch ms, the last bin for t = epoch
/// ms, none (-1) otherwise; no bin at all when the epoch or the bin count is not above 0.
class BinScale {
public:
    /// The scale of bins over an epoch.
    BinScale(double epochMs, int bins);
    /// The bin of time t in ms, -1 when it lies in none.
    int Of(double tMs) const {
        if (tMs == epochMs_ && width_ > 0.0) return bins_ - 1;
        if (!(tMs >= 0.0 && tMs < epochMs_) || width_ <= 0.0) return -1;
        const int k = static_cast<int>(tMs / width_);
        return k < bins_ ? k : bins_ - 1;
    }
    /// Width of one bin in ms (0 when there are no bins).
    double Width() const { return width_; }

private:
    double epochMs_ = 0.0;
    double width_ = 0.0;
    int bins_ = 1;
};

/// The bin rules shared by the PSTH, the stimulus PSTH and the bubble-data PSTH.
class PSTHBins {
public:
    /// Largest bin count that zooming out reaches.
    static constexpr int kZoomOutLimit = 1000;
    /// Smallest bin count that zooming in leaves.
    static constexpr int kZoomInLimit = 2;

    /// floor(epoch ms) / [Settings] PSTHBinSize, truncated; a bin size that is not a whole number
    /// above 0 counts as 1; at least one bin.
    static int FromSetting(double epochMs, double binSizeMs);
    /// floor(epoch ms / width); none for a width that is not finite, not above 0 or wider than the
    /// epoch (and for an epoch that is not above 0).
    static std::optional<int> FromWidth(double epochMs, double widthMs);
    /// Bin count x 2 while it is below 1000, else unchanged.
    static int ZoomOut(int bins);
    /// Bin count / 2 (integer) while it is above 2, else unchanged.
    static int ZoomIn(int bins);
    /// The bin width epoch ms / bins formatted "0.00" (the text offered for editing).
    static std::string WidthText(double epochMs, int bins);
    /// "binsize: " + WidthText + " ms", with the prefix given (the PSTH window uses two blanks before it).
    static std::string Label(double epochMs, int bins, const std::string& prefix = "");

    /// Index of the bin of time t (ms): floor(t / w) with w = epoch ms / bins for 0 <= t < epoch ms,
    /// the last bin for t = epoch ms; -1 for any other time.
    static int BinOf(double tMs, double epochMs, int bins);
    /// Counts the selected spikes (cluster >= 0) by spike time in ms into bins over 0 .. epoch ms.
    static std::vector<double> Count(common::SpikeSpan spikes, double epochMs, int bins);
    /// Adds the selected spikes from index first on to counts made by Count with the same bins.
    static void Add(std::vector<double>& counts, common::SpikeSpan spikes, std::size_t first, double epochMs, int bins);
    /// Counts the times (ms) into bins over 0 .. epoch ms.
    static std::vector<double> CountTimes(std::span<const double> timesMs, double epochMs, int bins);
};

}  // namespace vorlix::windows
