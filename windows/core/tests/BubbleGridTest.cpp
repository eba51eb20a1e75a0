// Building the bubble grid, counting spikes into it and the look-ups between rows and bubbles.
#include "windows/core/BubbleGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "windows/core/tests/SpikeFixtures.h"

namespace vorlix::windows {
namespace {

using testing::MakeSpike;

// Frequency (first parameter, unit "khz") 1, 2 and Level_1 40, 60, 40 (a level column keeps duplicates),
// a text parameter Name; one stimulus per (frequency, level) pair, level row slowest.
struct Fixture {
    common::QDStimParameters parameters;
    std::vector<common::TQDStimulus> stimuli;

    // Stimuli are made with level in the outer loop, so stimulus 0 is (1, 40), 1 is (2, 40), 2 is
    // (1, 60) and 3 is (2, 60); the third value, frequency - 1, is the position of its Name text.
    Fixture() {
        parameters.RegisterParameter("Frequency", "khz", true, false);
        parameters.RegisterParameter("Level_1", "dB", false, false);
        parameters.RegisterParameter("Name", "", false, true);
        parameters.Values = {{1.0, 2.0}, {40.0, 60.0, 40.0}, {0.0, 1.0}};
        parameters.TextValues = {{"", ""}, {"", "", ""}, {"low", "high"}};
        for (double level : {40.0, 60.0}) {
            for (double frequency : {1.0, 2.0}) {
                stimuli.emplace_back("s", "f.wav", 0, std::vector<double>{frequency, level, frequency - 1.0},
                                     std::vector<std::string>{"", "", frequency == 1.0 ? "low" : "high"});
            }
        }
    }
};

// x is Frequency (2 values) and y is Level_1 (3 values), so there are 2 x 3 = 6 bubbles in x-major
// order: bubble 4 is x position 1 (2 kHz) and y position 1 (60 dB), with frequency 2 x 1000 = 2000
// Hz.
TEST(BubbleGridTest, GridOrderFrequencyFactorAndRanges) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 0, 1, data);
    EXPECT_FALSE(grid.Response);
    ASSERT_EQ(grid.Count(), 6);
    EXPECT_EQ(grid.BubbleX, (std::vector<double>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(grid.BubbleY, (std::vector<double>{40, 60, 40, 40, 60, 40}));
    EXPECT_EQ(data.FrequencyIndex, 0) << "FREQUENCY as the first parameter still counts";
    EXPECT_EQ(grid.UnitFactor, 1000.0) << "the unit is upper-cased first";
    EXPECT_EQ(data.Bubbles[4].Frequency, 2000.0);
    EXPECT_EQ(data.Bubbles[4].OtherValue, 60.0);
    EXPECT_EQ(grid.XRange, (AxisRange{1, 2}));
    EXPECT_EQ(grid.YRange, (AxisRange{40, 60}));
    // With true, bubble 0 is marked 1 and every other bubble -1, the same pattern MarkValues gives
    // for a marked index.
    EXPECT_EQ(grid.InitialValues(false), std::vector<double>(6, 0.0));
    EXPECT_EQ(grid.InitialValues(true), (std::vector<double>{1, -1, -1, -1, -1, -1}));

    // FREQUENCY as y: the other value is x's; without FREQUENCY on an axis nothing is active.
    const BubbleGrid swapped = BubbleGrid::Build(f.parameters, 1, 0, data);
    EXPECT_EQ(data.Bubbles[1].Frequency, 2000.0);
    EXPECT_EQ(data.Bubbles[1].OtherValue, 40.0);
    EXPECT_EQ(swapped.Count(), 6);
    // Level_1 against Name has no FREQUENCY axis, so FrequencyIndex stays -1 and every bubble's
    // frequency is 0.
    BubbleGrid::Build(f.parameters, 1, 2, data);
    EXPECT_FALSE(data.IsActive());
    EXPECT_EQ(data.Bubbles[0].Frequency, 0.0);
}

// The factor ignores letter case ("MHZ" and "mhz" both give 1e6), and an empty unit is taken as
// Hz; FREQUENCY here is the second parameter and is used as the y axis.
TEST(BubbleGridTest, UnitsOfFrequency) {
    for (const auto& [unit, factor] : std::vector<std::pair<std::string, double>>{
             {"Hz", 1.0}, {"kHz", 1000.0}, {"MHZ", 1e6}, {"mhz", 1e6}, {"", 1.0}}) {
        common::QDStimParameters parameters;
        parameters.RegisterParameter("Level_1", "dB", false, false);
        parameters.RegisterParameter("frequency", unit, true, false);
        parameters.Values = {{50.0}, {2.0}};
        parameters.TextValues = {{""}, {""}};
        TBubblePlotData data;
        BubbleGrid::Build(parameters, 0, 1, data);
        EXPECT_EQ(data.Bubbles.at(0).Frequency, 2.0 * factor) << unit;
    }
}

// Stimulus 3 is (2 kHz, 60 dB), at x position 1 and y position 1, so it is bubble 1 x 3 + 1 = 4.
// Its noise spike at 0.14 s gives -1, and the one at 0.01 s counts nowhere. Every selected spike
// of a known stimulus still lands in SpikeTimes, in input order.
TEST(BubbleGridTest, CountingWindowsBoundsPhasesAndUnselectedSpikes) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 0, 1, data);
    const PSTHWindowsSeconds windows{.SignalStart = 0.025, .SignalEnd = 0.125, .NoiseStart = 0.13, .NoiseEnd = 0.15,
                                     .SignalActive = true, .NoiseActive = true};
    // Stimulus 0: 1 kHz, 40 dB -> bubble 0; stimulus 3: 2 kHz, 60 dB -> bubble 4.
    const std::vector<common::TQDSpike> spikes{
        MakeSpike(0.025, 0), MakeSpike(0.125, 0),   // both window bounds count
        MakeSpike(0.14, 3), MakeSpike(0.01, 3),     // noise only; outside both
        MakeSpike(0.05, 3, -1),                     // unselected
        MakeSpike(0.05, 7), MakeSpike(0.05, -1)};   // no such stimulus
    const BubbleCounts counts = grid.Update(spikes, f.stimuli, windows, 0.02, data);
    EXPECT_TRUE(counts.Counted);
    EXPECT_EQ(counts.Values, (std::vector<double>{2, 0, 0, 0, -1, 0}));
    EXPECT_EQ(data.Bubbles[0].SpikeTimes, (std::vector<double>{0.025, 0.125}));
    EXPECT_EQ(data.Bubbles[4].SpikeTimes, (std::vector<double>{0.14, 0.01}));
    // Phases of the signal-window spikes at 1000 Hz after a 20 ms pre-stimulus time: whole periods.
    ASSERT_EQ(data.Bubbles[0].Phases.size(), 2u);
    EXPECT_NEAR(data.Bubbles[0].Phases[0], 0.0, 1e-9);
    EXPECT_NEAR(data.Bubbles[0].Phases[1], 0.0, 1e-9);
    EXPECT_NEAR(data.Bubbles[0].VectorStrength, 1.0, 1e-9);
    EXPECT_EQ(data.Bubbles[4].Phases.size(), 0u);
    EXPECT_EQ(data.Bubbles[4].VectorStrength, 0.0) << "no phases: R = 0, p = 1";
    EXPECT_EQ(data.Bubbles[4].RayleighP, 1.0);

    // A spike in both windows adds 1 and subtracts 1.
    const PSTHWindowsSeconds overlapping{.SignalStart = 0.0, .SignalEnd = 0.1, .NoiseStart = 0.05, .NoiseEnd = 0.2,
                                         .SignalActive = true, .NoiseActive = true};
    // 0.07 s lies in the signal window [0, 0.1] and in the noise window [0.05, 0.2], so the net
    // count is 0, although the spike is still recorded.
    EXPECT_EQ(grid.Update(std::vector<common::TQDSpike>{MakeSpike(0.07, 0)}, f.stimuli, overlapping, 0.02, data).Values,
              std::vector<double>(6, 0.0));
    EXPECT_EQ(data.Bubbles[0].Phases.size(), 1u) << "its phase still counts";

    // A spike before the pre-stimulus time has a negative phase.
    const PSTHWindowsSeconds early{.SignalStart = 0.0, .SignalEnd = 0.1, .SignalActive = true};
    // Trace: (0.01925 - 0.02) x 1000 = -0.75 cycles; truncation toward zero removes nothing, so
    // the phase keeps its minus sign. Only the signal window is active here.
    grid.Update(std::vector<common::TQDSpike>{MakeSpike(0.01925, 0)}, f.stimuli, early, 0.02, data);
    ASSERT_EQ(data.Bubbles[0].Phases.size(), 1u);
    EXPECT_NEAR(data.Bubbles[0].Phases[0], -0.75, 1e-9);
}

// The reference below recomputes counts, times and phases spike by spike with the same arithmetic,
// because Update's results are compared for exact equality, not within a tolerance.
TEST(BubbleGridTest, LongRunsOfOneStimulusCountAsSpikeBySpike) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 0, 1, data);
    const PSTHWindowsSeconds windows{.SignalStart = 0.1, .SignalEnd = 0.6, .NoiseStart = 0.5, .NoiseEnd = 0.9,
                                     .SignalActive = true, .NoiseActive = true};
    // Runs of 1 to 700 spikes of one stimulus (longer than any batch of the counting), some unselected, some
    // of stimuli without a bubble; spike times over a second.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(1, 700);
    // Draws of -1 and 4 fall outside the fixture's four stimuli, and spikes whose run counter is a
    // multiple of 7 are unselected (cluster -1).
    std::uniform_int_distribution<int> stimulus(-1, 4);
    std::uniform_real_distribution<double> time(0.0, 1.0);
    std::vector<common::TQDSpike> spikes;
    while (spikes.size() < 5000) {
        const int s = stimulus(random);
        for (int n = length(random); n > 0; --n) spikes.push_back(MakeSpike(time(random), s, n % 7 == 0 ? -1 : 0));
    }
    // Bubble of each stimulus index: stimulus 1 (2 kHz, 40 dB) is x position 1 and y position 0,
    // so it is bubble 1 x 3 + 0 = 3.
    const std::vector<int> bubbleOf{0, 3, 1, 4};
    std::vector<double> values(6, 0.0);
    std::vector<std::vector<double>> times(6);
    std::vector<std::vector<double>> phases(6);
    for (const common::TQDSpike& spike : spikes) {
        if (spike.Cluster < 0 || spike.StimIndex < 0 || spike.StimIndex > 3) continue;
        const auto b = static_cast<std::size_t>(bubbleOf[static_cast<std::size_t>(spike.StimIndex)]);
        times[b].push_back(spike.SpikeTime);
        // Both window tests are inclusive and independent, so a spike in the overlap from 0.5 to
        // 0.6 s adds one and subtracts one.
        if (windows.SignalStart <= spike.SpikeTime && spike.SpikeTime <= windows.SignalEnd) {
            values[b] += 1.0;
            const double cycles = (spike.SpikeTime - 0.02) * data.Bubbles[b].Frequency;
            phases[b].push_back(cycles - std::trunc(cycles));
        }
        if (windows.NoiseStart <= spike.SpikeTime && spike.SpikeTime <= windows.NoiseEnd) values[b] -= 1.0;
    }
    EXPECT_EQ(grid.Update(spikes, f.stimuli, windows, 0.02, data).Values, values);
    for (std::size_t b = 0; b < 6; ++b) {
        EXPECT_EQ(data.Bubbles[b].SpikeTimes, times[b]) << b;
        EXPECT_EQ(data.Bubbles[b].Phases, phases[b]) << b;
    }
}

// A default PSTHWindowsSeconds has no active window; Update then reports nothing counted but still
// resets every bubble, clearing the times set beforehand.
TEST(BubbleGridTest, NoActiveWindowLeavesEveryBubbleAtZeroAndEmpty) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 0, 1, data);
    data.Bubbles[0].SpikeTimes = {1.0};
    data.Bubbles[0].VectorStrength = 0.5;
    const std::vector<common::TQDSpike> spikes{MakeSpike(0.05, 0)};
    const BubbleCounts counts = grid.Update(spikes, f.stimuli, {}, 0.02, data);
    EXPECT_FALSE(counts.Counted);
    EXPECT_EQ(counts.Values, std::vector<double>(6, 0.0));
    EXPECT_TRUE(data.Bubbles[0].SpikeTimes.empty());
    // No vector strength of an earlier channel or window stays behind.
    EXPECT_EQ(data.Bubbles[0].VectorStrength, 0.0);
    EXPECT_EQ(data.Bubbles[0].RayleighP, 1.0);
}

// A y index equal to the parameter count asks for a response curve over x alone: one value per
// Level_1 position, with no bubbles built.
TEST(BubbleGridTest, ResponseCurveCountsPerXValueAndKeepsItsValuesWithoutWindows) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 1, f.parameters.Count(), data);
    EXPECT_TRUE(grid.Response);
    EXPECT_EQ(grid.Count(), 3);
    EXPECT_EQ(grid.XRange, (AxisRange{40, 60}));
    EXPECT_TRUE(data.Bubbles.empty());
    const PSTHWindowsSeconds windows{.SignalStart = 0.0, .SignalEnd = 0.1, .NoiseStart = 0.1, .NoiseEnd = 0.2,
                                     .SignalActive = true, .NoiseActive = true};
    // Trace: stimuli 0 and 1 are both at 40 dB and fire in the signal window, giving 2 at position
    // 0; stimulus 2 (60 dB) fires in the noise window, giving -1; stimulus 3's spike is
    // unselected.
    const std::vector<common::TQDSpike> spikes{MakeSpike(0.05, 0), MakeSpike(0.05, 1), MakeSpike(0.15, 2),
                                               MakeSpike(0.05, 3, -1)};
    // Level 40 is found at its first position 0; the duplicate position 2 never counts.
    EXPECT_EQ(grid.UpdateResponse(spikes, f.stimuli, windows), (std::vector<double>{2, -1, 0}));
    // Without any active window the response curve is empty, not a row of zeros.
    EXPECT_TRUE(grid.UpdateResponse(spikes, f.stimuli, {}).empty());
}

// FindRow takes a bubble index and returns the first stimulus with exactly that bubble's x and y
// values; bubble 2 is (1 kHz, the second 40 dB) and matches stimulus 0, and bubble 6 is past the
// last of six.
TEST(BubbleGridTest, RowsAndBubblesAreFoundByTheFirstExactMatch) {
    Fixture f;
    TBubblePlotData data;
    const BubbleGrid grid = BubbleGrid::Build(f.parameters, 0, 1, data);
    EXPECT_EQ(grid.FindRow(f.stimuli, 0), 0);  // 1 kHz, 40 dB
    EXPECT_EQ(grid.FindRow(f.stimuli, 4), 3);  // 2 kHz, 60 dB
    EXPECT_EQ(grid.FindRow(f.stimuli, 2), 0) << "the duplicate 40 dB bubble finds the same row";
    EXPECT_EQ(grid.FindRow(f.stimuli, 6), -1);
    common::TQDStimulus odd = f.stimuli[0];
    odd.Values[1] = 40.0 + 1e-12;
    EXPECT_EQ(grid.FindRow({odd}, 0), -1) << "no row with exactly the bubble's values: nothing plays";
    // BubbleOfStimulus goes the other way and returns the first matching bubble, so stimulus 0
    // gives 0 and never the duplicate bubble 2.
    EXPECT_EQ(grid.BubbleOfStimulus(f.stimuli[3]), 4);
    EXPECT_EQ(grid.BubbleOfStimulus(f.stimuli[0]), 0);
    EXPECT_EQ(grid.BubbleOfStimulus(odd), -1);
    EXPECT_EQ(grid.StimulusBubbles(f.stimuli), (std::vector<int>{0, 3, 1, 4}));
    // MarkValues(3, 1) puts 1 at the given index and -1 elsewhere; PositionOf returns the first
    // equal position, or the list size when the value is absent.
    EXPECT_EQ(BubbleGrid::MarkValues(3, 1), (std::vector<double>{-1, 1, -1}));
    EXPECT_EQ(BubbleGrid::PositionOf({1.0, 2.0, 1.0}, 1.0), 0);
    EXPECT_EQ(BubbleGrid::PositionOf({1.0, 2.0}, 3.0), 2);
}

}  // namespace
}  // namespace vorlix::windows
