// Analysis-window rules over 10^5 spikes against the simplest pass over the same spikes.
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/model/IEpochRecord.h"
#include "common/model/TQDSpikes.h"
#include "common/stimparams/QDStimParameters.h"
#include "windows/core/BubbleGrid.h"
#include "windows/core/ClusterRules.h"
#include "windows/core/PSTHBins.h"
#include "windows/core/StimulusPSTH.h"
#include "windows/core/TBubblePlotData.h"

namespace {

using vorlix::common::TQDSpike;
using vorlix::common::TQDSpikes;
using vorlix::common::TQDStimulus;
namespace windows = vorlix::windows;

using Clock = std::chrono::steady_clock;

// Runs the action once and returns the elapsed steady-clock time in seconds. Each iteration times
// two different passes this way and adds them up, so the ratio counters compare totals rather than
// relying on the framework's single per-iteration timer.
template <class F>
double Seconds(F action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Store keeps adding epochs until channel 0 has at least this many spikes.
// BM_ComputeVectorStrength also uses it as its phase count and as the divisor of ns_per_phase.
constexpr int kSpikes = 100000;
// There are 20 values per grid parameter, so 20 x 20 = 400 stimuli. Store cycles the epochs'
// stimulus indices through 0..399 to match Grid and BM_StimulusPSTHVsPSTH.
constexpr int kGridSide = 20;
constexpr double kEpochMs = 1000.0;

// One second of one channel with a spike every 40 samples at 48 kHz, presented as stimulus s.
class Epoch : public vorlix::common::IEpochRecord {
public:
    // data_ is a reference, so the buffer passed in must outlive the Epoch. In Store the Epoch is
    // a temporary inside the DetectSpikes call, while the buffer lives for the whole loop.
    Epoch(const vorlix::common::vvd& data, int stimulus, int index) : data_(data), stimulus_(stimulus), index_(index) {}
    int GetStimIndex() const override { return stimulus_; }
    int GetEpocheIndex() const override { return index_; }
    int GetRepetitionIndex() const override { return 0; }
    int GetChannelCount() const override { return 1; }
    int GetSampleCount() const override { return static_cast<int>(data_[0].size()); }
    const std::vector<double>& GetThresholds() const override { return thresholds_; }
    // The return type is by value, so each call hands out a copy of the referenced buffer.
    vorlix::common::vvd GetData() const override { return data_; }

private:
    const vorlix::common::vvd& data_;
    // Every planted peak in Store is drawn from 0.35 to 0.95, above this single channel's
    // threshold.
    std::vector<double> thresholds_{0.3};
    int stimulus_;
    int index_;
};

// A store with at least 10^5 selected spikes on channel 0, spread over 20 x 20 stimuli.
const TQDSpikes& Store() {
    // The store is function-local static and built only on the first call. Every benchmark then
    // shares the same spikes.
    static TQDSpikes spikes;
    static bool made = false;
    if (made) return spikes;
    made = true;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> height(0.35, 0.95);
    std::uniform_int_distribution<int> jitter(0, 15);
    vorlix::common::vvd data(1, std::vector<double>(48000, 0.0));
    spikes.SetChannelCount(1);
    spikes.SetSampleRate(48000, 1);
    spikes.SetSpikeWindow(0.0001, 0, 0.0005);
    // Each pass adds one 48000-sample epoch. e serves as the epoch index and, modulo 400, as the
    // stimulus index, so epochs spread evenly over the grid's stimuli.
    for (int e = 0; spikes.GetSpikeCount(0) < kSpikes; ++e) {
        // The jittered positions differ from epoch to epoch. Clearing stops the previous epoch's
        // peaks and troughs from staying in the buffer.
        std::fill(data[0].begin(), data[0].end(), 0.0);
        // Slots start at 20, 60, ..., up to 47940, which is 1199 slots per epoch. The at + 30
        // bound keeps p + 3 <= at + 18 inside the buffer, and consecutive peaks stay at least 25
        // samples apart.
        for (std::size_t at = 20; at + 30 < data[0].size(); at += 40) {
            const std::size_t p = at + static_cast<std::size_t>(jitter(random));
            data[0][p] = height(random);
            // Each positive peak is followed three samples later by a trough of half its height.
            data[0][p + 3] = -0.5 * data[0][p];
        }
        spikes.DetectSpikes(Epoch(data, e % (kGridSide * kGridSide), e), &data);
    }
    // Every spike goes into cluster 0, the same state BM_ClusterApplyVsParameterPass restores when
    // it finishes.
    for (int i = 0; i < spikes.GetSpikeCount(0); ++i) spikes.SetCluster(0, i, 0);
    return spikes;
}

// Stimuli over a second parameter (FREQUENCY in kHz, or a plain one) x Level_1, x outer.
struct Grid {
    vorlix::common::QDStimParameters parameters;
    std::vector<TQDStimulus> stimuli;
    explicit Grid(bool frequency) {
        parameters.RegisterParameter("Level_1", "dB", false, false);
        parameters.RegisterParameter(frequency ? "Frequency" : "Band", "kHz", true, false);
        parameters.Values.assign(2, {});
        parameters.TextValues.assign(2, {});
        for (int i = 0; i < kGridSide; ++i) {
            parameters.Values[0].push_back(10.0 + 5.0 * i);
            parameters.Values[1].push_back(0.5 * std::pow(2.0, i / 3.0));
            parameters.TextValues[0].emplace_back();
            parameters.TextValues[1].emplace_back();
        }
        for (int f = 0; f < kGridSide; ++f) {
            for (int l = 0; l < kGridSide; ++l) {
                stimuli.emplace_back("s", "f.wav", 0,
                                     std::vector<double>{parameters.Values[0][static_cast<std::size_t>(l)],
                                                         parameters.Values[1][static_cast<std::size_t>(f)]},
                                     std::vector<std::string>{"", ""});
            }
        }
    }
};

// Apply (rectangles to numbers, written to the store) against one pass that reads the two spike
// parameters of every spike (goal: ratio <= 2).
void BM_ClusterApplyVsParameterPass(benchmark::State& state) {
    // The static TQDSpikes object itself is not const, so writing cluster numbers through the
    // cast-away reference is defined.
    auto& spikes = const_cast<TQDSpikes&>(Store());
    const int n = spikes.GetSpikeCount(0);
    // Parameters 1 and 2 are copied once, before timing. The timed Apply then sees ready vectors,
    // and the read pass alone measures parameter access.
    std::vector<double> xs(static_cast<std::size_t>(n));
    std::vector<double> ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        xs[static_cast<std::size_t>(i)] = spikes.GetSpikeParameter(0, i, 1);
        ys[static_cast<std::size_t>(i)] = spikes.GetSpikeParameter(0, i, 2);
    }
    // Only slots 5, 4 and 1 are filled; all other slots stay value-initialized.
    std::array<vorlix::common::TQDClusterSelection, windows::ClusterRules::kSlots> slots{};
    slots[5] = {0.3, 0.6, -0.4, 0.0, true};
    slots[4] = {0.5, 1.0, -0.5, -0.2, true};
    slots[1] = {0.9, 0.95, -0.5, 0.5, true};
    double readSeconds = 0;
    double applySeconds = 0;
    for (auto _ : state) {
        double sum = 0;
        readSeconds += Seconds([&] {
            for (int i = 0; i < n; ++i) sum += spikes.GetSpikeParameter(0, i, 1) + spikes.GetSpikeParameter(0, i, 2);
        });
        // Keeps sum observable, so the timed read loop cannot be removed as dead code.
        benchmark::DoNotOptimize(sum);
        applySeconds += Seconds([&] {
            const std::vector<int32_t> numbers = windows::ClusterRules::Apply(xs, ys, slots, false);
            // Writing the numbers back into the store counts as part of the apply time.
            for (int i = 0; i < n; ++i) spikes.SetCluster(0, i, numbers[static_cast<std::size_t>(i)]);
        });
    }
    // Restores cluster 0 on every spike, so benchmarks that run later see the store as Store()
    // left it.
    for (int i = 0; i < n; ++i) spikes.SetCluster(0, i, 0);
    state.counters["spikes"] = n;
    state.counters["ratio_to_parameter_pass"] = applySeconds / readSeconds;
}
BENCHMARK(BM_ClusterApplyVsParameterPass)->Unit(benchmark::kMillisecond);

// Bubble counting on a 20 x 20 grid against one PSTH binning of the same spikes (goal: ratio <= 2);
// argument 1: FREQUENCY is an axis, so phases and vector strengths are computed too.
void BM_UpdateBubblesVsPSTH(benchmark::State& state) {
    // This reference into the static store stays valid for the whole program.
    const vorlix::common::SpikeList& spikes = Store().GetChannelSpikes(0);
    // Argument 0 names the second parameter "Band"; argument 1 names it "Frequency".
    const Grid grid(state.range(0) != 0);
    windows::TBubblePlotData data;
    // The grid is built once outside the loop, so only Update is timed against the PSTH.
    const windows::BubbleGrid bubbles = windows::BubbleGrid::Build(grid.parameters, 1, 0, data);
    // On the one-second epoch, the signal window covers 0.1 to 0.6 and the noise window 0.7 to
    // 0.9.
    const windows::PSTHWindowsSeconds selection{.SignalStart = 0.1, .SignalEnd = 0.6, .NoiseStart = 0.7,
                                                .NoiseEnd = 0.9, .SignalActive = true, .NoiseActive = true};
    double psthSeconds = 0;
    double bubbleSeconds = 0;
    for (auto _ : state) {
        psthSeconds += Seconds([&] { benchmark::DoNotOptimize(windows::PSTHBins::Count(spikes, kEpochMs, 1000)); });
        bubbleSeconds += Seconds([&] {
            benchmark::DoNotOptimize(bubbles.Update(spikes, grid.stimuli, selection, 0.02, data));
        });
    }
    state.counters["spikes"] = static_cast<double>(spikes.size());
    state.counters["ratio_to_psth"] = bubbleSeconds / psthSeconds;
}
BENCHMARK(BM_UpdateBubblesVsPSTH)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One histogram per stimulus (400 stimuli) against the plain PSTH of the same spikes (goal: <= 1.5).
void BM_StimulusPSTHVsPSTH(benchmark::State& state) {
    const vorlix::common::SpikeList& spikes = Store().GetChannelSpikes(0);
    // This matches the e % 400 stimulus indices that Store assigns.
    const int stimuli = kGridSide * kGridSide;
    double psthSeconds = 0;
    double stimulusSeconds = 0;
    for (auto _ : state) {
        // Both sides get the same spikes, epoch length and last argument, so the ratio reflects
        // only the per-stimulus split.
        psthSeconds += Seconds([&] { benchmark::DoNotOptimize(windows::PSTHBins::Count(spikes, kEpochMs, 100)); });
        stimulusSeconds += Seconds(
            [&] { benchmark::DoNotOptimize(windows::StimulusPSTH::Compute(spikes, stimuli, kEpochMs, 100)); });
    }
    state.counters["spikes"] = static_cast<double>(spikes.size());
    state.counters["ratio_to_psth"] = stimulusSeconds / psthSeconds;
}
BENCHMARK(BM_StimulusPSTHVsPSTH)->Unit(benchmark::kMillisecond);

// Vector strength and Rayleigh p of one bubble with 10^5 phases, reported per phase.
void BM_ComputeVectorStrength(benchmark::State& state) {
    // A fixed seed gives the same phases on every run, so timings are comparable.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> phase(-1.0, 1.0);
    windows::TBubblePlotData data;
    data.FrequencyIndex = 0;
    data.Bubbles.resize(1);
    for (int i = 0; i < kSpikes; ++i) data.Bubbles[0].Phases.push_back(phase(random));
    double seconds = 0;
    for (auto _ : state) seconds += Seconds([&] { data.ComputeVectorStrength(); });
    benchmark::DoNotOptimize(data.Bubbles[0].VectorStrength);
    // Total seconds divided by iterations and by 10^5 phases, in nanoseconds. For example, 2 ms
    // per iteration gives 2e-3 / 1e5 * 1e9 = 20 ns per phase.
    state.counters["ns_per_phase"] = seconds / static_cast<double>(state.iterations()) / kSpikes * 1e9;
}
BENCHMARK(BM_ComputeVectorStrength)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
