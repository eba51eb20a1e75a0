// Which spikes the spike window draws: page arithmetic, visit order, the epoch filter and the caption.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpike.h"

namespace vorlix::windows {

/// One waveform to draw: the spike's index in its channel list and its cluster number (for the colour).
struct DrawnSpike {
    int Index = 0;
    int32_t Cluster = -1;
};

/// The result of one visit: the waveforms in series order, the counts and the caption.
struct SpikePage {
    std::vector<DrawnSpike> Drawn;
    /// Spikes counted (c).
    int Counted = 0;
    /// The index the visit started below (d).
    int Start = 0;
    /// "Spikes - Channel <n> (<c>/<d>)", in free search "Spikes - Channel <n> (<d>)".
    std::string Caption;
};

/// What the spike window shows of a channel's spikes.
struct SpikeVisit {
    /// The channel shown (0-based), for the caption.
    int Channel = 0;
    /// The page, 0 = newest spikes.
    int Page = 0;
    /// Most series the window has.
    int MaxNumSpikes = 2000;
    /// Free search: every spike is drawn, unselected ones too.
    bool FreeSearch = false;
    /// Epoch shown by the review scroll bar, or -1 when only that epoch's spikes are not asked for.
    int OnlyEpoch = -1;
};

/// Page arithmetic and the visit of Part "spike window", pure.
class SpikePaging {
public:
    /// The spikes to draw, newest first: d = count - page x limit when that exceeds the limit, else
    /// count; spikes d-1 down to 0, unselected ones passed over outside free search; the visit ends
    /// when the count reaches the limit (so at most limit - 1 are drawn); a spike of another epoch
    /// is counted but not drawn when one epoch is asked for.
    static SpikePage Visit(common::SpikeSpan spikes, const SpikeVisit& visit);
    /// The same visit with the indexes of the selected spikes (cluster >= 0, ascending) given, so that
    /// outside free search it steps over the selected spikes only.
    static SpikePage Visit(common::SpikeSpan spikes, std::span<const std::size_t> selected, const SpikeVisit& visit);

    /// The page after "back": page + 1 when count - page x limit >= limit, else the same page.
    static int PageBack(int spikeCount, int page, int maxNumSpikes);
    /// The page after "forward": page - 1 when above 0.
    static int PageForward(int page);
};

}  // namespace vorlix::windows
