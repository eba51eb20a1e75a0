// What a window has already counted of a channel's spikes, so that a refresh counts only the spikes added since.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/model/TQDSpikes.h"

namespace vorlix::windows {

/// Keeps, between refreshes, how many spikes of one channel a window's counts hold. The spikes appended
/// since are new; another channel, other settings, or an edit of the store below the counted spikes (a
/// cluster number changed, a spike removed, the store cleared) make the window count the channel anew.
class SpikeTally {
public:
    /// The first spike of the channel to count now: 0 when the counts must start again from empty,
    /// otherwise the number already counted. settings: whatever else the counts depend on.
    std::size_t From(const common::TQDSpikes& spikes, int channel, const std::vector<double>& settings);
    /// Notes that the counts now hold every spike of the channel.
    void Counted(const common::TQDSpikes& spikes, int channel);
    /// Forgets the counts: the next From answers 0.
    void Reset();

private:
    int channel_ = -1;
    std::vector<double> settings_;
    std::size_t counted_ = 0;
    std::uint64_t mark_ = 0;
};

}  // namespace vorlix::windows
