// A real-time run of the Simulation through the main window: 2,000 presentations at 100 ms with 16
// electrodes. Reports the cut-to-Done latency of the epochs (median, p99) against the repetition period,
// the longest queue of finished epochs, the GUI thread's longest stall against the ten-period lead of the
// stimulus queue, and the engine's xruns. VORLIX_BENCH_PRESENTATIONS sets a shorter run.
#include <dlfcn.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/TformQuandor.h"
#include "bench/app/SimulationRunSetup.h"
#include "bench/common/SmokeRun.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/ScriptedPrompter.h"

namespace {

namespace app = vorlix::app;
namespace engine = vorlix::engine;
namespace platform = vorlix::platform;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kElectrodes = 16;
constexpr double kPeriodMs = 100.0;
constexpr double kLeadPeriods = 10.0;

// Takes the values by copy, so sorting leaves the caller's vector as it was. The index rounds
// q·(n−1) down: for 2,000 latencies, q = 0.99 gives 1979.01, so element 1979. For four values, q =
// 0.5 gives 1.5, so element 1, the lower of the two middle ones. An empty vector gives 0.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void BM_RealtimeRun(benchmark::State& state) {
    if (std::getenv("VORLIX_PROGRAM_DIR") == nullptr) ::setenv("VORLIX_PROGRAM_DIR", VORLIX_BUILD_PROGRAM_DIR, 1);
    const int presentations = vorlix::bench::RunPresentations(vorlix::bench::Repeat(2000));
    // No engine lines are passed, so no [Engine] section is written and the run keeps the engine's
    // own clock rather than the long run's lockstep one.
    const vorlix::bench::SimulationRunSetup run(kRate, kElectrodes, presentations, "");
    vorlix::common::SetSettingsProfileName("default");
    auto prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};

    for (auto _ : state) {
        const std::unique_ptr<app::TformQuandor> window = run.OpenMeasurement();
        app::TformQuandor& w = *window;
        if (w.GetState() != 1) {
            state.SkipWithError("the template did not load");
            break;
        }
        engine::TQDEpoches& store = w.GetEpoches();

        // Cut times from a watcher of the epoch counter; the longest queue behind the GUI thread.
        std::vector<Clock::time_point> cut(static_cast<std::size_t>(presentations) + 1);
        // Both vectors hold one slot more than the presentations. A default time point marks an
        // epoch whose cut or drain was never seen, and the loop below skips such epochs.
        std::vector<Clock::time_point> done(cut.size());
        std::atomic<int> drained{0};
        std::atomic<int> longestQueue{0};
        std::atomic<bool> watching{true};
        // Polls the store's counter every 100 µs and stamps each newly counted epoch with the poll
        // time, so a cut time can lag the real cut by up to one poll. The counter is clamped to
        // the vector's size so a stray count cannot write past it. The queue is the number of
        // epochs counted but not yet drained.
        std::thread watcher([&] {
            int seen = 0;
            while (watching.load()) {
                const int counter = std::min(store.EpochCounter.load(), static_cast<int>(cut.size()));
                const auto now = Clock::now();
                for (; seen < counter; ++seen) cut[static_cast<std::size_t>(seen)] = now;
                longestQueue = std::max(longestQueue.load(), counter - drained.load());
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        // Runs on the GUI thread. An index outside the vector is still counted in drained, but
        // gets no time stamp.
        w.EpocheDrained = [&](int index) {
            if (index >= 0 && index < static_cast<int>(done.size())) done[static_cast<std::size_t>(index)] = Clock::now();
            ++drained;
        };
        // Stays −1 when RunWaitEnded never fires, so a missing end of the run shows in the
        // counter.
        int xruns = -1;
        // The GUI thread's longest gap between two ticks of a 1 ms timer while the engine runs (from the
        // first drained epoch on; the set-up before it blocks by design).
        double longestStallMs = 0.0;
        Clock::time_point lastTick = Clock::now();
        bool running = true;
        // Clearing running stops the stall measure once the run has ended. The xruns are read
        // here, at that same point.
        w.RunWaitEnded = [&] {
            running = false;
            xruns = w.GetEngine().GetXRuns();
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        // lastTick moves on every tick, so the first gap counted after the first drain is measured
        // from the tick just before it.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            if (drained.load() > 0 && running) {
                longestStallMs = std::max(longestStallMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
            }
            lastTick = now;
        });
        ticker.start();
        w.btnRunClick();
        ticker.stop();
        // The watcher is joined before cut is read, because until then it still writes to it.
        watching = false;
        watcher.join();

        std::vector<double> latencies;
        for (int k = 0; k < store.EpochCounter.load() && k < presentations; ++k) {
            const auto& c = cut[static_cast<std::size_t>(k)];
            const auto& d = done[static_cast<std::size_t>(k)];
            if (c != Clock::time_point{} && d != Clock::time_point{}) {
                // A drain can come before the watcher's poll stamps the cut, which would make the
                // difference negative, so it is clamped to zero.
                latencies.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(d - c).count()));
            }
        }
        state.counters["presentations"] = presentations;
        state.counters["epochs_done"] = drained.load();
        state.counters["latency_median_ms"] = Quantile(latencies, 0.5);
        state.counters["latency_p99_ms"] = Quantile(latencies, 0.99);
        // For example, a p99 of 30 ms against the 100 ms period gives 0.3.
        state.counters["latency_p99_to_period"] = Quantile(latencies, 0.99) / kPeriodMs;
        state.counters["longest_queue"] = longestQueue.load();
        state.counters["longest_stall_ms"] = longestStallMs;
        // Compared with the 1,000 ms lead: a 50 ms stall gives 0.05.
        state.counters["stall_to_lead"] = longestStallMs / (kLeadPeriods * kPeriodMs);
        state.counters["xruns"] = xruns;
        // The counters are set first, so a failed run still reports them.
        if (w.GetState() != 8 || drained.load() != presentations) state.SkipWithError("the run did not record every epoch");
        if (!prompter->Failures().empty()) state.SkipWithError(prompter->Failures().front().c_str());
        // The hooks capture this iteration's locals by reference, so they are cleared before those
        // locals go away.
        w.EpocheDrained = nullptr;
        w.RunWaitEnded = nullptr;
    }
}
BENCHMARK(BM_RealtimeRun)->Unit(benchmark::kSecond)->Iterations(vorlix::bench::Repeat(1))->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vorlix::bench::RunBenchmarksInApplication(argc, argv); }
