// The selections of the analysis windows as a result stores them: cluster, parameter and PSTH windows.
#include "common/model/Selections.h"

#include <algorithm>

#include "common/stimparams/QDStimParameters.h"

namespace vorlix::common {

namespace {

// Copies only when the document held a value there, so a missing or unreadable entry leaves the
// window's current value, such as its default, in place.
template <class T>
void Take(const std::optional<T>& stored, T& value) {
    if (stored) value = *stored;
}

// Each edge and the flag are taken independently, so a stored window may set X0 and keep the
// current X1.
void Apply(const StoredPSTHSelection& stored, TQDPSTHSelection& selection) {
    Take(stored.X0, selection.X0);
    Take(stored.X1, selection.X1);
    Take(stored.Active, selection.Active);
}

}  // namespace

void ApplyStoredClusterChannels(const StoredClusterWindow& stored, std::vector<ClusterChannelSelection>& channels) {
    // Extra channels on either side are ignored: three stored channels applied to a two-channel
    // window set channels 0 and 1 only, and a four-channel window keeps the values of channels 2
    // and 3.
    const std::size_t channelCount = std::min(stored.Channels.size(), channels.size());
    for (std::size_t c = 0; c < channelCount; ++c) {
        const StoredClusterChannel& from = stored.Channels[c];
        ClusterChannelSelection& to = channels[c];
        Take(from.Active, to.Active);
        const std::size_t slots = std::min(from.Selections.size(), to.Selections.size());
        for (std::size_t s = 0; s < slots; ++s) {
            Take(from.Selections[s].X0, to.Selections[s].X0);
            Take(from.Selections[s].X1, to.Selections[s].X1);
            Take(from.Selections[s].Y0, to.Selections[s].Y0);
            Take(from.Selections[s].Y1, to.Selections[s].Y1);
            Take(from.Selections[s].Active, to.Selections[s].Active);
        }
    }
}

void ApplyStoredPSTH(const std::vector<StoredPSTHChannel>& stored, int channelCount,
                     std::vector<PSTHChannelSelection>& channels) {
    // A negative channelCount clamps to 0, so nothing is applied; with 4 stored, 8 in the window
    // and channelCount 2, two channels are set.
    const std::size_t count =
        std::min({stored.size(), channels.size(), static_cast<std::size_t>(std::max(channelCount, 0))});
    for (std::size_t c = 0; c < count; ++c) {
        Apply(stored[c].Signal, channels[c].Signal);
        Apply(stored[c].Noise, channels[c].Noise);
    }
}

std::optional<std::pair<int, int>> ResolveParameterWindow(const ParameterWindowSelection& window,
                                                          const QDStimParameters& parameters) {
    const int x = parameters.IndexOf(window.X);
    // "Response" is matched exactly and never looked up, so Y gets Count(), one past the last
    // parameter index, as the mark of a response curve.
    const int y = window.Y == "Response" ? parameters.Count() : parameters.IndexOf(window.Y);
    // A negative index from IndexOf counts as unknown.
    if (x < 0 || y < 0) return std::nullopt;
    return std::make_pair(x, y);
}

}  // namespace vorlix::common
