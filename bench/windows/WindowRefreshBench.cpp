// One refresh of the analysis windows after an epoch with 10^5 spikes on the shown channel, painted as the
// event loop paints 1000 x 600 offscreen windows, against the 250 ms repetition period; the timer's refresh
// of those windows with new spikes arriving between refreshes; and the time the main window's lock is held
// while a cluster window of those spikes is cleared, against one reset of their numbers.
#include <QApplication>
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/SmokeRun.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/WaveformSeries.h"
#include "windows/TformCluster.h"
#include "windows/TformPSTH.h"
#include "windows/TformSignalPSTH.h"
#include "windows/TformSpikes.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace {

namespace windows = vorlix::windows;
using Clock = std::chrono::steady_clock;

constexpr int kSpikes = 100000;
constexpr int kStimuli = 20;
constexpr double kPeriodSeconds = 0.25;

// CPU seconds of the whole process: the GUI thread and the threads Qt's painting hands work to.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// CPU seconds the process spends on action.
template <class F>
double CpuSeconds(F action) {
    const double start = ProcessCpuSeconds();
    action();
    return ProcessCpuSeconds() - start;
}

template <class F>
double Seconds(F action) {
    const auto start = Clock::now();
    action();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A host with 10^5 selected spikes of 120 samples on channel 0 over 20 stimuli.
windows::test::FakeAnalysisHost& Host() {
    static auto* host = [] {
        auto* h = new windows::test::FakeAnalysisHost;
        for (int i = 0; i < kStimuli; ++i) {
            h->stimuli.Stimuli.emplace_back("s", "s.wav", 0, std::vector<double>{}, std::vector<std::string>{});
        }
        windows::test::AddSelectedSpikes(h->spikes, 0, kSpikes, 0, kStimuli);
        return h;
    }();
    return *host;
}

// The analysis windows of a run side by side in the main window, 1000 x 600 each, so that each chart paints
// whole: the spike window, the PSTH, the stimulus PSTH and three cluster windows, the first of them active with
// one rectangle around every point, so the spikes stay selected.
struct Windows {
    QWidget owner;
    windows::test::RecordingPlacement placement;
    std::unique_ptr<windows::TformSpikes> spikes;
    std::unique_ptr<windows::TformPSTH> psth;
    std::unique_ptr<windows::TformSignalPSTH> signal;
    std::vector<std::unique_ptr<windows::TformCluster>> clusters;

    windows::test::FakeAnalysisHost& host;

    explicit Windows(windows::test::FakeAnalysisHost& h) : host(h) {
        owner.resize(3000, 1200);
        owner.show();
        spikes = std::make_unique<windows::TformSpikes>(&owner, host, placement, nullptr);
        psth = std::make_unique<windows::TformPSTH>(&owner, host, placement, nullptr);
        signal = std::make_unique<windows::TformSignalPSTH>(&owner, host, placement, nullptr);
        for (const auto& [x, y] : {std::pair{1, 2}, std::pair{3, 4}, std::pair{0, 5}}) {
            clusters.push_back(std::make_unique<windows::TformCluster>(&owner, host, placement, x, y));
            clusters.back()->Init(2, clusters.size() == 1);
        }
        clusters.front()->Selections()[0].Selections[5] = vorlix::common::TQDClusterSelection{-10.0, 10.0, -10.0, 10.0, true};
        // What the main window does when a cluster window applies its rectangles during its refresh: the
        // cluster windows recolour, the other windows wait for the end of the refresh.
        host.onUpdateClusterColors = [this] {
            for (auto& c : clusters) c->UpdateColors();
        };
        const auto all = All();
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i]->show();
            all[i]->setGeometry(static_cast<int>(i % 3) * 1000, static_cast<int>(i / 3) * 600, 1000, 600);
        }
        spikes->InitAxes();
        psth->Init(2);
        signal->Init();
        QApplication::processEvents();
    }
    ~Windows() {
        host.onUpdateClusterColors = nullptr;
        clusters.clear();
        signal.reset();
        psth.reset();
        spikes.reset();
    }
    std::vector<QWidget*> All() {
        std::vector<QWidget*> all{spikes.get(), psth.get(), signal.get()};
        for (auto& c : clusters) all.push_back(c.get());
        return all;
    }
    std::vector<vorlix::platform::chart::ChartWidget*> Charts() {
        std::vector<vorlix::platform::chart::ChartWidget*> charts{&spikes->Chart(), &psth->Chart(), &signal->Chart()};
        for (auto& c : clusters) charts.push_back(&c->Chart());
        return charts;
    }
};

// The process CPU seconds of every paint of the watched charts, added to the figure each chart was given, the
// longest paint kept in another, and the number of paints.
class PaintMeter : public QObject {
public:
    struct Figures {
        QObject* chart = nullptr;
        double* seconds = nullptr;
        double* longest = nullptr;
    };
    void Watch(QWidget& chart, double& seconds, double& longest) {
        watched_.push_back({&chart, &seconds, &longest});
        chart.installEventFilter(this);
    }
    std::size_t Paints() const { return paints_; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || inside_) return false;
        const auto found = std::find_if(watched_.begin(), watched_.end(), [&](const Figures& w) { return w.chart == object; });
        if (found == watched_.end()) return false;
        inside_ = true;
        const double used = CpuSeconds([&] { object->event(event); });
        inside_ = false;
        *found->seconds += used;
        *found->longest = std::max(*found->longest, used);
        ++paints_;
        return true;
    }

private:
    std::vector<Figures> watched_;
    bool inside_ = false;
    std::size_t paints_ = 0;
};

// The timer's refresh after an epoch as the main window gives it: the cluster windows show the channel first
// (their rectangles number the new spikes and recolour them), then the spike window, the PSTH and the stimulus
// PSTH; then the event loop paints what the windows asked to be painted.
void TimerRefresh(Windows& w) {
    for (auto& c : w.clusters) c->ShowChannel(0);
    w.spikes->ShowChannel(0);
    w.psth->ShowChannel(0, false);
    w.signal->ShowChannel(0);
    QApplication::processEvents();
}

// Per window, the process CPU seconds of its paints: spike window, PSTH, stimulus PSTH, cluster windows.
struct PaintTimes {
    std::array<double, 4> seconds{};
    std::array<double, 4> longest{};
    PaintMeter meter;
    explicit PaintTimes(Windows& w) {
        const auto charts = w.Charts();
        for (std::size_t i = 0; i < charts.size(); ++i) {
            const std::size_t k = std::min<std::size_t>(i, 3);
            meter.Watch(*charts[i], seconds[k], longest[k]);
        }
    }
    void Report(benchmark::State& state, double n, const char* suffix) const {
        const char* names[] = {"paint_spikes", "paint_psth", "paint_stimulus_psth", "paint_clusters"};
        for (std::size_t i = 0; i < seconds.size(); ++i) {
            state.counters[std::string(names[i]) + suffix] = seconds[i] / n * 1000.0;
            state.counters["longest_" + std::string(names[i]) + suffix] = longest[i] * 1000.0;
        }
        state.counters["paints_per_refresh"] = static_cast<double>(meter.Paints()) / n;
    }
};

// One refresh as the epoch timer gives it after an epoch that brought no new spikes: every window shows the
// channel of 10^5 spikes again and the event loop paints what changed.
void BM_RefreshAfterEpoch(benchmark::State& state) {
    windows::test::FakeAnalysisHost& host = Host();
    Windows w(host);
    TimerRefresh(w);
    PaintTimes paint(w);
    // Seconds per step: cluster windows, spike window, PSTH, stimulus PSTH, painting.
    std::array<double, 5> parts{};
    double cpu = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        parts[0] += Seconds([&] {
            for (auto& c : w.clusters) c->ShowChannel(0);
        });
        parts[1] += Seconds([&] { w.spikes->ShowChannel(0); });
        parts[2] += Seconds([&] { w.psth->ShowChannel(0, false); });
        parts[3] += Seconds([&] { w.signal->ShowChannel(0); });
        parts[4] += Seconds([] { QApplication::processEvents(); });
        const double used = ProcessCpuSeconds() - cpuStart;
        cpu += used;
        worstCpu = std::max(worstCpu, used);
    }
    const double n = static_cast<double>(state.iterations());
    double total = 0;
    for (const double p : parts) total += p;
    state.counters["waveforms"] = w.spikes->ShownWaveforms();
    state.counters["share_of_period"] = total / n / kPeriodSeconds;
    state.counters["share_of_period_cpu"] = cpu / n / kPeriodSeconds;
    state.counters["worst_share_of_period_cpu"] = worstCpu / kPeriodSeconds;
    const char* names[] = {"clusters_ms", "spikes_ms", "psth_ms", "stimulus_psth_ms", "paint_ms"};
    for (std::size_t i = 0; i < parts.size(); ++i) state.counters[names[i]] = parts[i] / n * 1000.0;
    paint.Report(state, n, "_cpu_ms");
}
BENCHMARK(BM_RefreshAfterEpoch)->Unit(benchmark::kMillisecond);

// The timer's refresh of the analysis windows while a measurement runs: before every refresh kNewPerPeriod
// new spikes of varied height arrive on top of kBaseSpikes, the spike window already full (its MaxNumSpikes is
// the argument, so it shows one fewer). Every figure is the process's CPU time (the GUI thread and the threads
// Qt's painting hands work to), so that other load does not count.
constexpr int kBaseSpikes = 20000;
constexpr int kNewPerPeriod = 20;

void AddVariedSpikes(vorlix::common::TQDSpikes& spikes, int n, int& epoch) {
    for (; n > 0; ++epoch) {
        std::vector<int> positions;
        std::vector<double> heights;
        for (int k = 0; k < 100 && n > 0; ++k, --n) {
            positions.push_back(100 + 160 * k + (epoch * 7) % 50);
            heights.push_back(0.6 + 0.004 * ((epoch * 37 + k * 11) % 100));
        }
        windows::test::AddSpikes(spikes, 0, positions, epoch % kStimuli, epoch, heights);
    }
}

// A measurement's host over kStimuli stimuli whose spike window shows up to shown - 1 waveforms, with
// kBaseSpikes spikes so far.
struct TimerHost {
    windows::test::FakeAnalysisHost host;
    int epoch = 0;
    explicit TimerHost(int shown) {
        host.GetIni().WriteInteger("Settings", "MaxNumSpikes", shown);
        for (int i = 0; i < kStimuli; ++i) {
            host.stimuli.Stimuli.emplace_back("s", "s.wav", 0, std::vector<double>{}, std::vector<std::string>{});
        }
        AddVariedSpikes(host.spikes, kBaseSpikes, epoch);
    }
};

void BM_TimerRefreshWithNewSpikes(benchmark::State& state) {
    TimerHost run(static_cast<int>(state.range(0)));
    windows::test::FakeAnalysisHost& host = run.host;
    int& epoch = run.epoch;
    Windows w(host);
    TimerRefresh(w);
    PaintTimes paint(w);
    double cpu = 0;
    double worstCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AddVariedSpikes(host.spikes, kNewPerPeriod, epoch);
        state.ResumeTiming();
        const double used = CpuSeconds([&] { TimerRefresh(w); });
        cpu += used;
        worstCpu = std::max(worstCpu, used);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["waveforms"] = w.spikes->ShownWaveforms();
    state.counters["share_of_period_cpu"] = cpu / n / kPeriodSeconds;
    state.counters["worst_share_of_period_cpu"] = worstCpu / kPeriodSeconds;
    paint.Report(state, n, "_cpu_ms");
    const auto& model = w.spikes->Chart().model();
    for (std::size_t i = 0; i < model.seriesCount(); ++i) {
        if (const auto* stack = dynamic_cast<const vorlix::platform::chart::WaveformSeries*>(&model.series(i))) {
            state.counters["spike_full_redraws"] = static_cast<double>(stack->fullRedraws());
        }
    }
    std::size_t clusterRedraws = 0;
    for (auto& c : w.clusters) clusterRedraws += c->Points().fullRedraws();
    state.counters["cluster_full_redraws"] = static_cast<double>(clusterRedraws);
}
BENCHMARK(BM_TimerRefreshWithNewSpikes)
    ->Arg(201)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(vorlix::bench::Repeat(100));

// The spike window's paint with 19,000 waveforms shown against its paint with 200, in the timer's refresh of
// two measurements side by side, the same new spikes arriving in both before every refresh.
void BM_SpikePaintManyVsFew(benchmark::State& state) {
    TimerHost few(201);
    TimerHost many(19001);
    Windows fewWindows(few.host);
    Windows manyWindows(many.host);
    // The first refresh draws everything in both.
    TimerRefresh(fewWindows);
    TimerRefresh(manyWindows);
    PaintTimes fewPaint(fewWindows);
    PaintTimes manyPaint(manyWindows);
    double worstMany = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AddVariedSpikes(few.host.spikes, kNewPerPeriod, few.epoch);
        AddVariedSpikes(many.host.spikes, kNewPerPeriod, many.epoch);
        state.ResumeTiming();
        TimerRefresh(fewWindows);
        const double before = manyPaint.seconds[0];
        TimerRefresh(manyWindows);
        worstMany = std::max(worstMany, manyPaint.seconds[0] - before);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["few_waveforms"] = fewWindows.spikes->ShownWaveforms();
    state.counters["many_waveforms"] = manyWindows.spikes->ShownWaveforms();
    state.counters["paint_few_cpu_ms"] = fewPaint.seconds[0] / n * 1000.0;
    state.counters["paint_many_cpu_ms"] = manyPaint.seconds[0] / n * 1000.0;
    state.counters["worst_paint_many_cpu_ms"] = worstMany * 1000.0;
    state.counters["many_to_few"] = manyPaint.seconds[0] / fewPaint.seconds[0];
}
BENCHMARK(BM_SpikePaintManyVsFew)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(400));

// The longest stretch in which another thread finds the main lock taken while the window is cleared,
// against the same observation around one ResetClusters of the channel under the lock.
double LongestHold(std::recursive_mutex& lock, const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::atomic<bool> watching{false};
    double longest = 0;
    std::thread observer([&] {
        std::optional<Clock::time_point> since;
        watching.store(true);
        while (!done.load(std::memory_order_acquire)) {
            if (lock.try_lock()) {
                lock.unlock();
                if (since) {
                    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - *since).count());
                    since.reset();
                }
            } else if (!since) {
                since = Clock::now();
            }
        }
        if (since) longest = std::max(longest, std::chrono::duration<double>(Clock::now() - *since).count());
    });
    while (!watching.load()) std::this_thread::yield();
    work();
    done.store(true, std::memory_order_release);
    observer.join();
    return longest;
}

void BM_ClearLockHoldVsResetClusters(benchmark::State& state) {
    windows::test::FakeAnalysisHost& host = Host();
    Windows w(host);
    windows::TformCluster& cluster = *w.clusters.front();
    cluster.ShowChannel(0);
    double clear = 0;
    double reset = 0;
    for (auto _ : state) {
        clear += LongestHold(host.lock, [&] { cluster.ClearSelections(false); });
        reset += LongestHold(host.lock, [&] {
            const std::lock_guard<std::recursive_mutex> guard(host.lock);
            host.spikes.ResetClusters(0);
        });
    }
    state.counters["ratio_to_reset"] = clear / reset;
}
BENCHMARK(BM_ClearLockHoldVsResetClusters)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(20));

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
