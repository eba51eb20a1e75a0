// The engine set-up at work: the level search against the same plug-in work in a plain loop (and its
// throughput as a multiple of real time), and the streaming headroom of a real-time run (smallest number of
// presentations queued on the trigger track).
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "bench/common/SmokeRun.h"
#include "common/settings/SettingsProfile.h"
#include "engine/PluginNames.h"
#include "engine/tests/RunHarness.h"
#include "plugin/tests/TestHost.h"

namespace engine = vorlix::engine;
namespace test = vorlix::engine::test;

namespace {

constexpr double kRate = 44100;

// Everything a run needs: install tree, profile, main window side, engine wrapper and epoch store.
struct Bench {
    Bench() {
        vorlix::platform::SetProgramDirOverride(tree.bin);
        test::WriteDefaultProfile(settings);
        settings.main.WriteBool("Debug", "NoMaxSearch", true);
        host.stimuli.SampleRate = kRate;
        test::ConnectRun(target, rnv, store, host);
        void* handle = ::dlopen((tree.bin + engine::EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
        Control("command=reset");
    }
    ~Bench() {
        rnv.UnloadEngine();
        test::currentTarget.store(nullptr);
        vorlix::platform::SetProgramDirOverride("");
    }

    void Control(const std::string& command) {
        std::vector<char> reply(4096);
        simControl(command.c_str(), reply.data(), static_cast<int>(reply.size()));
    }

    // Stimulus set of one level column with the given one-channel sounds.
    void Stimuli(const std::vector<std::vector<double>>& sounds, double level) {
        vorlix::common::TQDStimuli& stimuli = host.stimuli;
        stimuli.Clear();
        stimuli.SampleRate = kRate;
        stimuli.LevelColumns = 1;
        stimuli.Parameters.RegisterParameter("Level_1", "dB", false, false);
        stimuli.Parameters.Values[0] = {level};
        for (std::size_t i = 0; i < sounds.size(); ++i) {
            vorlix::common::TQDAudioData audio;
            audio.FileName = "/sounds/" + std::to_string(i) + ".wav";
            audio.Samples = {sounds[i]};
            audio.RmsDb = {-20};
            audio.RmsUsed = {-20};
            stimuli.AudioData.push_back(audio);
            stimuli.Stimuli.emplace_back(audio.FileName, audio.FileName, static_cast<std::int64_t>(sounds[i].size()),
                                         std::vector<double>{level}, std::vector<std::string>{""});
        }
    }

    test::InstallTree tree;
    test::FakePump pump;
    test::FakeWindow window;
    test::ProfileSettings settings{tree.profile};
    test::FakeRunHost host{tree.profile};
    engine::TQDEpoches store{host, pump};
    engine::QDRNV rnv{pump, window, settings};
    test::RunTarget target;
    MurvaneCommandFn simControl = nullptr;
};

std::vector<double> Noise(std::size_t frames, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 0.1);
    std::vector<double> samples(frames);
    for (double& x : samples) {
        x = normal(random);
    }
    return samples;
}

// The install trees and the plain loop find the engine and the plug-ins through VORLIX_PROGRAM_DIR: the
// build's own program folder, which outlives every install tree (a repetition makes a new tree from it).
void UseBuildProgramDir() {
    ::setenv("VORLIX_PROGRAM_DIR", VORLIX_BUILD_PROGRAM_DIR, 0);
}

// Points the engine at a configuration with sixteen electrodes; the engine reads it when it is first
// loaded, so every benchmark sets it before its engine is loaded.
void UseSixteenElectrodes() {
    static const vorlix::platform::test::TempFolder folder;
    const std::string path = folder.Path() + "MurvaneVX.ini";
    std::ofstream ini(path);
    ini << "[Engine]\nClock=realtime\n[Inputs]\n0=Trigger In\n";
    for (int e = 1; e <= 16; ++e) {
        ini << e << "=Electrode " << e << "\n";
    }
    for (int e = 1; e <= 16; ++e) {
        ini << "[In:Electrode " << e << "]\nRole=electrode\nCF=" << 500 * e << "\nSources=Speaker Left:0\n";
    }
    ::setenv("MURVANEVX_CONFIG", path.c_str(), 1);
}

constexpr int kSearchBlock = 1024;  // the level search's file-to-file block length
constexpr int kLeadIn = 1000;       // zeros queued before every sound

// The timeline the level search plays: each sound after its lead-in, then one second of silence.
std::vector<double> SearchTimeline(const std::vector<std::vector<double>>& sounds) {
    std::vector<double> timeline;
    for (const auto& sound : sounds) {
        timeline.resize(timeline.size() + kLeadIn, 0.0);
        timeline.insert(timeline.end(), sound.begin(), sound.end());
    }
    timeline.resize(timeline.size() + static_cast<std::size_t>(kRate) + 1, 0.0);
    return timeline;
}

// The level search's plug-in work without the engine: per output the hi-pass and the equaliser with the
// FFT length and programs that the search gives them, fed block by block from the same timeline, the peak
// of each block taken as the search does. Returns the seconds from creating the effects to the last block.
double PlainLoopSeconds(Bench& bench, const std::vector<double>& timeline) {
    const std::size_t outputs = bench.rnv.TemplateOutputs.size();
    const float fftlen = static_cast<float>((std::log2(static_cast<double>(bench.rnv.FFTLen)) - 8.0) / 8.0);
    const std::string library = engine::PluginLibraryName(engine::PluginEq);
    const std::string filters = vorlix::common::SettingsDir() + vorlix::common::kFiltersIniName + "##";
    const double gain = 1.0 / std::pow(10.0, -20.0 / 20.0);
    const auto begin = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<vorlix::plugin::test::TestHost>> effects;
    for (std::size_t j = 0; j < outputs; ++j) {
        const std::string section = bench.rnv.GetEqualisationN(static_cast<int>(j));
        for (const std::string& program : {section + " - HIPASS", section}) {
            effects.push_back(std::make_unique<vorlix::plugin::test::TestHost>(library, static_cast<float>(kRate),
                                                                               kSearchBlock));
            effects.back()->SetParameter("fftlen", fftlen);
            effects.back()->SetProgramName(filters + program);
            effects.back()->Resume();
        }
    }
    std::vector<std::vector<float>> buffers(outputs, std::vector<float>(kSearchBlock));
    std::vector<double> peaks(outputs, 0.0);
    for (std::size_t at = 0; at < timeline.size(); at += kSearchBlock) {
        const std::size_t count = std::min<std::size_t>(kSearchBlock, timeline.size() - at);
        for (std::size_t j = 0; j < outputs; ++j) {
            float* samples = buffers[j].data();
            std::fill(samples + count, samples + kSearchBlock, 0.0f);
            for (std::size_t i = 0; i < count; ++i) {
                samples[i] = static_cast<float>(timeline[at + i] * gain);
            }
            for (std::size_t p = 0; p < 2; ++p) {
                AEffect* effect = effects[j * 2 + p]->Effect();
                effect->processReplacing(effect, &samples, &samples, kSearchBlock);
            }
            for (int i = 0; i < kSearchBlock; ++i) {
                peaks[j] = std::max(peaks[j], static_cast<double>(std::abs(samples[i])));
            }
        }
    }
    benchmark::DoNotOptimize(peaks.data());
    effects.clear();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// Sixteen one-second noise files through both outputs' hi-pass and equaliser plug-ins: the whole level
// search (set-up to exit) over the plain loop's time, the two in turn in every round, as the median of the
// rounds' ratios over enough rounds that a few disturbed by other work on the machine do not move it (goal
// <= 1.3); its multiple of real time for information.
void BM_LevelSearch(benchmark::State& state) {
    UseBuildProgramDir();
    UseSixteenElectrodes();
    Bench bench;
    constexpr int kFiles = 16;
    std::vector<std::vector<double>> sounds;
    for (int i = 0; i < kFiles; ++i) {
        sounds.push_back(Noise(static_cast<std::size_t>(kRate), static_cast<unsigned>(i)));
    }
    bench.Stimuli(sounds, 60);
    bench.rnv.TemplateOutputs = {0, 1};
    bench.rnv.TemplateInputs = {0};
    if (!bench.rnv.Init(engine::imMeasurement)) {
        state.SkipWithError("set-up failed");
        return;
    }
    const std::vector<double> timeline = SearchTimeline(sounds);
    double seconds = 0;
    std::vector<double> ratios;
    std::vector<double> searchSeconds;
    std::vector<double> plainSeconds;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (!bench.rnv.SearchMaxLevels()) {
            state.SkipWithError("level search failed");
            return;
        }
        const double search = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        seconds += search;
        const double plain = PlainLoopSeconds(bench, timeline);
        searchSeconds.push_back(search);
        plainSeconds.push_back(plain);
        ratios.push_back(search / plain);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double audioSeconds = (kFiles * (kRate + kLeadIn) + kRate) / kRate;
    state.counters["ratio_to_plain_loop"] = median(ratios);
    state.counters["search_ms"] = 1e3 * median(searchSeconds);
    state.counters["plain_loop_ms"] = 1e3 * median(plainSeconds);
    state.counters["x_realtime"] = audioSeconds * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_LevelSearch)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(21))->UseRealTime();

// A real-time run of 50 ms presentations with 16 electrodes: the smallest trigger-track queue that the
// run loop finds when it feeds the engine (goal: never below 2).
void BM_StreamingHeadroom(benchmark::State& state) {
    UseBuildProgramDir();
    UseSixteenElectrodes();
    Bench bench;
    std::vector<int> electrodes;
    std::string list;
    for (int e = 1; e <= 16; ++e) {
        electrodes.push_back(e - 1);
        list += (e > 1 ? "," : "") + std::to_string(e);
    }
    bench.settings.main.WriteString("SoundSettings", "ChannelsIn", list);
    bench.settings.main.WriteString("SoundSettings", "MicIn", "-1");
    bench.Stimuli({Noise(882, 1), Noise(882, 2)}, 60);
    bench.rnv.TemplateOutputs = {0, 1};
    bench.rnv.TemplateInputs = electrodes;
    constexpr int kPresentations = 80;
    bench.host.sequence.resize(kPresentations);
    for (int k = 0; k < kPresentations; ++k) {
        bench.host.sequence[static_cast<std::size_t>(k)] = k % 2;
    }
    int smallest = std::numeric_limits<int>::max();
    std::size_t epochs = 0;
    std::string message;
    for (auto _ : state) {
        bench.store.Clear();
        bench.store.SetSize(16, 1764);
        bench.store.EpocheLength = 0.04;
        bench.store.PreStimulus = 0.005;
        bench.store.TriggerDistance = 2205;
        bench.host.stimulusCounter = 0;
        if (!bench.rnv.Init(engine::imMeasurement) || !bench.rnv.Prepare(engine::PrepareSequence) ||
            !bench.rnv.Start(0)) {
            const std::string error = bench.window.errors.empty() ? bench.rnv.LastError : bench.window.errors.front();
            state.SkipWithError(("set-up failed: " + error).c_str());
            return;
        }
        message = test::DriveRun(
            bench.rnv, bench.store, bench.host, [&](std::unique_ptr<engine::TQDEpoche>) { ++epochs; },
            [&] {
                const auto& load = bench.rnv.TrackLoad;
                if (static_cast<std::size_t>(bench.rnv.TriggerOutTrack) < load.size() &&
                    bench.rnv.NextSequenceIndex < kPresentations) {
                    smallest = std::min(smallest, load[static_cast<std::size_t>(bench.rnv.TriggerOutTrack)]);
                }
            });
        bench.rnv.Exit();
    }
    if (!message.empty()) {
        state.SkipWithError(message.c_str());
        return;
    }
    state.counters["smallest_queue"] = smallest;
    state.counters["epochs"] = static_cast<double>(epochs);
}
BENCHMARK(BM_StreamingHeadroom)->Unit(benchmark::kMillisecond)->Iterations(vorlix::bench::Repeat(1))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
