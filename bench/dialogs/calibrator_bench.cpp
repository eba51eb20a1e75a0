// The calibrator's record path on the engine thread: time per 512-frame block against the block period.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "dialogs/core/CalibratorRecorder.h"

namespace dialogs = vorlix::dialogs;

namespace {

constexpr int kFrames = 512;
constexpr double kRate = 44100.0;
constexpr double kPeriodNs = kFrames / kRate * 1e9;
constexpr int kBlocksPerRound = 2048;

std::vector<float> Block() {
    std::vector<float> block(kFrames);
    for (int i = 0; i < kFrames; ++i) {
        block[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(std::sin(0.1 * i));
    }
    return block;
}

// Times every block on its own and reports the 99th percentile and the maximum as fractions of the
// block period (goal: below 0.01), next to the same statistics of a plain copy of the block.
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
    const double p99 = times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))];
    state.counters["p99_of_period"] = p99 / kPeriodNs;
    state.counters["max_of_period"] = times.back() / kPeriodNs;
    state.SetItemsProcessed(state.iterations() * kBlocksPerRound);
}

// A collection of 3 s at 44.1 kHz, restarted whenever it is done, with the clip check on every block.
void BM_CalibratorRecordBlock(benchmark::State& state) {
    dialogs::CalibratorRecorder recorder;
    recorder.Resize(dialogs::CalibratorBufferLength(3, kRate));
    recorder.BeginCollect();
    const std::vector<float> block = Block();
    TimeBlocks(state, [&](int) {
        if (recorder.Done()) {
            recorder.BeginCollect();
        }
        recorder.ProcessRecordBuffer(block.data(), block.size());
    });
    benchmark::DoNotOptimize(recorder.TakeClip());
}
BENCHMARK(BM_CalibratorRecordBlock);

// Reference: copying the block into a buffer of the same size.
void BM_CopyBlock(benchmark::State& state) {
    std::vector<float> buffer(dialogs::CalibratorBufferLength(3, kRate));
    const std::vector<float> block = Block();
    std::size_t fill = 0;
    TimeBlocks(state, [&](int) {
        if (fill + kFrames > buffer.size()) {
            fill = 0;
        }
        std::memcpy(buffer.data() + fill, block.data(), kFrames * sizeof(float));
        fill += kFrames;
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_CopyBlock);

}  // namespace

BENCHMARK_MAIN();
