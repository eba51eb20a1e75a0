// The rules of the cluster plot: applying rectangles, choosing slots, sizes, axes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/model/Selections.h"
#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpike.h"

namespace vorlix::windows {

/// A value range of a chart axis.
struct AxisRange {
    double Minimum = 0.0;
    double Maximum = 0.0;
    bool operator==(const AxisRange&) const = default;
};

/// The rectangles a cluster window last applied to a channel and the numbers they gave its first spikes.
struct ClusterNumbering {
    int Channel = -1;
    std::vector<common::TQDClusterSelection> Slots;
    bool SelectAll = false;
    std::vector<int32_t> Numbers;
};

/// What the rectangles of a channel the window does not show last numbered: its leading spikes, with the
/// rectangles and the setting then, and the spike store's edit mark after the numbering.
struct NumberedSpikes {
    std::vector<common::TQDClusterSelection> Slots;
    bool SelectAll = false;
    std::size_t Count = 0;
    std::uint64_t Mark = 0;
};

/// Pure rules of the cluster plot.
class ClusterRules {
public:
    /// Number of rectangle slots (one per cluster colour).
    static constexpr int kSlots = common::kClusterSelectionSlots;

    /// Cluster numbers of the points i < min(xs, ys): the slot of the first active rectangle (slot
    /// order, bounds inclusive, corners taken as [min, max]) that holds the point; otherwise -1, or 0
    /// when selectAllOnNoSelection is set and no rectangle is active.
    static std::vector<int32_t> Apply(std::span<const double> xs, std::span<const double> ys,
                                      std::span<const common::TQDClusterSelection> slots, bool selectAllOnNoSelection);
    /// The first spike the rectangles must number again: past those numbered last time while the channel,
    /// the rectangles and the setting are those applied, their points are among the keptPoints leading
    /// points left unchanged and the spikes still carry the numbers given; otherwise 0. The spikes below
    /// unchangedBelow are known to carry them (the store noted no edit there since), only the others are
    /// compared.
    static std::size_t ApplyFrom(const ClusterNumbering& last, int channel,
                                 std::span<const common::TQDClusterSelection> slots, bool selectAllOnNoSelection,
                                 common::SpikeSpan spikes, std::size_t keptPoints, std::size_t unchangedBelow = 0);
    /// The first spike of a channel the rectangles must number: 0 when the rectangles or the setting are not
    /// those that numbered last, otherwise the fewer of the spikes numbered then and of those the store
    /// notes unchanged since (unchangedBelow).
    static std::size_t FirstToNumber(const NumberedSpikes& last, std::span<const common::TQDClusterSelection> slots,
                                     bool selectAllOnNoSelection, std::size_t unchangedBelow);
    /// The slot a new rectangle takes: the highest inactive slot, -1 when every slot is active.
    static int ChooseSlot(std::span<const common::TQDClusterSelection> slots);
    /// False when the rectangle is narrower than 1/50 of the bottom axis range or lower than 1/50 of
    /// the left axis range (such a rectangle is discarded at mouse up).
    static bool IsLargeEnough(const common::TQDClusterSelection& s, const AxisRange& bottom, const AxisRange& left);
    /// The axis range of a spike parameter from the epoch strip's vertical range [lo, hi]: the peak
    /// parameters 1 to 4 take [lo, hi], TotalAmp (0) takes [0, hi - lo], the time parameters keep theirs.
    static std::optional<AxisRange> AxisForParameter(int parameter, const AxisRange& strip);
    /// "Clusterplot - Channel %d (%d/%lu)" with channel + 1, the selected and all spikes.
    static std::string Caption(int channel, int selected, std::size_t spikes);
    /// Number of cluster numbers >= 0 in the list.
    static int CountSelected(std::span<const int32_t> clusters);
};

}  // namespace vorlix::windows
