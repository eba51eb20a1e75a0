// Engine throughput as a ratio to real time (a measurement set-up on the fast clock and file-to-file mode), and
// the "JACK" driver's process callback as a share of the period on a private JACK server.
#include "bench/common/SmokeRun.h"
#include "platform/testsupport/JackServer.h"
#include "platform/testsupport/TempFolder.h"

#include "platform/abi/engine_abi.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using CommandFn = int (*)(const char*, char*, int);
constexpr double kFs = 44100;

std::filesystem::path programDir()
{
    return VORLIX_BUILD_PROGRAM_DIR;
}

void* engineLibrary()
{
    static void* lib = [] {
        static const vorlix::platform::test::TempFolder folder;
        const std::string ini = folder.Write("MurvaneVX.ini", "[Engine]\nClock=fast\nSpeed=100000\n");
        setenv("MURVANEVX_CONFIG", ini.c_str(), 1);
        void* handle = dlopen((programDir() / "MurvaneVX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            throw std::runtime_error(dlerror());
        }
        return handle;
    }();
    return lib;
}

std::string call(const char* exportName, const std::string& text)
{
    auto fn = reinterpret_cast<CommandFn>(dlsym(engineLibrary(), exportName));
    std::vector<char> reply(65534);
    if (fn(text.c_str(), reply.data(), static_cast<int>(reply.size())) != 1) {
        throw std::runtime_error(text + " -> " + reply.data());
    }
    return reply.data();
}

void send(const std::string& text)
{
    call("MurvaneCommand", text);
}

/// A reply value by key.
double replyValue(const std::string& reply, const std::string& key)
{
    const std::size_t at = (";" + reply).find(";" + key + "=");
    return at == std::string::npos ? 0.0 : std::strtod(reply.c_str() + at + key.size() + 1, nullptr);
}

std::string addr(const void* p)
{
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, reinterpret_cast<uintptr_t>(p));
    return std::string(buf, end);
}

/// The plug-in under test: the real equaliser when built, else the test gain plug-in.
std::pair<std::string, bool> filterPlugin()
{
    if (std::filesystem::exists(programDir() / "ZbVSTEqVX.so")) {
        return {(programDir() / "ZbVSTEqVX.so").string(), true};
    }
    return {(std::filesystem::path(VORLIX_TEST_PLUGIN_DIR) / "VorlixTestgain.so").string(), false};
}

void loadFilters(int tracks)
{
    auto [path, real] = filterPlugin();
    for (int t = 0; t < tracks; ++t) {
        for (int position : {1, 3}) {
            std::string where = ";input=" + std::to_string(t) + ";position=" + std::to_string(position);
            send("command=vstload;filename=" + path + where);
            if (real) {
                send("command=vstparam;parameter=fftlen;value=0.4" + where);
            }
        }
    }
}

std::vector<double> noise(std::size_t n)
{
    std::mt19937 gen(1);
    std::normal_distribution<double> normal(0.0, 0.05);
    std::vector<double> x(n);
    for (double& v : x) {
        v = normal(gen);
    }
    return x;
}

void loadTracks(int tracks, const std::vector<double>& x, const std::string& extra = "")
{
    for (int t = 0; t < tracks; ++t) {
        send("command=loadmem;track=" + std::to_string(t) + ";data=" + addr(x.data()) + ";samples=" +
             std::to_string(x.size()) + ";channels=1" + extra);
    }
}

/// Runs 10 s of noise per track through a set-up with two filter plug-ins per track; reports the ratio
/// of simulated audio to wall time.
void runSetup(benchmark::State& state, const std::string& init, int tracks, bool fileToFile)
{
    const std::vector<double> x = noise(static_cast<std::size_t>(10 * kFs));
    int64_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        send(init);
        loadFilters(tracks);
        loadTracks(tracks, x);
        state.ResumeTiming();
        send("command=start");
        if (!fileToFile) {
            send("command=wait");
        }
        samples += static_cast<int64_t>(x.size());
    }
    send("command=exit");
    state.counters["xRealTime"] =
        benchmark::Counter(static_cast<double>(samples) / kFs, benchmark::Counter::kIsRate);
    state.SetLabel(filterPlugin().second ? "ZbVSTEqVX fftlen 2048" : "test gain plug-in");
}

/// Four outputs, eight inputs with model neurons, two FFT plug-ins per output, fast clock.
void FastClockMeasurement(benchmark::State& state)
{
    runSetup(state, "command=init;driver=Simulation;output=0,1,2,3;input=0,1,2,3,4,5,6,7;samplerate=44100;force=1",
             4, false);
}

/// File-to-file mode (free clock), two plug-ins per track.
void FileToFile(benchmark::State& state)
{
    runSetup(state, "command=init;driver=Simulation;output=2;file2file=1;f2fbufsize=1024;samplerate=44100;force=1",
             2, true);
}

/// What the program's done procedure does at least: read every recorded sample.
std::atomic<double> recordedSum{0};
void sumRecorded(const RNVBuffers* buffers)
{
    double sum = 0;
    for (int32_t c = 0; c < buffers->count; ++c) {
        for (int32_t i = 0; i < buffers->frames; ++i) {
            sum += buffers->data[c][i];
        }
    }
    recordedSum = recordedSum + sum;
}

/// The JACK driver on a private dummy server at 48 kHz with 256-frame periods, 24 capture and 8 playback ports:
/// four outputs with two FFT plug-ins each, the trigger input and 16 electrodes with one FFT filter each, 10 s of
/// looped noise, for as many seconds as the argument says. Counters: the time spent in the process callback per
/// period, p99 and maximum as shares of it; the under-runs split into the server's own xruns ("serverXruns") and
/// the blocks the engine thread was late with ("lateBlocks"), which a run must not have.
/// The server runs with real-time scheduling (jackd -R), as in a lab, where the process may use it; the label
/// says which.
void JackProcessCallback(benchmark::State& state)
{
    vorlix::platform::test::JackServer server("bench", 48000, 256, 24, 8);
    if (const std::string problem = server.EnsureRunning(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    constexpr int kInputs = 17;
    std::string inputs;
    for (int m = 0; m < kInputs; ++m) {
        inputs += (m ? "," : "") + std::to_string(m);
    }
    const std::vector<double> x = noise(48000);
    auto [path, real] = filterPlugin();
    double p99 = 0, max = 0, periods = 0, serverXruns = 0, late = 0;
    const int64_t frames = vorlix::bench::SmokeRun() ? 4800 : 48000 * state.range(0);
    for (auto _ : state) {
        send("command=init;driver=JACK;output=0,1,2,3;input=" + inputs + ";samplerate=48000;force=1;extdoneproc=" +
             addr(reinterpret_cast<const void*>(&sumRecorded)));
        loadFilters(4);
        for (int m = 0; m < kInputs; ++m) {
            std::string where = ";input=" + std::to_string(m) + ";position=1;type=input";
            send("command=vstload;filename=" + path + where);
            if (real) {
                send("command=vstparam;parameter=fftlen;value=0.4" + where);
            }
        }
        loadTracks(4, x, ";loopcount=0");
        send("command=start;length=" + std::to_string(frames));
        send("command=wait");
        const std::string load = call("SimControl", "command=load");
        p99 = std::max(p99, replyValue(load, "p99"));
        max = std::max(max, replyValue(load, "max"));
        periods += replyValue(load, "periods");
        const std::string xruns = call("MurvaneCommand", "command=xrun");
        serverXruns += replyValue(xruns, "server");
        late += replyValue(xruns, "late");
        send("command=exit");
    }
    state.counters["p99"] = p99;
    state.counters["max"] = max;
    state.counters["periods"] = periods;
    state.counters["serverXruns"] = serverXruns;
    state.counters["lateBlocks"] = late;
    state.SetLabel(std::string(real ? "ZbVSTEqVX fftlen 2048" : "test gain plug-in") +
                   (server.RealTime() ? ", jackd -R (real-time)" : ", jackd -r (real-time scheduling not permitted)"));
}

BENCHMARK(FastClockMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(vorlix::bench::Repeat(3));
BENCHMARK(FileToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(vorlix::bench::Repeat(5));
// 10 s, and the 10 minutes of a long measurement.
BENCHMARK(JackProcessCallback)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(vorlix::bench::Repeat(1))
    ->Arg(10)
    ->Arg(600);

}  // namespace

BENCHMARK_MAIN();
