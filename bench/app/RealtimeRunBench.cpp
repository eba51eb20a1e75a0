// A real-time run of the Simulation through the main window: 2,000 presentations at 100 ms with 16
// electrodes. Reports the cut-to-Done latency of the epochs (median, p99) against the repetition period,
// the longest queue of finished epochs, the GUI thread's longest stall against the ten-period lead of the
// stimulus queue, and the engine's xruns. VORLIX_BENCH_PRESENTATIONS sets a shorter run.
#include <dlfcn.h>
#include <sndfile.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/TformQuandor.h"
#include "app/VorlixApplication.h"
#include "app/core/ManualTimer.h"
#include "bench/common/SmokeRun.h"
#include "common/settings/SettingsProfile.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/ScriptedPrompter.h"

namespace {

namespace app = vorlix::app;
namespace engine = vorlix::engine;
namespace platform = vorlix::platform;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 48000;
constexpr int kElectrodes = 16;
constexpr int kStimuli = 4;
constexpr double kPeriodMs = 100.0;
constexpr double kLeadPeriods = 10.0;

int Presentations() {
    const char* text = std::getenv("VORLIX_BENCH_PRESENTATIONS");
    const int count = text != nullptr ? std::atoi(text) : vorlix::bench::Repeat(2000);
    return std::max(kStimuli, count / kStimuli * kStimuli);
}

void WriteTone(const std::string& path, double frequency) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> samples(kRate / 20);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate));
    }
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

// The Simulation with a trigger loop and 16 electrodes, and the profile that uses them.
void WriteSixteenElectrodes(const engine::test::InstallTree& tree) {
    std::ofstream ini(tree.bin + "MurvaneVX.ini");
    ini << "[Inputs]\n0=Trigger In\n";
    for (int e = 1; e <= kElectrodes; ++e) ini << e << "=Electrode " << e << "\n";
    ini << kElectrodes + 1 << "=Reference Mic\n[In:Trigger In]\nRole=trigger\nSource=Trigger Out\n"
        << "[In:Reference Mic]\nRole=microphone\nSources=Speaker Left:0,Speaker Right:0\n";
    for (int e = 1; e <= kElectrodes; ++e) {
        ini << "[In:Electrode " << e << "]\nRole=electrode\nCF=" << 500 * std::pow(2.0, e / 4.0)
            << "\nSources=Speaker Left:0,Speaker Right:-20\n";
    }
    platform::IniFile main(tree.profile + vorlix::common::kMainIniName);
    platform::IniFile calibration(tree.profile + vorlix::common::kCalibrationIniName);
    engine::test::WriteDefaultProfile(main, calibration);
    std::string inputs;
    for (int e = 1; e <= kElectrodes; ++e) inputs += (e > 1 ? "," : "") + std::to_string(e);
    main.WriteString("SoundSettings", "ChannelsIn", inputs);
    main.WriteString("SoundSettings", "MicIn", std::to_string(kElectrodes + 1));
    main.WriteString("Settings", "ResultPathRoot", tree.root.Path() + "Results/");
}

void WriteTemplate(const std::string& folder, int presentations) {
    std::string channels;
    for (int e = 1; e <= kElectrodes; ++e) channels += (e > 1 ? " " : "") + std::to_string(e);
    std::string thresholds;
    for (int e = 1; e <= kElectrodes; ++e) thresholds += (e > 1 ? " " : "") + std::string("0.3");
    std::ofstream out(folder + "run.xml");
    out << "<Vorlix><Settings><InSitu>0</InSitu><SampleRate>48000</SampleRate><SampleRateDevider>1</SampleRateDevider>"
        << "<StimulusRepetition>" << presentations / kStimuli << "</StimulusRepetition><RandomMode>0</RandomMode>"
        << "<EpocheLength>0.08</EpocheLength><PreStimulus>0.01</PreStimulus><RepetitionPeriod>0.1</RepetitionPeriod>"
        << "<SpikeLength>2.5</SpikeLength><PreThreshold>0.5</PreThreshold><PostThreshold>1</PostThreshold>"
        << "<OutputChannels>[1 2]</OutputChannels><InputChannels>[" << channels << "]</InputChannels>"
        << "<Thresholds>[" << thresholds << "]</Thresholds></Settings><Parameters><Parameter><Name>Level</Name>"
        << "<Unit>dB SPL</Unit><Level>[70 65]</Level></Parameter><Parameter><Name>Frequency</Name><Unit>Hz</Unit>"
        << "</Parameter></Parameters><Stimuli>";
    for (int s = 0; s < kStimuli; ++s) {
        const int frequency = 1000 << s;
        WriteTone(folder + "tone_" + std::to_string(frequency) + ".wav", frequency);
        out << "<Stimulus><Name>Tone " << frequency << "</Name><FileName>tone_" << frequency
            << ".wav</FileName><RMS>[-9.03089986991944]</RMS><Frequency>" << frequency << "</Frequency></Stimulus>";
    }
    out << "</Stimuli></Vorlix>";
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void BM_RealtimeRun(benchmark::State& state) {
    if (std::getenv("VORLIX_PROGRAM_DIR") == nullptr) ::setenv("VORLIX_PROGRAM_DIR", VORLIX_BUILD_PROGRAM_DIR, 1);
    const int presentations = Presentations();
    engine::test::InstallTree tree;
    WriteSixteenElectrodes(tree);
    ::setenv("MURVANEVX_CONFIG", (tree.bin + "MurvaneVX.ini").c_str(), 1);
    const std::string templates = tree.root.Path() + "Templates/";
    std::filesystem::create_directories(templates);
    std::filesystem::create_directories(tree.root.Path() + "Results/run/");
    WriteTemplate(templates, presentations);
    platform::SetProgramDirOverride(tree.bin);
    vorlix::common::SetSettingsProfileName("default");
    auto prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};

    for (auto _ : state) {
        app::MainWindowOptions options;
        options.handoverSocket = std::string();
        options.statusTimer = std::make_unique<app::ManualTimer>();
        app::TformQuandor w(std::move(options));
        w.SetDocumentCommands(nullptr);
        w.show();
        w.ExecuteParameters(true, {"command=measure", "file=" + templates + "run.xml", "resultpath=run"});
        if (w.GetState() != 1) {
            state.SkipWithError("the template did not load");
            break;
        }
        engine::TQDEpoches& store = w.GetEpoches();

        // Cut times from a watcher of the epoch counter; the longest queue behind the GUI thread.
        std::vector<Clock::time_point> cut(static_cast<std::size_t>(presentations) + 1);
        std::vector<Clock::time_point> done(cut.size());
        std::atomic<int> drained{0};
        std::atomic<int> longestQueue{0};
        std::atomic<bool> watching{true};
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
        w.EpocheDrained = [&](int index) {
            if (index >= 0 && index < static_cast<int>(done.size())) done[static_cast<std::size_t>(index)] = Clock::now();
            ++drained;
        };
        int xruns = -1;
        // The GUI thread's longest gap between two ticks of a 1 ms timer while the engine runs (from the
        // first drained epoch on; the set-up before it blocks by design).
        double longestStallMs = 0.0;
        Clock::time_point lastTick = Clock::now();
        bool running = true;
        w.RunWaitEnded = [&] {
            running = false;
            xruns = w.GetEngine().GetXRuns();
        };
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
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
        watching = false;
        watcher.join();

        std::vector<double> latencies;
        for (int k = 0; k < store.EpochCounter.load() && k < presentations; ++k) {
            const auto& c = cut[static_cast<std::size_t>(k)];
            const auto& d = done[static_cast<std::size_t>(k)];
            if (c != Clock::time_point{} && d != Clock::time_point{}) {
                latencies.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(d - c).count()));
            }
        }
        state.counters["presentations"] = presentations;
        state.counters["epochs_done"] = drained.load();
        state.counters["latency_median_ms"] = Quantile(latencies, 0.5);
        state.counters["latency_p99_ms"] = Quantile(latencies, 0.99);
        state.counters["latency_p99_to_period"] = Quantile(latencies, 0.99) / kPeriodMs;
        state.counters["longest_queue"] = longestQueue.load();
        state.counters["longest_stall_ms"] = longestStallMs;
        state.counters["stall_to_lead"] = longestStallMs / (kLeadPeriods * kPeriodMs);
        state.counters["xruns"] = xruns;
        if (w.GetState() != 8 || drained.load() != presentations) state.SkipWithError("the run did not record every epoch");
        if (!prompter->Failures().empty()) state.SkipWithError(prompter->Failures().front().c_str());
        w.EpocheDrained = nullptr;
        w.RunWaitEnded = nullptr;
    }
    platform::SetProgramDirOverride("");
}
BENCHMARK(BM_RealtimeRun)->Unit(benchmark::kSecond)->Iterations(vorlix::bench::Repeat(1))->UseRealTime();

}  // namespace

// The application lives in main, so that it goes before Qt's own globals do.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int appArgc = 1;
    app::VorlixApplication application(appArgc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
