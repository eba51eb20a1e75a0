// The selections of the analysis windows as a result stores them: cluster, parameter and PSTH windows.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::common {

class QDStimParameters;

/// Number of rectangle selections (colour slots) per channel of a cluster window.
inline constexpr int kClusterSelectionSlots = 6;

/// One rectangle of a cluster window in the units of its two spike parameters.
struct TQDClusterSelection {
    double X0 = 0;
    double X1 = 0;
    double Y0 = 0;
    double Y1 = 0;
    bool Active = false;
};

/// One time window of the PSTH window in milliseconds from the epoch start.
struct TQDPSTHSelection {
    double X0 = 0;
    double X1 = 0;
    bool Active = false;
};

/// The selections of one channel of a cluster window.
struct ClusterChannelSelection {
    /// The channel's rectangle selection is switched on.
    bool Active = false;
    /// One rectangle per colour slot.
    std::vector<TQDClusterSelection> Selections = std::vector<TQDClusterSelection>(kClusterSelectionSlots);
};

/// A cluster window as saved: the IDs of its two spike parameters and its channels in order.
struct ClusterWindowSelection {
    std::string X;
    std::string Y;
    std::vector<ClusterChannelSelection> Channels;
};

/// A parameter (bubble plot) window: the names of its two stimulus parameters; Y "Response" for a
/// response curve over X.
struct ParameterWindowSelection {
    std::string X;
    std::string Y;
};

/// The signal and noise windows of one channel of the PSTH window.
struct PSTHChannelSelection {
    TQDPSTHSelection Signal;
    TQDPSTHSelection Noise;
};

/// Everything of the analysis windows that a saving writes.
struct ResultSelections {
    std::vector<ClusterWindowSelection> Clusters;
    std::vector<ParameterWindowSelection> ParameterWindows;
    std::vector<PSTHChannelSelection> PSTH;
};

/// A stored rectangle: each value only when the document holds a number (flag: an integer) there.
struct StoredClusterSelection {
    std::optional<double> X0, X1, Y0, Y1;
    std::optional<bool> Active;
};

/// A stored cluster-window channel.
struct StoredClusterChannel {
    std::optional<bool> Active;
    std::vector<StoredClusterSelection> Selections;
};

/// A stored cluster window with the optional axis limits of its chart.
struct StoredClusterWindow {
    std::string X;
    std::string Y;
    std::optional<double> Xmin, Xmax, Ymin, Ymax;
    std::vector<StoredClusterChannel> Channels;
};

/// A stored PSTH time window.
struct StoredPSTHSelection {
    std::optional<double> X0, X1;
    std::optional<bool> Active;
};

/// A stored PSTH channel.
struct StoredPSTHChannel {
    StoredPSTHSelection Signal;
    StoredPSTHSelection Noise;
};

/// Sets what the stored window holds into a cluster window's channels: channel by channel while the
/// window has that channel, slot by slot while the channel has that slot; values not stored stay.
void ApplyStoredClusterChannels(const StoredClusterWindow& stored, std::vector<ClusterChannelSelection>& channels);

/// Sets what is stored into the PSTH window's channels, for the channels below channelCount and below
/// the window's channel count; values not stored stay.
void ApplyStoredPSTH(const std::vector<StoredPSTHChannel>& stored, int channelCount,
                     std::vector<PSTHChannelSelection>& channels);

/// The parameter indices of a stored parameter window: X and Y looked up without case, Y "Response"
/// as the parameter count (a response curve); nothing when either is unknown (the entry is skipped).
std::optional<std::pair<int, int>> ResolveParameterWindow(const ParameterWindowSelection& window,
                                                          const QDStimParameters& parameters);

}  // namespace vorlix::common
