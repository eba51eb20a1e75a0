// Per-channel PSTH windows with bounds-checked access.
#include "windows/core/PSTHSelections.h"

#include <algorithm>

namespace vorlix::windows {

namespace {

TQDPSTHSelection At(const std::vector<TQDPSTHSelection>& list, int channel) {
    if (channel < 0 || static_cast<std::size_t>(channel) >= list.size()) return {};
    return list[static_cast<std::size_t>(channel)];
}

}  // namespace

void PSTHSelections::Init(int channels) {
    const std::size_t n = static_cast<std::size_t>(std::max(0, channels));
    Selections.assign(n, TQDPSTHSelection{});
    NoiseSelections.assign(n, TQDPSTHSelection{});
}

TQDPSTHSelection PSTHSelections::Signal(int channel) const { return At(Selections, channel); }

TQDPSTHSelection PSTHSelections::Noise(int channel) const { return At(NoiseSelections, channel); }

void PSTHSelections::Store(int channel, bool noise, const TQDPSTHSelection& shape) {
    std::vector<TQDPSTHSelection>& list = noise ? NoiseSelections : Selections;
    if (channel < 0 || static_cast<std::size_t>(channel) >= list.size()) return;
    list[static_cast<std::size_t>(channel)] = shape;
}

PSTHWindowsSeconds PSTHSelections::GetSelections(int channel) const {
    const TQDPSTHSelection signal = Signal(channel);
    const TQDPSTHSelection noise = Noise(channel);
    return {StartSeconds(signal), EndSeconds(signal), StartSeconds(noise), EndSeconds(noise),
            signal.Active,        noise.Active};
}

double PSTHSelections::StartSeconds(const TQDPSTHSelection& s) { return std::min(s.X0, s.X1) / 1000.0; }

double PSTHSelections::EndSeconds(const TQDPSTHSelection& s) { return std::max(s.X0, s.X1) / 1000.0; }

}  // namespace vorlix::windows
