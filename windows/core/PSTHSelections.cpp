// Per-channel PSTH windows with bounds-checked access.
#include "windows/core/PSTHSelections.h"

#include <algorithm>

namespace vorlix::windows {

namespace {

// Returns a copy, and a default entry for a negative or too large channel, so Signal, Noise and
// GetSelections never index outside the list.
common::PSTHChannelSelection At(const std::vector<common::PSTHChannelSelection>& list, int channel) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= list.size()) return {};
    return list[static_cast<std::size_t>(channel)];
}

}  // namespace

// Replaces every stored window. A negative count gives an empty list, after which every lookup
// yields default windows and Store does nothing.
void PSTHSelections::Init(int channels) {
    Channels.assign(static_cast<std::size_t>(std::max(0, channels)), common::PSTHChannelSelection{});
}

common::TQDPSTHSelection PSTHSelections::Signal(int channel) const { return At(Channels, channel).Signal; }

common::TQDPSTHSelection PSTHSelections::Noise(int channel) const { return At(Channels, channel).Noise; }

// Only the chosen half of the entry is overwritten; the channel's other window keeps its range and
// state.
void PSTHSelections::Store(int channel, bool noise, const common::TQDPSTHSelection& shape) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= Channels.size()) return;
    common::PSTHChannelSelection& entry = Channels[static_cast<std::size_t>(channel)];
    (noise ? entry.Noise : entry.Signal) = shape;
}

PSTHWindowsSeconds PSTHSelections::GetSelections(int channel) const {
    const common::PSTHChannelSelection entry = At(Channels, channel);
    return {StartSeconds(entry.Signal), EndSeconds(entry.Signal), StartSeconds(entry.Noise),
            EndSeconds(entry.Noise),    entry.Signal.Active,      entry.Noise.Active};
}

double PSTHSelections::StartSeconds(const common::TQDPSTHSelection& s) { return std::min(s.X0, s.X1) / 1000.0; }

double PSTHSelections::EndSeconds(const common::TQDPSTHSelection& s) { return std::max(s.X0, s.X1) / 1000.0; }

}  // namespace vorlix::windows
