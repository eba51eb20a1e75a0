// Names for the spikes of one channel that stay while their waveforms stay, so that a drawn stack need not compare values.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/model/TQDSpikes.h"

namespace vorlix::windows {

/// Gives each spike of a channel a non-zero name from its index; two equal names promise equal waveforms.
/// Once an edit of the store may have moved or changed the named spikes (a removal, the store cleared), or
/// another channel is named, every name changes. Cluster numbers given since change no name.
class SpikeIdentity {
public:
    /// Follows the store as it stands now: the names change when the spikes named so far may have.
    void Follow(const common::TQDSpikes& spikes, int channel);
    /// The name of spike index i of the channel followed last.
    std::uint64_t Of(std::size_t i) const { return (generation_ << 32) | (static_cast<std::uint64_t>(i) + 1); }

private:
    int channel_ = -1;
    std::size_t named_ = 0;  // spikes the channel held when the names were last checked
    std::uint64_t mark_ = 0;
    std::uint64_t generation_ = 0;
};

}  // namespace vorlix::windows
