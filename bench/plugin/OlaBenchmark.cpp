// Overlap-add cost per hop against two bare transforms, and the worst call time against the block deadline.
#include "plugin/eq/CZbVSTEq.h"
#include "plugin/ola/CZbOLA.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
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

// Seconds for one forward and one backward real transform of length n (best of several runs).
double TwoTransforms(unsigned n) {
    float* a = fftwf_alloc_real(n);
    float* b = fftwf_alloc_real(n);
    const auto input = Noise(n);
    std::copy(input.begin(), input.end(), a);
    fftwf_plan forward = fftwf_plan_r2r_1d(static_cast<int>(n), a, b, FFTW_R2HC, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_r2r_1d(static_cast<int>(n), b, a, FFTW_HC2R, FFTW_ESTIMATE);
    const int repeats = std::max(4, static_cast<int>((1u << 22) / n));
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < repeats; ++i) {
            fftwf_execute(forward);
            fftwf_execute(backward);
            benchmark::DoNotOptimize(a[0]);
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count() / repeats);
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
    fftwf_free(a);
    fftwf_free(b);
    return best;
}

// DoOLA over a stream with a gain callback; counters: ns per hop and the ratio to two bare transforms.
void BM_OlaPerHop(benchmark::State& state) {
    const auto n = static_cast<unsigned>(state.range(0));
    const auto block = static_cast<std::size_t>(state.range(1));
    vaf gains(n / 2, 0.5f);
    vorlix::plugin::CZbOLA ola(1, n, std::max<unsigned>(n, static_cast<unsigned>(block)), [&](std::vector<vac>& spectra) {
        auto& bins = spectra[0];
        bins[0] = {};
        for (std::size_t b = 1; b < bins.size(); ++b) {
            bins[b] *= gains[b - 1];
        }
    });
    const std::vector<float> source = Noise(block);
    std::vector<float> buffer(block);
    float* channels[] = {buffer.data()};
    std::size_t samples = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buffer.begin());
        ola.DoOLA(channels, block);
        samples += block;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double perHop = seconds / (static_cast<double>(samples) / ola.Hop());
    const double reference = TwoTransforms(n);
    state.counters["ns_per_hop"] = perHop * 1e9;
    state.counters["ref_ns"] = reference * 1e9;
    state.counters["ratio"] = perHop / reference;
}

void OlaArguments(benchmark::internal::Benchmark* b) {
    for (int n = 512; n <= 65536; n *= 2) {
        for (int block : {64, 256, 1024}) {
            b->Args({n, block});
        }
    }
}
BENCHMARK(BM_OlaPerHop)->Apply(OlaArguments)->MinTime(0.3);

intptr_t Host(AEffect*, int32_t op, int32_t, intptr_t, void*, float) { return op == audioMasterVersion ? 2400 : 0; }

// processReplacing with the host's block at 44.1 kHz: p99 and maximum call time against the block's deadline.
void BM_ProcessDeadline(benchmark::State& state) {
    const auto n = static_cast<unsigned>(state.range(0));
    const auto block = static_cast<int32_t>(state.range(1));
    vorlix::plugin::CZbVSTEq eq(&Host, {});
    eq.Effect()->dispatcher(eq.Effect(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
    eq.Effect()->dispatcher(eq.Effect(), effSetBlockSize, 0, block, nullptr, 0.0f);
    eq.setParameter(0, (std::log2(static_cast<float>(n)) - 8.0f) / 8.0f);
    eq.resume();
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
BENCHMARK(BM_ProcessDeadline)->Args({512, 512})->Args({4096, 512})->Args({65536, 512})->Args({65536, 64})->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
