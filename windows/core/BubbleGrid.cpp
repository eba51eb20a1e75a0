// Building the bubble grid from the value lists and counting spikes into it.
#include "windows/core/BubbleGrid.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "common/text/TextTools.h"

namespace vorlix::windows {

namespace {

// First position of every value of a list, keyed by the exact double.
std::unordered_map<double, int> FirstPositions(const std::vector<double>& list) {
    std::unordered_map<double, int> positions;
    positions.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) positions.emplace(list[i], static_cast<int>(i));
    return positions;
}

int Lookup(const std::unordered_map<double, int>& positions, double v, int absent) {
    const auto found = positions.find(v);
    return found == positions.end() ? absent : found->second;
}

double ValueOf(const common::TQDStimulus& stimulus, int parameter) {
    if (parameter < 0 || static_cast<std::size_t>(parameter) >= stimulus.Values.size()) return std::nan("");
    return stimulus.Values[static_cast<std::size_t>(parameter)];
}

AxisRange RangeOf(const std::vector<double>& values) {
    if (values.empty()) return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return {*low, *high};
}

bool Inside(double t, double start, double end) { return start <= t && t <= end; }

}  // namespace

BubbleGrid BubbleGrid::Build(const common::QDStimParameters& parameters, int xIndex, int yIndex,
                             TBubblePlotData& data) {
    BubbleGrid grid;
    grid.XIndex = xIndex;
    grid.YIndex = yIndex;
    grid.Response = yIndex == parameters.Count();
    grid.XValues = parameters.Values.at(static_cast<std::size_t>(xIndex));
    data.Clear();
    data.FrequencyIndex = -1;
    if (grid.Response) {
        grid.BubbleX = grid.XValues;
        grid.XRange = RangeOf(grid.XValues);
        return grid;
    }
    grid.YValues = parameters.Values.at(static_cast<std::size_t>(yIndex));
    int frequency = parameters.IndexOf("FREQUENCY");
    if (frequency != xIndex && frequency != yIndex) frequency = -1;
    data.FrequencyIndex = frequency;
    if (frequency >= 0) {
        const std::string unit = common::UpperCase(parameters.Units.at(static_cast<std::size_t>(frequency)));
        if (unit == "KHZ") grid.UnitFactor = 1000.0;
        if (unit == "MHZ") grid.UnitFactor = 1e6;
    }
    for (double xv : grid.XValues) {
        for (double yv : grid.YValues) {
            grid.BubbleX.push_back(xv);
            grid.BubbleY.push_back(yv);
            TBubbleData bubble;
            if (frequency == xIndex) {
                bubble.Frequency = grid.UnitFactor * xv;
                bubble.OtherValue = yv;
            } else if (frequency == yIndex) {
                bubble.Frequency = grid.UnitFactor * yv;
                bubble.OtherValue = xv;
            }
            data.Bubbles.push_back(std::move(bubble));
        }
    }
    grid.XRange = RangeOf(grid.BubbleX);
    grid.YRange = RangeOf(grid.BubbleY);
    return grid;
}

std::vector<double> BubbleGrid::InitialValues(bool search) const {
    if (!search || BubbleX.empty()) return std::vector<double>(BubbleX.size(), 0.0);
    return MarkValues(Count(), 0);
}

int BubbleGrid::PositionOf(const std::vector<double>& list, double v) {
    const auto found = std::find(list.begin(), list.end(), v);
    return static_cast<int>(found - list.begin());
}

std::vector<int> BubbleGrid::StimulusBubbles(const std::vector<common::TQDStimulus>& stimuli) const {
    const auto xs = FirstPositions(XValues);
    const auto ys = FirstPositions(YValues);
    const int nx = static_cast<int>(XValues.size());
    const int ny = static_cast<int>(YValues.size());
    std::vector<int> bubbles(stimuli.size(), -1);
    for (std::size_t s = 0; s < stimuli.size(); ++s) {
        const int xi = Lookup(xs, ValueOf(stimuli[s], XIndex), nx);
        if (xi >= nx) continue;
        if (Response) {
            bubbles[s] = xi;
            continue;
        }
        const int yi = Lookup(ys, ValueOf(stimuli[s], YIndex), ny);
        if (yi < ny) bubbles[s] = xi * ny + yi;
    }
    return bubbles;
}

BubbleCounts BubbleGrid::Update(std::span<const common::TQDSpike> spikes,
                                const std::vector<common::TQDStimulus>& stimuli, const PSTHWindowsSeconds& windows,
                                double preStimulusSeconds, TBubblePlotData& data) const {
    BubbleCounts counts;
    counts.Values.assign(data.Bubbles.size(), 0.0);
    data.ClearBubbles();
    if (!windows.SignalActive && !windows.NoiseActive) {
        // Every bubble is empty now: R = 0 and p = 1, so nothing of an earlier count stays shown.
        if (data.IsActive()) data.ComputeVectorStrength();
        return counts;
    }
    counts.Counted = true;
    const std::vector<int> bubbleOf = StimulusBubbles(stimuli);
    const bool phases = data.IsActive();
    for (const common::TQDSpike& spike : spikes) {
        if (spike.Cluster < 0 || spike.StimIndex < 0 || static_cast<std::size_t>(spike.StimIndex) >= bubbleOf.size()) {
            continue;
        }
        const int b = bubbleOf[static_cast<std::size_t>(spike.StimIndex)];
        if (b < 0 || static_cast<std::size_t>(b) >= data.Bubbles.size()) continue;
        TBubbleData& bubble = data.Bubbles[static_cast<std::size_t>(b)];
        const double t = spike.SpikeTime;
        bubble.SpikeTimes.push_back(t);
        if (windows.SignalActive && Inside(t, windows.SignalStart, windows.SignalEnd)) {
            if (phases) {
                // The fractional part with the sign of the product (exact, like fmod(x, 1)).
                const double cycles = (t - preStimulusSeconds) * bubble.Frequency;
                bubble.Phases.push_back(cycles - std::trunc(cycles));
            }
            counts.Values[static_cast<std::size_t>(b)] += 1.0;
        }
        if (windows.NoiseActive && Inside(t, windows.NoiseStart, windows.NoiseEnd)) {
            counts.Values[static_cast<std::size_t>(b)] -= 1.0;
        }
    }
    if (phases) data.ComputeVectorStrength();
    return counts;
}

std::vector<double> BubbleGrid::UpdateResponse(std::span<const common::TQDSpike> spikes,
                                               const std::vector<common::TQDStimulus>& stimuli,
                                               const PSTHWindowsSeconds& windows) const {
    if (!windows.SignalActive && !windows.NoiseActive) return {};
    std::vector<double> values(XValues.size(), 0.0);
    const auto xs = FirstPositions(XValues);
    const int nx = static_cast<int>(XValues.size());
    for (const common::TQDSpike& spike : spikes) {
        if (spike.Cluster < 0 || spike.StimIndex < 0 || static_cast<std::size_t>(spike.StimIndex) >= stimuli.size()) {
            continue;
        }
        const int n = Lookup(xs, ValueOf(stimuli[static_cast<std::size_t>(spike.StimIndex)], XIndex), nx);
        if (n >= nx) continue;
        const double t = spike.SpikeTime;
        if (windows.SignalActive && Inside(t, windows.SignalStart, windows.SignalEnd)) values[n] += 1.0;
        if (windows.NoiseActive && Inside(t, windows.NoiseStart, windows.NoiseEnd)) values[n] -= 1.0;
    }
    return values;
}

int BubbleGrid::FindRow(const std::vector<common::TQDStimulus>& stimuli, int b) const {
    if (b < 0 || b >= Count()) return -1;
    const double xv = BubbleX[static_cast<std::size_t>(b)];
    for (std::size_t s = 0; s < stimuli.size(); ++s) {
        if (ValueOf(stimuli[s], XIndex) != xv) continue;
        if (!Response && ValueOf(stimuli[s], YIndex) != BubbleY[static_cast<std::size_t>(b)]) continue;
        return static_cast<int>(s);
    }
    return -1;
}

int BubbleGrid::BubbleOfStimulus(const common::TQDStimulus& stimulus) const {
    const double xv = ValueOf(stimulus, XIndex);
    const double yv = ValueOf(stimulus, YIndex);
    for (int b = 0; b < Count(); ++b) {
        if (BubbleX[static_cast<std::size_t>(b)] != xv) continue;
        if (!Response && BubbleY[static_cast<std::size_t>(b)] != yv) continue;
        return b;
    }
    return -1;
}

std::vector<double> BubbleGrid::MarkValues(int bubbles, int b) {
    std::vector<double> values(static_cast<std::size_t>(std::max(0, bubbles)), -1.0);
    if (b >= 0 && b < bubbles) values[static_cast<std::size_t>(b)] = 1.0;
    return values;
}

}  // namespace vorlix::windows
