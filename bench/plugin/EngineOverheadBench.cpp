// Engine overhead: the Simulation engine on the fast clock with its FFT plug-ins, against the same plug-in work
// done in a plain loop without the engine.
#include "bench/common/SmokeRun.h"
#include "plugin/tests/TestHost.h"
#include "platform/testsupport/TempFolder.h"

#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using CommandFn = int (*)(const char*, char*, int);
using Clock = std::chrono::steady_clock;

constexpr double kRate = 44100;
constexpr int kTracks = 4;
constexpr int kPluginsPerTrack = 2;
constexpr double kSeconds = 10;
const char* const kPlugin = "ZbVSTEqVX.so";
constexpr float kFftLenParameter = 0.4f;  // FFT length 2048

std::filesystem::path ProgramDir() { return VORLIX_BUILD_PROGRAM_DIR; }

const std::filesystem::path& ConfigFile() {
    static const vorlix::platform::test::TempFolder folder;
    static const std::filesystem::path path = folder / "MurvaneVX.ini";
    return path;
}

// The engine's configuration, read again at every "init": the fast clock at a speed no machine reaches, so
// that it runs flat out; with a silent world every input records zeros, so the simulated room, neurons and
// microphones cost nothing and what remains is the engine's own work around the plug-ins.
void WriteConfig(bool silentWorld) {
    std::ofstream file(ConfigFile());
    file << "[Engine]\nClock=fast\nSpeed=100000\n";
    if (silentWorld) {
        for (const char* input : {"Trigger In", "Electrode 1", "Electrode 2", "Electrode 3", "Electrode 4",
                                  "Reference Mic", "Probe Left", "Probe Right"}) {
            file << "[In:" << input << "]\nRole=none\n";
        }
    }
}

// The engine, loaded once.
CommandFn Engine() {
    static CommandFn command = [] {
        WriteConfig(false);
        setenv("MURVANEVX_CONFIG", ConfigFile().c_str(), 1);
        void* library = dlopen((ProgramDir() / "MurvaneVX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            throw std::runtime_error(dlerror());
        }
        return reinterpret_cast<CommandFn>(dlsym(library, "MurvaneCommand"));
    }();
    return command;
}

std::string Send(const std::string& text) {
    std::vector<char> reply(65534);
    if (Engine()(text.c_str(), reply.data(), static_cast<int>(reply.size())) != 1) {
        throw std::runtime_error(text + " -> " + reply.data());
    }
    return reply.data();
}

std::string Address(const void* p) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, reinterpret_cast<std::uintptr_t>(p));
    return std::string(text, end);
}

std::vector<double> Noise(std::size_t n) {
    std::mt19937 random(1);
    std::normal_distribution<double> normal(0.0, 0.05);
    std::vector<double> x(n);
    std::generate(x.begin(), x.end(), [&] { return normal(random); });
    return x;
}

// One measurement set-up: four outputs with two plug-ins each, eight inputs; returns the seconds from
// "start" until "wait" returns, and the engine's block length.
double RunEngine(const std::vector<double>& signal, bool silentWorld, int& blockLength) {
    Engine();
    WriteConfig(silentWorld);
    Send("command=init;driver=Simulation;output=0,1,2,3;input=0,1,2,3,4,5,6,7;samplerate=44100;force=1");
    const std::string plugin = (ProgramDir() / kPlugin).string();
    for (int t = 0; t < kTracks; ++t) {
        for (int position : {1, 3}) {
            const std::string where = ";input=" + std::to_string(t) + ";position=" + std::to_string(position);
            Send("command=vstload;filename=" + plugin + where);
            Send("command=vstparam;parameter=fftlen;value=" + std::to_string(kFftLenParameter) + where);
        }
        Send("command=loadmem;track=" + std::to_string(t) + ";data=" + Address(signal.data()) +
             ";samples=" + std::to_string(signal.size()) + ";channels=1");
    }
    const std::string properties = Send("command=getproperties");
    const auto at = properties.find("bufsize=");
    blockLength = at == std::string::npos ? 512 : std::atoi(properties.c_str() + at + 8);
    const auto start = Clock::now();
    Send("command=start");
    Send("command=wait");
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same plug-ins processing the same blocks, track after track in every block, in a plain loop: like the
// engine's "start" it resumes them inside the timed span, and like the engine it gives them whole blocks, the
// last one filled up with zeros.
double RunPlainLoop(const std::vector<double>& signal, int blockLength) {
    std::vector<std::unique_ptr<vorlix::plugin::test::TestHost>> effects;
    for (int i = 0; i < kTracks * kPluginsPerTrack; ++i) {
        effects.push_back(std::make_unique<vorlix::plugin::test::TestHost>(kPlugin, static_cast<float>(kRate),
                                                                           blockLength));
        effects.back()->SetParameter("fftlen", kFftLenParameter);
    }
    std::vector<std::vector<float>> buffers(kTracks, std::vector<float>(static_cast<std::size_t>(blockLength)));
    const auto length = static_cast<std::size_t>(blockLength);
    const auto start = Clock::now();
    for (auto& effect : effects) {
        effect->Resume();
    }
    for (std::size_t position = 0; position < signal.size(); position += length) {
        const std::size_t count = std::min(length, signal.size() - position);
        for (int t = 0; t < kTracks; ++t) {
            float* samples = buffers[static_cast<std::size_t>(t)].data();
            std::transform(signal.begin() + static_cast<std::ptrdiff_t>(position),
                           signal.begin() + static_cast<std::ptrdiff_t>(position + count), samples,
                           [](double x) { return static_cast<float>(x); });
            std::fill(samples + count, samples + length, 0.0f);
            for (int p = 0; p < kPluginsPerTrack; ++p) {
                AEffect* effect = effects[static_cast<std::size_t>(t * kPluginsPerTrack + p)]->Effect();
                effect->processReplacing(effect, &samples, &samples, blockLength);
            }
        }
        benchmark::DoNotOptimize(buffers[0][0]);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Engine time over plain-loop time, the two in turn in every round: the median of the rounds' ratios, over
// enough rounds that a few rounds disturbed by other work on the machine do not move it. The
// engine's own overhead is measured with a silent world (goal <= 1.3); the default world, whose simulated
// neurons and microphones stand in for the lab, is given alongside for information, as is the engine's
// multiple of real time, which depends on the machine.
void BM_EngineOverhead(benchmark::State& state) {
    const bool silentWorld = state.range(0) != 0;
    setenv("VORLIX_PROGRAM_DIR", ProgramDir().c_str(), 1);
    const std::vector<double> signal = Noise(static_cast<std::size_t>(kSeconds * kRate));
    std::vector<double> ratios;
    std::vector<double> engineTimes;
    std::vector<double> plainTimes;
    double engineSeconds = 0;
    for (auto _ : state) {
        int blockLength = 512;
        const double engine = RunEngine(signal, silentWorld, blockLength);
        const double plain = RunPlainLoop(signal, blockLength);
        engineSeconds += engine;
        engineTimes.push_back(engine);
        plainTimes.push_back(plain);
        ratios.push_back(engine / plain);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["ratio_to_plain_loop"] = median(ratios);
    state.counters["engine_ms"] = 1e3 * median(engineTimes);
    state.counters["plain_loop_ms"] = 1e3 * median(plainTimes);
    state.counters["x_realtime"] = kSeconds * static_cast<double>(state.iterations()) / engineSeconds;
}
BENCHMARK(BM_EngineOverhead)
    ->ArgName("silent_world")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(vorlix::bench::Repeat(15));

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Send("command=exit");
    return 0;
}
