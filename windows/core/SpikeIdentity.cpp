// Names for the spikes of one channel that stay while their waveforms stay, so that a drawn stack need not compare values.
#include "windows/core/SpikeIdentity.h"

namespace vorlix::windows {

void SpikeIdentity::Follow(const common::TQDSpikes& spikes, int channel) {
    if (channel != channel_ || spikes.MovedSince(channel, mark_) < named_) ++generation_;
    channel_ = channel;
    named_ = static_cast<std::size_t>(spikes.GetSpikeCount(channel));
    mark_ = spikes.EditMark();
}

}  // namespace vorlix::windows
