// The equaliser's cost per hop against two bare transforms, and the worst call time against the block deadline.
#include "bench/common/SmokeRun.h"
#include "plugin/eq/CZbVSTEq.h"
#include "plugin/ola/CZbOLA.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>

#include <benchmark/benchmark.h>

namespace {

using Clock = std::chrono::steady_clock;
using vorlix::common::vac;
using vorlix::common::vaf;

std::vector<float> Noise(std::size_t n) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x) {
        v = value(random);
    }
    return x;
}

// One real-to-complex and one complex-to-real transform of length n on their own buffers: the reference.
class TwoTransforms {
public:
    explicit TwoTransforms(unsigned n)
        : a_(fftwf_alloc_real(n), &fftwf_free),
          b_(fftwf_alloc_complex(n / 2 + 1), &fftwf_free),
          c_(fftwf_alloc_real(n), &fftwf_free),
          forward_(fftwf_plan_dft_r2c_1d(static_cast<int>(n), a_.get(), b_.get(), FFTW_ESTIMATE), &fftwf_destroy_plan),
          backward_(fftwf_plan_dft_c2r_1d(static_cast<int>(n), b_.get(), c_.get(), FFTW_ESTIMATE),
                    &fftwf_destroy_plan) {
        const auto input = Noise(n);
        std::copy(input.begin(), input.end(), a_.get());
    }

    /// Runs both transforms once; the input stays as it is, so the values stay bounded.
    void Run() {
        fftwf_execute(forward_.get());
        fftwf_execute(backward_.get());
        benchmark::DoNotOptimize(c_.get()[0]);
    }

private:
    std::unique_ptr<float, decltype(&fftwf_free)> a_;
    std::unique_ptr<fftwf_complex, decltype(&fftwf_free)> b_;
    std::unique_ptr<float, decltype(&fftwf_free)> c_;
    std::unique_ptr<fftwf_plan_s, decltype(&fftwf_destroy_plan)> forward_;
    std::unique_ptr<fftwf_plan_s, decltype(&fftwf_destroy_plan)> backward_;
};

intptr_t Host(AEffect*, int32_t op, int32_t, intptr_t, void*, float) { return op == audioMasterVersion ? 2400 : 0; }

// A resumed equaliser with FFT length n and the host's block length.
void StartEqualiser(vorlix::plugin::CZbVSTEq& eq, unsigned n, int32_t block) {
    eq.Effect()->dispatcher(eq.Effect(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
    eq.Effect()->dispatcher(eq.Effect(), effSetBlockSize, 0, block, nullptr, 0.0f);
    eq.setParameter(0, (std::log2(static_cast<float>(n)) - 8.0f) / 8.0f);
    eq.resume();
}

// The equaliser's processReplacing over a stream (its engine, gains and lock, as a host calls it); counters:
// ns per hop and its ratio to two bare transforms. Each round runs the plug-in over a whole number of hops and
// then as many reference pairs; the fastest round of each side counts, since load on the machine can only slow
// a round down.
void BM_OlaPerHop(benchmark::State& state) {
    const auto n = static_cast<unsigned>(state.range(0));
    const auto block = static_cast<std::size_t>(state.range(1));
    vorlix::plugin::CZbVSTEq eq(&Host, {});
    StartEqualiser(eq, n, static_cast<int32_t>(block));
    // An engine of the same FFT length, only for its frame geometry.
    const vorlix::plugin::CZbOLA geometry(1, n, n, [](std::vector<vac>&) {});
    TwoTransforms reference(n);
    std::vector<float> source = Noise(block);
    std::vector<float> buffer(block);
    // The plug-in reads the noise and writes the buffer, so the input stays the same.
    float* inputs[] = {source.data()};
    float* outputs[] = {buffer.data()};
    const auto frames = static_cast<int32_t>(block);
    // A round is the shortest run of blocks that spans a whole number of hops, so every round cuts the same
    // number of frames.
    const std::size_t common = std::gcd<std::size_t>(geometry.Hop(), block);
    const std::size_t blocksPerRound = geometry.Hop() / common;
    const std::size_t hopsPerRound = block / common;
    // Past the start, where no frame is cut until W samples have arrived, every round cuts hopsPerRound frames.
    for (std::size_t fed = 0; fed < geometry.FftLength() + geometry.WindowLength(); fed += block) {
        eq.processReplacing(inputs, outputs, frames);
    }
    double perHop = std::numeric_limits<double>::infinity();
    double perPair = std::numeric_limits<double>::infinity();
    for (auto _ : state) {
        auto start = Clock::now();
        for (std::size_t i = 0; i < blocksPerRound; ++i) {
            eq.processReplacing(inputs, outputs, frames);
        }
        perHop = std::min(perHop, std::chrono::duration<double>(Clock::now() - start).count() / hopsPerRound);
        start = Clock::now();
        for (std::size_t i = 0; i < hopsPerRound; ++i) {
            reference.Run();
        }
        perPair = std::min(perPair, std::chrono::duration<double>(Clock::now() - start).count() / hopsPerRound);
    }
    state.counters["ns_per_hop"] = perHop * 1e9;
    state.counters["ref_ns"] = perPair * 1e9;
    state.counters["ratio"] = perHop / perPair;
}

void OlaArguments(benchmark::internal::Benchmark* b) {
    for (int n = 512; n <= 65536; n *= 2) {
        for (int block : {64, 256, 1024}) {
            b->Args({n, block});
        }
    }
}
BENCHMARK(BM_OlaPerHop)->Apply(OlaArguments)->MinTime(vorlix::bench::AtLeast(0.3));

// processReplacing with the host's block at 44.1 kHz: p99 and maximum call time against the block's deadline.
void BM_ProcessDeadline(benchmark::State& state) {
    const auto n = static_cast<unsigned>(state.range(0));
    const auto block = static_cast<int32_t>(state.range(1));
    vorlix::plugin::CZbVSTEq eq(&Host, {});
    StartEqualiser(eq, n, block);
    const std::vector<float> in = Noise(static_cast<std::size_t>(block));
    std::vector<float> out(in.size());
    float* inputs[] = {const_cast<float*>(in.data())};
    float* outputs[] = {out.data()};
    std::vector<double> times;
    times.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        eq.processReplacing(inputs, outputs, block);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double deadline = block / 44100.0;
    state.counters["p99_us"] = times[times.size() * 99 / 100] * 1e6;
    state.counters["max_us"] = times.back() * 1e6;
    state.counters["p99_of_deadline"] = times[times.size() * 99 / 100] / deadline;
    state.counters["max_of_deadline"] = times.back() / deadline;
}
BENCHMARK(BM_ProcessDeadline)->Args({512, 512})->Args({4096, 512})->Args({65536, 512})->Args({65536, 64})->MinTime(vorlix::bench::AtLeast(1.0));

}  // namespace

BENCHMARK_MAIN();
