// What a window has already counted of a channel's spikes, so that a refresh counts only the spikes added since.
#include "windows/core/SpikeTally.h"

namespace vorlix::windows {

std::size_t SpikeTally::From(const common::TQDSpikes& spikes, int channel, const std::vector<double>& settings) {
    const bool same = channel == channel_ && settings == settings_ && counted_ <= spikes.EditedSince(channel, mark_);
    if (!same) {
        channel_ = channel;
        settings_ = settings;
        counted_ = 0;
    }
    return counted_;
}

void SpikeTally::Counted(const common::TQDSpikes& spikes, int channel) {
    channel_ = channel;
    counted_ = static_cast<std::size_t>(spikes.GetSpikeCount(channel));
    mark_ = spikes.EditMark();
}

void SpikeTally::Reset() {
    channel_ = -1;
    counted_ = 0;
}

}  // namespace vorlix::windows
