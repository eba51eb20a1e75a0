// Electrode capacity of a measurement run at 96 kHz with 256-frame blocks: runs of the Simulation through the
// main window (engine, epoch store writing its file, spike detection on every drained epoch) with more and
// more electrodes, searched by doubling, then bisecting. Reports the largest electrode count that (a) keeps
// up with real time on the fast clock (twice real time asked; the run's pace measured between the first and
// the last drained epoch) and (b) runs VORLIX_BENCH_SECONDS (60) seconds on the real-time clock with late
// blocks counted as xruns, without a single one. The smoke run takes one tiny step of each.
// VORLIX_BENCH_ELECTRODES=n runs that count only, once on each clock (for profiles). The machine's own share
// of (b) is reported beside it: the stalls of a thread that only sleeps to the same deadlines for as long.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "app/TformQuandor.h"
#include "bench/app/SimulationRunSetup.h"
#include "bench/common/SmokeRun.h"
#include "engine/QDRNV.h"
#include "platform/core/ScriptedPrompter.h"

namespace {

namespace app = vorlix::app;
namespace platform = vorlix::platform;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 96000;
constexpr int kBlockFrames = 256;
constexpr double kPeriodSeconds = 0.1;
constexpr double kFastSpeed = 2.0;
constexpr double kFastSeconds = 10.0;
constexpr int kMaxElectrodes = 1024;

struct RunResult {
    bool complete = false;
    int xruns = 0;
    double pace = 0.0;  // simulated seconds per wall second between the first and the last drained epoch
};

double Seconds(const char* variable, double fallback) {
    const char* text = std::getenv(variable);
    return text != nullptr && std::atof(text) > 0 ? std::atof(text) : fallback;
}

int PresentationsFor(double seconds) {
    const int count = static_cast<int>(seconds / kPeriodSeconds);
    return std::max(vorlix::bench::kRunStimuli, count / vorlix::bench::kRunStimuli * vorlix::bench::kRunStimuli);
}

// One measurement run with the electrodes and the Simulation's [Engine] lines.
RunResult Run(int electrodes, const std::string& engineLines, int presentations) {
    const vorlix::bench::SimulationRunSetup run(kRate, electrodes, presentations,
                                                "BufferSize=" + std::to_string(kBlockFrames) + "\n" + engineLines);
    auto prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};

    RunResult result;
    const std::unique_ptr<app::TformQuandor> window = run.OpenMeasurement();
    app::TformQuandor& w = *window;
    if (w.GetState() != 1) return result;
    int drained = 0;
    Clock::time_point first;
    Clock::time_point last;
    w.EpocheDrained = [&](int) {
        last = Clock::now();
        if (drained++ == 0) first = last;
    };
    w.RunWaitEnded = [&] { result.xruns = w.GetEngine().GetXRuns(); };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    w.RunWaitEnded = nullptr;
    result.complete = w.GetState() == 8 && drained == presentations && prompter->Failures().empty();
    const double wall = std::chrono::duration<double>(last - first).count();
    result.pace = drained > 1 && wall > 0 ? (drained - 1) * kPeriodSeconds / wall : 0.0;
    return result;
}

// Stalls of a thread that does nothing but sleep to the deadlines of 256-frame blocks for `seconds`, counted as
// the Simulation counts late blocks: a wake-up more than two blocks late, once until it is on time again.
int ReferenceStalls(double seconds) {
    const std::chrono::duration<double> period(static_cast<double>(kBlockFrames) / kRate);
    int stalls = 0;
    std::thread sleeper([&] {
        const auto t0 = Clock::now();
        const auto blocks = static_cast<long>(seconds / period.count());
        bool behind = false;
        for (long k = 1; k <= blocks; ++k) {
            const auto due = t0 + std::chrono::duration_cast<Clock::duration>(static_cast<double>(k) * period);
            if (Clock::now() < due) {
                behind = false;
                std::this_thread::sleep_until(due);
            }
            if (Clock::now() - due > 2 * period && !behind) {
                behind = true;
                ++stalls;
            }
        }
    });
    sleeper.join();
    return stalls;
}

// The largest count from start on (at most limit) that passes: doubling while it passes (halving while it
// fails), then bisecting to an eighth of the count. 0 when not even one electrode passes.
int Largest(int start, int limit, const std::function<bool(int)>& passes) {
    if (const char* only = std::getenv("VORLIX_BENCH_ELECTRODES"); only != nullptr && std::atoi(only) > 0) {
        return passes(std::atoi(only)) ? std::atoi(only) : 0;
    }
    if (vorlix::bench::SmokeRun()) return passes(start) ? start : 0;
    int good = 0;
    int bad = limit + 1;
    for (int n = std::min(start, limit); n >= 1 && n <= limit;) {
        if (passes(n)) {
            good = n;
            if (n == limit) break;
            n = std::min(2 * n, limit);
        } else {
            bad = n;
            if (good > 0) break;
            n /= 2;
        }
    }
    while (good > 0 && bad - good > std::max(1, good / 8)) {
        const int n = (good + bad) / 2;
        (passes(n) ? good : bad) = n;
    }
    return good;
}

void BM_ElectrodeCapacity(benchmark::State& state) {
    if (std::getenv("VORLIX_PROGRAM_DIR") == nullptr) ::setenv("VORLIX_PROGRAM_DIR", VORLIX_BUILD_PROGRAM_DIR, 1);
    vorlix::common::SetSettingsProfileName("default");
    const int start = vorlix::bench::SmokeRun() ? 2 : 16;
    const double realtimeSeconds = Seconds("VORLIX_BENCH_SECONDS", vorlix::bench::SmokeRun() ? 0.8 : 60.0);
    const double fastSeconds = vorlix::bench::SmokeRun() ? 0.8 : kFastSeconds;
    for (auto _ : state) {
        std::map<int, double> paces;
        const int fast = Largest(start, kMaxElectrodes, [&](int n) {
            const RunResult r = Run(n, "Clock=fast\nSpeed=" + std::to_string(kFastSpeed) + "\n",
                                    PresentationsFor(fastSeconds * kFastSpeed));
            std::fprintf(stderr, "fast clock, %d electrodes: %s, %.2f x real time\n", n,
                         r.complete ? "complete" : "incomplete", r.pace);
            paces[n] = r.pace;
            return r.complete && r.pace >= 1.0;
        });
        // The real-time clock cannot hold more than the fast clock keeps up with: the search starts at 64.
        const int realtime = Largest(std::min(start * 4, std::max(fast, 1)), std::max(fast, 1), [&](int n) {
            const RunResult r = Run(n, "Clock=realtime\nCountLateBlocks=1\n", PresentationsFor(realtimeSeconds));
            std::fprintf(stderr, "real-time clock, %d electrodes: %s, %d late blocks\n", n,
                         r.complete ? "complete" : "incomplete", r.xruns);
            return r.complete && r.xruns == 0;
        });
        state.counters["electrodes_fast"] = fast;
        state.counters["pace_at_fast_capacity"] = paces[fast];
        state.counters["electrodes_realtime"] = realtime;
        state.counters["realtime_seconds"] = PresentationsFor(realtimeSeconds) * kPeriodSeconds;
        const int stalls = ReferenceStalls(PresentationsFor(realtimeSeconds) * kPeriodSeconds);
        std::fprintf(stderr, "a thread that only sleeps to the same deadlines: %d stalls\n", stalls);
        state.counters["reference_stalls"] = stalls;
        if (fast == 0) state.SkipWithError("no run on the fast clock kept up with real time");
    }
}
BENCHMARK(BM_ElectrodeCapacity)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vorlix::bench::RunBenchmarksInApplication(argc, argv); }
