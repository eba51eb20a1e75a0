// One PSTH time window (signal or noise) and the per-channel windows the PSTH window keeps.
#pragma once

#include <vector>

namespace vorlix::windows {

/// One time window in ms; X0 and X1 need not be ordered. A new one is all zero and inactive.
struct TQDPSTHSelection {
    double X0 = 0.0;
    double X1 = 0.0;
    bool Active = false;
};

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
    /// One signal and one noise window per channel, all new.
    std::vector<TQDPSTHSelection> Selections;
    std::vector<TQDPSTHSelection> NoiseSelections;

    /// Empties both lists and makes n new windows in each.
    void Init(int channels);
    /// The channel's signal window; a new, inactive one for a channel outside the lists.
    TQDPSTHSelection Signal(int channel) const;
    /// The channel's noise window; a new, inactive one for a channel outside the lists.
    TQDPSTHSelection Noise(int channel) const;
    /// Stores a shape's range and state for the channel (signal or noise); ignored outside the lists.
    void Store(int channel, bool noise, const TQDPSTHSelection& shape);
    /// The channel's windows in seconds, start = min / 1000, end = max / 1000.
    PSTHWindowsSeconds GetSelections(int channel) const;

    /// The window's start in seconds: min(X0, X1) / 1000.
    static double StartSeconds(const TQDPSTHSelection& s);
    /// The window's end in seconds: max(X0, X1) / 1000.
    static double EndSeconds(const TQDPSTHSelection& s);
};

}  // namespace vorlix::windows
