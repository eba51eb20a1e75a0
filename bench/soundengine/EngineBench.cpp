// Engine throughput as a ratio to real time: a measurement set-up on the fast clock and file-to-file mode.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <charconv>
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
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

CommandFn engine()
{
    static CommandFn fn = [] {
        auto ini = std::filesystem::temp_directory_path() / "vorlix_engine_bench.ini";
        std::ofstream(ini) << "[Engine]\nClock=fast\nSpeed=100000\n";
        setenv("MURVANEVX_CONFIG", ini.c_str(), 1);
        void* lib = dlopen((programDir() / "MurvaneVX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            throw std::runtime_error(dlerror());
        }
        return reinterpret_cast<CommandFn>(dlsym(lib, "MurvaneCommand"));
    }();
    return fn;
}

void send(const std::string& text)
{
    std::vector<char> reply(65534);
    if (engine()(text.c_str(), reply.data(), static_cast<int>(reply.size())) != 1) {
        throw std::runtime_error(text + " -> " + reply.data());
    }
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
    return {(programDir() / "VorlixTestgain.so").string(), false};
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

void loadTracks(int tracks, const std::vector<double>& x)
{
    for (int t = 0; t < tracks; ++t) {
        send("command=loadmem;track=" + std::to_string(t) + ";data=" + addr(x.data()) + ";samples=" +
             std::to_string(x.size()) + ";channels=1");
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

BENCHMARK(FastClockMeasurement)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(FileToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
