// The display part of one epoch-timer tick: an epoch of 16 channels x 0.35 s at 48 kHz handed to 16 strips
// in average mode and painted, as a share of the repetition period.
#include <QApplication>
#include <QImage>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "platform/chart/ChartWidget.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/tests/FakeEpocheHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace {

namespace windows = vorlix::windows;

constexpr int kChannels = 16;
constexpr double kRate = 48000.0;
constexpr double kEpochSeconds = 0.35;
// The shortest repetition period an epoch of this length allows.
constexpr double kRepetitionPeriodMs = kEpochSeconds * 1000.0;

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_epoch_window";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// state.range(0): 1 also paints every strip, 0 only hands the epoch over.
void BM_EpochTickDisplay(benchmark::State& state) {
    const bool paint = state.range(0) != 0;
    App();
    const int samples = static_cast<int>(kEpochSeconds * kRate);
    windows::test::FakeEpocheHost host;
    host.started = true;
    host.spikes.SetChannelCount(kChannels);
    host.spikes.SetSampleRate(kRate, 1);
    host.epoches.SetSize(kChannels, samples);
    host.epoches.EpocheLength = kEpochSeconds;
    windows::test::RecordingPlacement placement;
    windows::TformEpocheWindow window(nullptr, placement, host, nullptr);
    window.CreateStrips(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        window.Strip(i).tbtnAverage->setChecked(true);
        window.Strip(i).Chart().resize(800, 200);
    }
    vorlix::engine::TQDEpoche epoch(kChannels, samples, 0, 0, std::vector<double>(kChannels, 0.3), "");
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0.0, 0.1);
    for (auto& channel : epoch.Data) {
        for (double& x : channel) x = noise(random);
    }
    double totalMs = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        window.ShowEpoche(epoch);
        if (paint) {
            for (int i = 0; i < kChannels; ++i) benchmark::DoNotOptimize(window.Strip(i).Chart().render());
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    }
    const double ms = state.iterations() > 0 ? totalMs / static_cast<double>(state.iterations()) : 0.0;
    state.counters["tick_ms"] = ms;
    state.counters["pct_of_period"] = 100.0 * ms / kRepetitionPeriodMs;
}

}  // namespace

BENCHMARK(BM_EpochTickDisplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
