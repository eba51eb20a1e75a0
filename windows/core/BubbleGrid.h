// The grid of a parameter window over two stimulus parameters, and counting spikes into its bubbles.
#pragma once

#include <vector>

#include "common/model/SpikeSpan.h"
#include "common/model/TQDSpike.h"
#include "common/model/TQDStimulus.h"
#include "common/stimparams/QDStimParameters.h"
#include "windows/core/ClusterRules.h"
#include "windows/core/PSTHSelections.h"
#include "windows/core/TBubblePlotData.h"

namespace vorlix::windows {

/// What one update of the bubbles gives.
struct BubbleCounts {
    /// One value per bubble: +1 per signal-window spike, -1 per noise-window spike.
    std::vector<double> Values;
    /// False when neither PSTH window is active (all values 0, the title keeps its text).
    bool Counted = false;
};

/// The grid of bubbles (or the points of a response curve) over the value lists of the x and y
/// parameters, with the look-ups between stimuli, value lists and bubbles.
class BubbleGrid {
public:
    /// Builds the grid: value lists in registry order; y equal to the parameter count means a response
    /// curve over x. FREQUENCY (any case) as x or y gives every bubble its frequency (x unit factor:
    /// 1, 1000 for "KHZ", 1e6 for "MHZ", any case) and the value of the other axis; the data get one
    /// bubble per pair, x outer, y inner.
    static BubbleGrid Build(const common::QDStimParameters& parameters, int xIndex, int yIndex, TBubblePlotData& data);

    /// True for a response curve.
    bool Response = false;
    /// Parameter indices.
    int XIndex = 0;
    int YIndex = 0;
    /// Value lists of x and y (y empty for a response curve).
    std::vector<double> XValues;
    std::vector<double> YValues;
    /// Bubble positions, index xi x ny + yi (response: the x values).
    std::vector<double> BubbleX;
    std::vector<double> BubbleY;
    /// Minimum and maximum bubble positions (reset ranges of the axes).
    AxisRange XRange;
    AxisRange YRange;
    /// Factor from the FREQUENCY parameter's unit to Hz (1 when FREQUENCY is no axis).
    double UnitFactor = 1.0;

    /// Number of bubbles (response: number of x values).
    int Count() const { return static_cast<int>(BubbleX.size()); }
    /// Initial bubble values: zeros; in search mode 1 for the first bubble and -1 for every other.
    std::vector<double> InitialValues(bool search) const;

    /// Position of v in the list by exact equality, the first match; the list's size when absent.
    static int PositionOf(const std::vector<double>& list, double v);
    /// Bubble of every stimulus (the first exact match of its x and y values), -1 when either is absent.
    std::vector<int> StimulusBubbles(const std::vector<common::TQDStimulus>& stimuli) const;

    /// Counts the selected spikes (cluster >= 0) of a channel: each spike's time goes to its bubble;
    /// inside the active signal window (bounds included) +1 and, when FREQUENCY is an axis, its phase
    /// frac((t - pre-stimulus) x frequency) with the sign of the product; inside the active noise window
    /// -1. The data's vectors are emptied first; vector strengths are computed when FREQUENCY is an axis.
    BubbleCounts Update(common::SpikeSpan spikes, const std::vector<common::TQDStimulus>& stimuli,
                        const PSTHWindowsSeconds& windows, double preStimulusSeconds, TBubblePlotData& data) const;
    /// The response curve: per x value +1 for a selected spike inside the active signal window, -1
    /// inside the active noise window; empty when neither window is active (the curve keeps its values).
    std::vector<double> UpdateResponse(common::SpikeSpan spikes,
                                       const std::vector<common::TQDStimulus>& stimuli,
                                       const PSTHWindowsSeconds& windows) const;

    /// The first stimulus row whose x and y values equal bubble b's exactly; -1 when none.
    int FindRow(const std::vector<common::TQDStimulus>& stimuli, int b) const;
    /// The first bubble whose x and y positions equal the stimulus' values exactly; -1 when none.
    int BubbleOfStimulus(const common::TQDStimulus& stimulus) const;
    /// Search marking: bubble b gets 1, every other -1.
    static std::vector<double> MarkValues(int bubbles, int b);
};

}  // namespace vorlix::windows
