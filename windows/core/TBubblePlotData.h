// The bubbles of a parameter window: spike times, phases, frequency, vector strength and Rayleigh p.
#pragma once

#include <complex>
#include <vector>

namespace vorlix::windows {

/// One bubble of a parameter window.
struct TBubbleData {
    /// Spike times in seconds from the epoch start.
    std::vector<double> SpikeTimes{};
    /// Phases of the signal-window spikes (fractional part with the sign of the product).
    std::vector<double> Phases{};
    /// Hz; 0 when no axis is FREQUENCY.
    double Frequency = 0.0;
    /// Value of the axis that is not FREQUENCY (set only when FREQUENCY is an axis).
    double OtherValue = 0.0;
    /// Vector strength R.
    double VectorStrength = 0.0;
    /// Rayleigh significance p.
    double RayleighP = 0.0;

    /// Empties both vectors.
    void Clear();
};

/// One point of the vector-strength plot.
struct VectorStrengthPoint {
    double Frequency = 0.0;
    double VectorStrength = 0.0;
    double RayleighP = 1.0;
};

/// The bubbles of a parameter window, index x-value index x ny + y-value index.
class TBubblePlotData {
public:
    /// The bubbles.
    std::vector<TBubbleData> Bubbles;
    /// Index of the FREQUENCY parameter when it is an axis, else -1.
    int FrequencyIndex = -1;

    /// Removes all bubbles.
    void Clear();
    /// Empties every bubble's spike times and phases.
    void ClearBubbles();
    /// True when FREQUENCY is an axis (its index is 0 or more).
    bool IsActive() const;
    /// For every bubble: R = |(1/n) sum exp(i 2 pi phase)| and p = exp(sqrt(1 + 4n + 4(n^2 - (nR)^2))
    /// - (1 + 2n)); a bubble without phases gets R = 0 and p = 1.
    void ComputeVectorStrength();
    /// The points of the vector-strength plot for bubble b: every bubble, in order, whose other-axis
    /// value equals b's exactly; empty for b outside the bubbles.
    std::vector<VectorStrengthPoint> VectorStrengthPoints(int b) const;

    /// Sum of exp(i 2 pi phase) over the phases (in turns, any finite value).
    static std::complex<double> PhaseSum(const std::vector<double>& phases);
    /// Vector strength of the phases (0 for none).
    static double VectorStrength(const std::vector<double>& phases);
    /// Rayleigh p of n phases with vector strength R (1 for n = 0).
    static double RayleighP(std::size_t n, double r);
    /// True when the Rayleigh test is significant (p < 0.05): drawn as a circle, else a diagonal cross.
    static bool IsSignificant(double p);
};

}  // namespace vorlix::windows
