// Time per epoch over a long run: 20,000 presentations of 16 electrodes at 48 kHz through the program as it is
// composed (engine, epoch store writing its file, drain, spike detection, the document, the epoch window and
// the analysis windows, with a cluster window and a parameter window opened as for a tuning run and a cluster
// rectangle on every electrode), with the Simulation's fast clock in lockstep with the program, so that
// the run goes as fast as the program takes its epochs and never runs dry. Reports the wall time and the GUI
// thread's CPU time of the first and of the last 1,000 drained epochs and their ratios (goal <= 1.2).
// VORLIX_BENCH_PRESENTATIONS sets another length (the windows are a twentieth of it); the smoke run takes 40.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/AnalysisWindows.h"
#include "app/ApplicationObjects.h"
#include "app/TformQuandor.h"
#include "bench/app/SimulationRunSetup.h"
#include "bench/common/SmokeRun.h"
#include "common/model/Selections.h"
#include "platform/core/ScriptedPrompter.h"
#include "windows/TformCluster.h"

namespace {

namespace app = vorlix::app;
namespace platform = vorlix::platform;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kElectrodes = 16;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// CPU seconds of the calling thread (CLOCK_THREAD_CPUTIME_ID) or of the whole process.
double CpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

void BM_LongRunEpochTime(benchmark::State& state) {
    if (std::getenv("VORLIX_PROGRAM_DIR") == nullptr) ::setenv("VORLIX_PROGRAM_DIR", VORLIX_BUILD_PROGRAM_DIR, 1);
    const int presentations = vorlix::bench::RunPresentations(vorlix::bench::SmokeRun() ? 40 : 20000);
    // The first and the last window never share an epoch.
    const int window = std::max(1, presentations / 20);
    const vorlix::bench::SimulationRunSetup run(kRate, kElectrodes, presentations, "BufferSize=2048\nClock=lockstep\nSpeed=100000\n");
    vorlix::common::SetSettingsProfileName("default");
    auto prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};

    for (auto _ : state) {
        const std::unique_ptr<app::ApplicationObjects> objects = run.OpenComposedMeasurement();
        app::TformQuandor* w = &objects->formQuandor();
        if (w->GetState() != 1) {
            state.SkipWithError("the template did not load");
            break;
        }
        const vorlix::common::QDStimParameters& parameters = w->GetStimuli().Parameters;
        w->CreateClusterWindow(0, 1, kElectrodes);
        w->CreateParamWindow(parameters.IndexOf("Frequency"), parameters.IndexOf("Level_1"));
        if (w->ClusterWindowList().empty() || w->ParamWindowList().empty()) {
            state.SkipWithError("the cluster or the parameter window did not open");
            break;
        }
        // A rectangle on every electrode, as a lab sorts each electrode's spikes: the spikes of the channels
        // not shown are numbered as they come in, those of the shown one as well.
        const vorlix::common::QDSpikeParameters& spikeParameters = w->GetSpikes().Parameters;
        std::vector<vorlix::common::ClusterChannelSelection> rectangles(kElectrodes);
        for (vorlix::common::ClusterChannelSelection& channel : rectangles) {
            channel.Active = true;
            channel.Selections.back() = {spikeParameters.Min[0], (spikeParameters.Min[0] + spikeParameters.Max[0]) / 2,
                                         spikeParameters.Min[1], spikeParameters.Max[1], true};
        }
        app::AnalysisWindows::Cluster(w->ClusterWindowList().front())->SetSelections(rectangles);
        // done[k], cpu[k]: when the k-th epoch was drained, and the GUI thread's CPU time then (the drain
        // runs on it); the window of the first epochs starts at the first one.
        std::vector<Clock::time_point> done;
        std::vector<double> cpu;
        std::vector<double> processCpu;
        done.reserve(static_cast<std::size_t>(presentations));
        cpu.reserve(static_cast<std::size_t>(presentations));
        processCpu.reserve(static_cast<std::size_t>(presentations));
        w->EpocheDrained = [&](int) {
            done.push_back(Clock::now());
            cpu.push_back(CpuSeconds(CLOCK_THREAD_CPUTIME_ID));
            processCpu.push_back(CpuSeconds(CLOCK_PROCESS_CPUTIME_ID));
        };
        w->btnRunClick();
        w->EpocheDrained = nullptr;
        if (w->GetState() != 8 || static_cast<int>(done.size()) != presentations) {
            const std::string text = "the run ended in state " + std::to_string(w->GetState()) + " after " +
                                     std::to_string(done.size()) + " epochs" +
                                     (prompter->Shown().empty() ? "" : ": " + prompter->Shown().back().text) + " / " + w->StatusText();
            state.SkipWithError(text.c_str());
            break;
        }
        if (!prompter->Failures().empty()) {
            state.SkipWithError(prompter->Failures().front().c_str());
            break;
        }
        const std::size_t n = done.size();
        const auto w0 = static_cast<std::size_t>(window);
        const double first = Seconds(done[0], done[w0]);
        const double last = Seconds(done[n - 1 - w0], done[n - 1]);
        const double firstCpu = cpu[w0] - cpu[0];
        const double lastCpu = cpu[n - 1] - cpu[n - 1 - w0];
        const double firstProcess = processCpu[w0] - processCpu[0];
        const double lastProcess = processCpu[n - 1] - processCpu[n - 1 - w0];
        state.counters["presentations"] = presentations;
        state.counters["window_epochs"] = window;
        state.counters["first_window_s"] = first;
        state.counters["last_window_s"] = last;
        state.counters["last_to_first"] = last / first;
        state.counters["first_window_gui_cpu_s"] = firstCpu;
        state.counters["last_window_gui_cpu_s"] = lastCpu;
        state.counters["gui_cpu_last_to_first"] = lastCpu / firstCpu;
        state.counters["process_cpu_last_to_first"] = lastProcess / firstProcess;
    }
}
BENCHMARK(BM_LongRunEpochTime)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return vorlix::bench::RunBenchmarksInApplication(argc, argv); }
