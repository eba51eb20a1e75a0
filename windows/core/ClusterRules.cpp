// Applying cluster rectangles to points and the small rules of drawing them.
#include "windows/core/ClusterRules.h"

#include <algorithm>
#include <cstdio>

namespace vorlix::windows {

namespace {

// A rectangle with ordered corners.
struct Box {
    // Corners are ordered so that x0 <= x1 and y0 <= y1; slot is the rectangle's index in the slot
    // list.
    double x0, x1, y0, y1;
    int32_t slot;
};

// Whether two sets of rectangles are the same, slot by slot.
bool SameSlots(std::span<const common::TQDClusterSelection> a, std::span<const common::TQDClusterSelection> b) {
    // The four-iterator equal makes lists of different lengths compare unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const common::TQDClusterSelection& x, const common::TQDClusterSelection& y) {
                          return x.X0 == y.X0 && x.X1 == y.X1 && x.Y0 == y.Y0 && x.Y1 == y.Y1 && x.Active == y.Active;
                      });
}

}  // namespace

std::vector<int32_t> ClusterRules::Apply(std::span<const double> xs, std::span<const double> ys,
                                         std::span<const common::TQDClusterSelection> slots, bool selectAllOnNoSelection) {
    std::vector<Box> boxes;
    for (std::size_t k = 0; k < slots.size(); ++k) {
        const common::TQDClusterSelection& s = slots[k];
        if (!s.Active) continue;
        // Inactive slots are skipped, yet every box keeps its original index as its cluster
        // number, and corners drawn in any direction are normalised.
        boxes.push_back({std::min(s.X0, s.X1), std::max(s.X0, s.X1), std::min(s.Y0, s.Y1), std::max(s.Y0, s.Y1),
                         static_cast<int32_t>(k)});
    }
    // With no active rectangle and select-all set, every point becomes cluster 0; otherwise a
    // point outside all rectangles gets -1.
    const int32_t outside = (selectAllOnNoSelection && boxes.empty()) ? 0 : -1;
    // Only the pairs present in both spans are numbered.
    const std::size_t n = std::min(xs.size(), ys.size());
    std::vector<int32_t> numbers(n, outside);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xs[i];
        const double y = ys[i];
        // Overlaps go to the lowest slot: a point inside slots 1 and 3 gets 1.
        for (const Box& b : boxes) {
            if (b.x0 <= x && x <= b.x1 && b.y0 <= y && y <= b.y1) {
                numbers[i] = b.slot;
                break;
            }
        }
    }
    return numbers;
}

std::size_t ClusterRules::ApplyFrom(const ClusterNumbering& last, int channel,
                                    std::span<const common::TQDClusterSelection> slots, bool selectAllOnNoSelection,
                                    common::SpikeSpan spikes, std::size_t keptPoints, std::size_t unchangedBelow) {
    const std::size_t numbered = last.Numbers.size();
    // The earlier numbering is reused only for the same channel, select-all flag and rectangles,
    // and only if it covers no more than the kept points and the spikes. Returning 0 means every
    // spike is numbered again.
    if (last.Channel != channel || last.SelectAll != selectAllOnNoSelection || numbered > keptPoints ||
        numbered > spikes.size() || !SameSlots(slots, last.Slots)) {
        return 0;
    }
    // Spikes below unchangedBelow are taken as is; from there on, each spike's cluster must still
    // equal the stored number.
    for (std::size_t i = unchangedBelow; i < numbered; ++i) {
        if (spikes[i].Cluster != last.Numbers[i]) return 0;
    }
    return numbered;
}

std::size_t ClusterRules::FirstToNumber(const NumberedSpikes& last, std::span<const common::TQDClusterSelection> slots,
                                        bool selectAllOnNoSelection, std::size_t unchangedBelow) {
    if (last.SelectAll != selectAllOnNoSelection || !SameSlots(slots, last.Slots)) return 0;
    // Example: 500 spikes numbered earlier and unchangedBelow 300 resume numbering at 300.
    return std::min(last.Count, unchangedBelow);
}

int ClusterRules::ChooseSlot(std::span<const common::TQDClusterSelection> slots) {
    // The scan runs from the last slot backward, so the highest inactive slot is chosen; -1 when
    // every slot is active.
    for (int k = static_cast<int>(slots.size()) - 1; k >= 0; --k) {
        if (!slots[static_cast<std::size_t>(k)].Active) return k;
    }
    return -1;
}

bool ClusterRules::IsLargeEnough(const common::TQDClusterSelection& s, const AxisRange& bottom, const AxisRange& left) {
    const double width = s.X0 > s.X1 ? s.X0 - s.X1 : s.X1 - s.X0;
    const double height = s.Y0 > s.Y1 ? s.Y0 - s.Y1 : s.Y1 - s.Y0;
    // Each side must reach 1/50 of its axis span: a bottom axis of 0..100 needs a width of at
    // least 2. The negated comparison lets NaN sizes pass.
    return !(width < (bottom.Maximum - bottom.Minimum) / 50.0) && !(height < (left.Maximum - left.Minimum) / 50.0);
}

std::optional<AxisRange> ClusterRules::AxisForParameter(int parameter, const AxisRange& strip) {
    // Parameter 0 gets an axis from 0 to the strip's length, parameters 1 to 4 get the strip
    // itself, and any other parameter gets none.
    if (parameter == 0) return AxisRange{0.0, strip.Maximum - strip.Minimum};
    if (parameter >= 1 && parameter <= 4) return strip;
    return std::nullopt;
}

std::string ClusterRules::Caption(int channel, int selected, std::size_t spikes) {
    char text[96];
    // The channel is shown one-based, and the count is cast to match %lu.
    std::snprintf(text, sizeof text, "Clusterplot - Channel %d (%d/%lu)", channel + 1, selected,
                  static_cast<unsigned long>(spikes));
    return text;
}

int ClusterRules::CountSelected(std::span<const int32_t> clusters) {
    // Any non-negative cluster number counts as selected; -1 does not.
    return static_cast<int>(std::count_if(clusters.begin(), clusters.end(), [](int32_t c) { return c >= 0; }));
}

}  // namespace vorlix::windows
