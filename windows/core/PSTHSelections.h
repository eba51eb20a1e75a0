// The per-channel signal and noise windows the PSTH window keeps, in the document's selection structs.
#pragma once

#include <vector>

#include "common/model/Selections.h"

namespace vorlix::windows {

/// Start and end of the signal and noise windows in seconds ([min, max] / 1000 of each).
struct PSTHWindowsSeconds {
    double SignalStart = 0.0;
    double SignalEnd = 0.0;
    double NoiseStart = 0.0;
    double NoiseEnd = 0.0;
    bool SignalActive = false;
    bool NoiseActive = false;
};

/// The signal and noise window of every electrode channel.
class PSTHSelections {
public:
    /// One signal and one noise window per channel (as a result saves and restores them).
    std::vector<common::PSTHChannelSelection> Channels;

    /// Makes n channels of new, inactive windows.
    void Init(int channels);
    /// The channel's signal window; a new, inactive one for a channel outside the list.
    common::TQDPSTHSelection Signal(int channel) const;
    /// The channel's noise window; a new, inactive one for a channel outside the list.
    common::TQDPSTHSelection Noise(int channel) const;
    /// Stores a shape's range and state for the channel (signal or noise); ignored outside the list.
    void Store(int channel, bool noise, const common::TQDPSTHSelection& shape);
    /// The channel's windows in seconds, start = min / 1000, end = max / 1000.
    PSTHWindowsSeconds GetSelections(int channel) const;

    /// The window's start in seconds: min(X0, X1) / 1000.
    static double StartSeconds(const common::TQDPSTHSelection& s);
    /// The window's end in seconds: max(X0, X1) / 1000.
    static double EndSeconds(const common::TQDPSTHSelection& s);
};

}  // namespace vorlix::windows
