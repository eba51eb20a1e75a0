// One tick of the epoch timer as a share of the repetition period: an epoch of 16 electrodes x 0.35 s at
// 48 kHz drained through the run's drain (Epoche entry marked done in a 2,000-presentation document,
// spikes detected, epoch shown on 16 strips and painted).
#include <QApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/core/EpochDrain.h"
#include "bench/common/SmokeRun.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/ResultEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/tests/FakeEpocheHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace {

namespace app = vorlix::app;
namespace common = vorlix::common;
namespace engine = vorlix::engine;
namespace windows = vorlix::windows;

constexpr int kChannels = 16;
constexpr double kRate = 48000.0;
constexpr double kEpochSeconds = 0.35;
// 0.35 s × 48000 Hz = 16800 samples per channel.
constexpr int kSamples = static_cast<int>(kEpochSeconds * kRate);
// The shortest repetition period an epoch of this length allows.
constexpr double kRepetitionPeriodMs = kEpochSeconds * 1000.0;
// The number of Epoche entries in the document; epoch indices wrap at this count, so each tick
// marks an existing entry.
constexpr int kPresentations = 2000;

// Creates the QApplication once, on the first call. argc and argv are static because QApplication
// keeps a reference to them for its lifetime.
QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_epoch_tick";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The calling thread's CPU time in milliseconds; for example 2 s plus 500000000 ns gives 2500 ms.
double ThreadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A result document of 2,000 presentations with 16 electrodes.
std::string Template() {
    std::string channels;
    for (int c = 1; c <= kChannels; ++c) channels += (c > 1 ? " " : "") + std::to_string(c);
    std::string stimuli;
    // Twelve stimuli S0 to S11, matching the i % 12 sequence below.
    for (int s = 0; s < 12; ++s) stimuli += "<Stimulus><Name>S" + std::to_string(s) + "</Name></Stimulus>";
    return "<Vorlix><Settings><SampleRate>48000</SampleRate><EpocheLength>0.35</EpocheLength>"
           "<PreStimulus>0.05</PreStimulus><RepetitionPeriod>0.35</RepetitionPeriod><SpikeLength>2.5</SpikeLength>"
           "<PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold><OutputChannels>[1 2]</OutputChannels>"
           "<InputChannels>[" + channels + "]</InputChannels></Settings><Parameters/><Stimuli/><AllStimuli>" +
           stimuli + "</AllStimuli><Result><Epoches/></Result></Vorlix>";
}

// The queue holds the one epoch made for the tick.
class OneEpochQueue : public app::IFinishedEpochQueue {
public:
    // Hands the epoch over and leaves the member null, so HasFinished turns false and a single
    // drain pass handles exactly one epoch.
    std::unique_ptr<engine::TQDEpoche> PopEpoche(bool& isEmpty) override {
        isEmpty = true;
        return std::move(epoch);
    }
    bool HasFinished() const override { return epoch != nullptr; }

    std::unique_ptr<engine::TQDEpoche> epoch;
};

// The run's work for each drained epoch, on the real document, spike store and epoch window.
class TickHost : public app::IEpochDrainHost {
public:
    TickHost(common::MeasurementDocument& doc, windows::test::FakeEpocheHost& stores, windows::TformEpocheWindow& window)
        : doc_(doc), stores_(stores), window_(window) {}
    // Collects each channel's threshold (0.3 here) and marks the epoch's entry done in the
    // 2,000-entry document.
    void MarkDone(const engine::TQDEpoche& epoch) override {
        std::vector<double> thresholds;
        for (int c = 0; c < stores_.epoches.GetChannelCount(); ++c) thresholds.push_back(stores_.epoches.GetThreshold(c));
        common::SetXMLEpocheDone(doc_, epoch.EpocheIndex, true, thresholds);
    }
    void DetectSpikes(const engine::TQDEpoche& epoch) override { stores_.spikes.DetectSpikes(epoch); }
    void ShowEpoche(std::unique_ptr<engine::TQDEpoche> epoch) override {
        window_.ShowEpoche(*epoch);
        // Rendering every strip's chart puts the painting into the timed work; DoNotOptimize keeps
        // the result from being discarded.
        for (int i = 0; i < kChannels; ++i) benchmark::DoNotOptimize(window_.Strip(i).Chart().render());
    }
    // No event processing, no stop, and no drained callback, so the timed tick holds only the
    // drain's own work.
    void ProcessMessages() override {}
    bool StopRequested() const override { return false; }
    void EpocheDrained(int) override {}

private:
    common::MeasurementDocument& doc_;
    windows::test::FakeEpocheHost& stores_;
    windows::TformEpocheWindow& window_;
};

// Noise with a spike of the Simulation's shape every 20 ms on every channel.
std::unique_ptr<engine::TQDEpoche> MakeEpoch(int index, std::mt19937& random) {
    // index % 12 matches the stimulus sequence given to AddXMLEpoches below.
    auto epoch = std::make_unique<engine::TQDEpoche>(kChannels, kSamples, index % 12, index / 1000,
                                                     std::vector<double>(kChannels, 0.3), "");
    epoch->EpocheIndex = index;
    std::normal_distribution<double> noise(0.0, 0.02);
    for (auto& channel : epoch->Data) {
        for (double& x : channel) x = noise(random);
        // A spike starts every 960 samples (20 ms at 48 kHz) from sample 500, while one still fits
        // before the end. 500 + 960 k + 50 < 16800 allows k = 0 … 16, which gives 17 spikes per
        // channel.
        for (int at = 500; at + 50 < kSamples; at += 960) {
            // The spike is 43 samples long: a 14-sample positive lobe peaking near 0.8, above the
            // 0.3 threshold, followed by a negative lobe down to about -0.4.
            for (int j = 0; j < 43; ++j) {
                channel[static_cast<std::size_t>(at + j)] +=
                    j < 14 ? 0.8 * std::sin(3.14159265 * j / 14.4) : -0.4 * std::sin(3.14159265 * (j - 14.4) / 28.8);
            }
        }
    }
    return epoch;
}

void BM_EpochTimerTick(benchmark::State& state) {
    App();
    windows::test::FakeEpocheHost stores;
    stores.started = true;
    stores.spikes.SetChannelCount(kChannels);
    stores.spikes.SetSampleRate(kRate, 1);
    // 0.5 ms, 1 ms and 2.5 ms, the PreThreshold, PostThreshold and SpikeLength of the template.
    stores.spikes.SetSpikeWindow(0.5e-3, 1e-3, 2.5e-3);
    stores.epoches.SetSize(kChannels, kSamples);
    stores.epoches.EpocheLength = kEpochSeconds;
    for (int c = 0; c < kChannels; ++c) stores.epoches.SetThreshold(c, 0.3);
    windows::test::RecordingPlacement placement;
    windows::TformEpocheWindow window(nullptr, placement, stores, nullptr);
    window.CreateStrips(kChannels);
    // A fixed chart size, so every render paints the same area.
    for (int i = 0; i < kChannels; ++i) window.Strip(i).Chart().resize(800, 200);

    common::MeasurementDocument doc;
    doc.LoadFromString(Template());
    std::vector<int> sequence(kPresentations);
    for (std::size_t i = 0; i < sequence.size(); ++i) sequence[i] = static_cast<int>(i % 12);
    std::vector<int> repetitions;
    common::AddXMLEpoches(doc, sequence, nullptr, repetitions);

    OneEpochQueue queue;
    TickHost host(doc, stores, window);
    app::EpochDrain drain(queue, host);
    // A fixed seed makes the noise, and so the spike detection work, the same on every run.
    std::mt19937 random(7);
    // The first tick lays out and paints the strips for the first time; it is not one of a run's ticks.
    queue.epoch = MakeEpoch(0, random);
    drain.ProcessFinishedEpoches();
    double totalMs = 0.0;
    double cpuMs = 0.0;
    int index = 1;
    for (auto _ : state) {
        // The epoch is built before the clock starts, so its generation is not timed.
        queue.epoch = MakeEpoch(index, random);
        index = (index + 1) % kPresentations;
        const double cpuBegin = ThreadCpuMs();
        const auto begin = std::chrono::steady_clock::now();
        drain.ProcessFinishedEpoches();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        cpuMs += ThreadCpuMs() - cpuBegin;
        // About 17 spikes per tick on channel 0 fill 100000 after roughly 5900 ticks; clearing
        // then keeps the store from growing without bound.
        if (stores.spikes.GetSpikeCount(0) > 100000) stores.spikes.Clear();
    }
    const double ms = state.iterations() > 0 ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    const double cpu = state.iterations() > 0 ? cpuMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["tick_ms"] = ms;
    // For example, a 3.5 ms tick is 1% of the 350 ms period.
    state.counters["pct_of_period"] = 100.0 * ms / kRepetitionPeriodMs;
    // The GUI thread's own time, which a loaded machine does not stretch.
    state.counters["tick_cpu_ms"] = cpu;
    state.counters["cpu_pct_of_period"] = 100.0 * cpu / kRepetitionPeriodMs;
}
// Exactly Repeat(40) iterations, timed on the wall clock.
BENCHMARK(BM_EpochTimerTick)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(40))->UseRealTime();

}  // namespace

// Unlike the capacity bench, this uses the plain benchmark main; the QApplication comes from
// App().
BENCHMARK_MAIN();
