// Building the bubble grid from the value lists and counting spikes into it.
#include "windows/core/BubbleGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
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

// x - trunc(x), the fractional part with the sign of x (exact, like fmod(x, 1)); below 2^52 the whole part
// is one conversion to a 64-bit integer and back, larger x are whole already (and infinities give NaN).
double FractionalPart(double x) {
    const double whole = std::fabs(x) < 4503599627370496.0 ? static_cast<double>(static_cast<std::int64_t>(x)) : x;
    return x - whole;
}

// The PSTH windows as bounds; an inactive window holds no time at all, so counting needs no test of the flags.
struct WindowBounds {
    explicit WindowBounds(const PSTHWindowsSeconds& windows)
        : SignalStart(windows.SignalActive ? windows.SignalStart : kInfinity),
          SignalEnd(windows.SignalActive ? windows.SignalEnd : -kInfinity),
          NoiseStart(windows.NoiseActive ? windows.NoiseStart : kInfinity),
          NoiseEnd(windows.NoiseActive ? windows.NoiseEnd : -kInfinity) {}
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double SignalStart;
    double SignalEnd;
    double NoiseStart;
    double NoiseEnd;
};

// Counts spikes from `first` on into one bubble while they share its stimulus, at most kRun of them: the
// selected spikes' times, and inside the signal window their phases when `phases`. Times and phases are
// gathered in local buffers and appended in one go, so the loop keeps its positions and sums in registers.
// Returns the end of the run.
std::size_t CountRun(common::SpikeSpan spikes, std::size_t first, const WindowBounds& bounds,
                     bool phases, double preStimulusSeconds, TBubbleData& bubble, double& value) {
    constexpr std::size_t kRun = 256;
    double times[kRun];
    double phaseBuffer[kRun];
    const std::int32_t stimulus = spikes[first].StimIndex;
    const std::size_t last = std::min(spikes.size(), first + kRun);
    const double frequency = bubble.Frequency;
    std::size_t count = 0;
    std::size_t phaseCount = 0;
    std::int64_t sum = 0;
    std::size_t end = first;
    for (; end < last && spikes[end].StimIndex == stimulus; ++end) {
        const common::TQDSpike& spike = spikes[end];
        if (spike.Cluster < 0) continue;
        const double t = spike.SpikeTime;
        times[count++] = t;
        const bool signal = Inside(t, bounds.SignalStart, bounds.SignalEnd);
        const bool noise = Inside(t, bounds.NoiseStart, bounds.NoiseEnd);
        sum += static_cast<std::int64_t>(signal) - static_cast<std::int64_t>(noise);
        // The spikes of an epoch come in time order, so this test mostly goes the same way as the last one.
        if (phases && signal) phaseBuffer[phaseCount++] = FractionalPart((t - preStimulusSeconds) * frequency);
    }
    bubble.SpikeTimes.insert(bubble.SpikeTimes.end(), times, times + count);
    bubble.Phases.insert(bubble.Phases.end(), phaseBuffer, phaseBuffer + phaseCount);
    value += static_cast<double>(sum);
    return end;
}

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

BubbleCounts BubbleGrid::Update(common::SpikeSpan spikes,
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
    // Bubble per stimulus, -1 for a stimulus without one (or beyond the data's bubbles).
    std::vector<int> bubbleOf = StimulusBubbles(stimuli);
    for (int& b : bubbleOf) {
        if (static_cast<std::size_t>(b) >= data.Bubbles.size()) b = -1;
    }
    const WindowBounds bounds(windows);
    const bool phases = data.IsActive();
    // The spikes of one epoch share their stimulus and so their bubble: they are counted run by run.
    for (std::size_t i = 0; i < spikes.size();) {
        const std::int32_t stimulus = spikes[i].StimIndex;
        // A negative stimulus index turns into a huge unsigned one and fails the same test.
        const auto s = static_cast<std::size_t>(static_cast<std::uint32_t>(stimulus));
        const int b = s < bubbleOf.size() ? bubbleOf[s] : -1;
        if (b < 0) {
            while (i < spikes.size() && spikes[i].StimIndex == stimulus) ++i;
            continue;
        }
        const auto at = static_cast<std::size_t>(b);
        i = CountRun(spikes, i, bounds, phases, preStimulusSeconds, data.Bubbles[at], counts.Values[at]);
    }
    if (phases) data.ComputeVectorStrength();
    return counts;
}

std::vector<double> BubbleGrid::UpdateResponse(common::SpikeSpan spikes,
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
