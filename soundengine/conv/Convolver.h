// Zero-latency FIR convolution: a direct head and a uniformly partitioned FFT tail.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace vorlix::soundengine {

/// Convolves a stream with an impulse response of any length, with no added delay, one sample at a time.
class Convolver {
public:
    /// Builds the convolver for the response h (at least one tap).
    explicit Convolver(std::vector<float> h);
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    /// Filters `frames` samples from `in` into `out` (they may be the same buffer).
    void process(const float* in, float* out, std::size_t frames);
    /// Clears the history.
    void reset();

private:
    struct Plans;
    void finishBlock();

    static constexpr std::size_t kPart = 64;
    std::vector<float> head_;                         // taps [0, kPart)
    std::vector<std::vector<std::complex<float>>> segments_;  // spectra of the tail partitions
    std::vector<std::vector<std::complex<float>>> spectra_;   // spectra of past input blocks, newest first ring
    std::size_t newest_ = 0;
    std::vector<float> history_;   // last kPart input samples, ring for the head
    std::size_t historyPos_ = 0;
    std::vector<float> block_;     // input block being collected
    std::vector<float> tail_;      // tail output of the current block
    std::vector<float> overlap_;   // second half carried to the next block
    std::size_t pos_ = 0;
    std::unique_ptr<Plans> plans_;
};

}  // namespace vorlix::soundengine
