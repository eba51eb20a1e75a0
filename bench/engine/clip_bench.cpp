// The clip detector and the clip flag it raises on the engine thread: time per 512-frame block of four
// output tracks against the block period at 44.1 kHz (goal: p99 and maximum below 0.01 of the period).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/QDRNV.h"
#include "engine/tests/RunHarness.h"
#include "platform/testsupport/TempFolder.h"

namespace engine = vorlix::engine;

namespace {

constexpr int kFrames = 512;
constexpr int kTracks = 4;
constexpr double kRate = 44100.0;
constexpr double kPeriodNs = kFrames / kRate * 1e9;
constexpr int kBlocksPerRound = 2048;

// Times every block on its own; reports the 99th percentile and the maximum as fractions of the period.
template <typename Work>
void TimeBlocks(benchmark::State& state, Work work) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(kBlocksPerRound) * 64);
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerRound; ++b) {
            const auto start = std::chrono::steady_clock::now();
            work(b);
            const auto end = std::chrono::steady_clock::now();
            times.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    state.counters["p99_of_period"] = times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))] / kPeriodNs;
    state.counters["max_of_period"] = times.back() / kPeriodNs;
}

// Four tracks of a sine below full scale; every other block the last track clips at its last sample,
// so the detector scans all tracks and then raises the flag.
void BM_ClipDetectorBlock(benchmark::State& state) {
    const vorlix::platform::test::TempFolder profile;
    engine::test::FakePump pump;
    engine::test::FakeWindow window;
    engine::test::FakeSettings settings;
    engine::test::FakeRunHost host(profile.Path());
    engine::QDRNV rnv(pump, window, settings);
    rnv.SetRunHost(&host);
    rnv.CalibrationMode.store(1);
    std::vector<std::vector<float>> tracks(kTracks, std::vector<float>(kFrames));
    std::vector<float*> pointers;
    for (auto& track : tracks) {
        for (int i = 0; i < kFrames; ++i) track[static_cast<std::size_t>(i)] = 0.9f * static_cast<float>(std::sin(0.05 * i));
        pointers.push_back(track.data());
    }
    const RNVBuffers buffers{kTracks, kFrames, pointers.data()};
    TimeBlocks(state, [&](int b) {
        tracks.back().back() = b % 2 == 0 ? 1.5f : 0.0f;
        rnv.SoundClipDetector(buffers);
    });
    benchmark::DoNotOptimize(host.calibrationClip.load());
}
BENCHMARK(BM_ClipDetectorBlock);

// Reference: copying the four tracks once.
void BM_CopyTracks(benchmark::State& state) {
    std::vector<float> source(kTracks * kFrames, 0.5f);
    std::vector<float> target(kTracks * kFrames);
    TimeBlocks(state, [&](int) {
        std::memcpy(target.data(), source.data(), source.size() * sizeof(float));
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_CopyTracks);

}  // namespace

BENCHMARK_MAIN();
