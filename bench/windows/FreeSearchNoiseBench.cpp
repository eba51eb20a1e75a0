// Preparing the free-search noise from its cache file against building the same tone complex anew
// (44.1 kHz, 50 .. 22000 Hz, 7497 samples): the ratio cold / cached (goal: at least 50).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/levels/Levels.h"
#include "common/levels/MultiTone.h"
#include "windows/core/FreeSearchNoise.h"
#include "platform/testsupport/TempFolder.h"

namespace windows = vorlix::windows;
namespace common = vorlix::common;

namespace {

constexpr double kRate = 44100.0;
constexpr double kLow = 50.0;
constexpr double kHigh = 22000.0;
constexpr int kLength = 7497;

windows::NoiseServices Services() {
    windows::NoiseServices services;
    services.showWait = [](const std::string&) {};
    services.hideWait = [] {};
    services.showError = [](const std::string&) {};
    services.build = [](double low, double high, int length, common::vaf& signal, float& level) {
        common::MultiToneSignal(signal, length, kRate, low, high, true);
        level = static_cast<float>(common::GetRmsDb(signal));
    };
    services.install = [](const common::vaf& signal, float) { benchmark::DoNotOptimize(signal.data()); };
    return services;
}

// Each round prepares the noise once with the cache file removed (a build that writes the file) and
// once reading that file, alternating, so that both see the same machine load.
void BM_NoiseCachedAgainstCold(benchmark::State& state) {
    const vorlix::platform::test::TempFolder folder;
    ::setenv("XDG_CACHE_HOME", folder.Path().c_str(), 1);
    const windows::NoiseServices services = Services();
    double cold = 0.0;
    double cached = 0.0;
    for (auto _ : state) {
        windows::FreeSearchNoise build;
        build.SetParameters(kLow, kHigh, kLength);
        std::filesystem::remove(build.CachePath(kRate));
        auto start = std::chrono::steady_clock::now();
        build.Prepare(kRate, services);
        cold += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        windows::FreeSearchNoise read;
        read.SetParameters(kLow, kHigh, kLength);
        start = std::chrono::steady_clock::now();
        read.Prepare(kRate, services);
        cached += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(read.Buffer().data());
    }
    state.counters["cold_over_cached"] = cached > 0.0 ? cold / cached : 0.0;
}
BENCHMARK(BM_NoiseCachedAgainstCold)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
