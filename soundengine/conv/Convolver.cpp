// Zero-latency FIR convolution: a direct head and a uniformly partitioned FFT tail.
#include "soundengine/conv/Convolver.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace vorlix::soundengine {

namespace {

/// FFTW's planner is shared by every library in the process: make it thread-safe once.
void makePlannerThreadSafe()
{
    static std::once_flag once;
    // call_once runs the FFTW switch a single time per process, before any plan is made.
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

/// FFTW plans and buffers of size 2·kPart.
struct Convolver::Plans {
    float* time = nullptr;
    fftwf_complex* freq = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    explicit Plans(std::size_t n)
    {
        makePlannerThreadSafe();
        // time holds n reals and freq n/2+1 bins, the size of a real-input spectrum; both plans
        // work on these two buffers, so every transform copies data in and out.
        time = fftwf_alloc_real(n);
        freq = fftwf_alloc_complex(n / 2 + 1);
        // FFTW_ESTIMATE picks a plan without trial runs, so planning does not write into the
        // buffers.
        forward = fftwf_plan_dft_r2c_1d(static_cast<int>(n), time, freq, FFTW_ESTIMATE);
        inverse = fftwf_plan_dft_c2r_1d(static_cast<int>(n), freq, time, FFTW_ESTIMATE);
    }
    ~Plans()
    {
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(inverse);
        fftwf_free(time);
        fftwf_free(freq);
    }
    Plans(const Plans&) = delete;
    Plans& operator=(const Plans&) = delete;
};

Convolver::Convolver(std::vector<float> h)
    : history_(kPart, 0.0f), block_(kPart, 0.0f), tail_(kPart, 0.0f), overlap_(kPart, 0.0f)
{
    // An empty response becomes a single unit tap, so head_ always has at least one tap.
    if (h.empty()) {
        h.push_back(1.0f);
    }
    // Up to kPart taps are applied directly in process, sample by sample, so they add no delay.
    head_.assign(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(std::min(h.size(), kPart)));
    const std::size_t n = 2 * kPart;
    plans_ = std::make_unique<Plans>(n);
    // Each further 64-tap chunk is zero-padded to 128 before its transform, so a circular product
    // of two padded blocks equals their linear convolution; 200 taps give chunks at 64, 128 and
    // 192, the last holding 8 taps.
    for (std::size_t start = kPart; start < h.size(); start += kPart) {
        std::fill(plans_->time, plans_->time + n, 0.0f);
        std::size_t count = std::min(kPart, h.size() - start);
        std::copy(h.begin() + static_cast<std::ptrdiff_t>(start),
                  h.begin() + static_cast<std::ptrdiff_t>(start + count), plans_->time);
        fftwf_execute(plans_->forward);
        std::vector<std::complex<float>> spectrum(n / 2 + 1);
        for (std::size_t k = 0; k <= n / 2; ++k) {
            spectrum[k] = {plans_->freq[k][0], plans_->freq[k][1]};
        }
        segments_.push_back(std::move(spectrum));
    }
    // One input spectrum slot per segment, all zero, which stands for silence before the first
    // block.
    spectra_.assign(segments_.size(), std::vector<std::complex<float>>(n / 2 + 1));
}

Convolver::~Convolver() = default;

void Convolver::reset()
{
    std::fill(history_.begin(), history_.end(), 0.0f);
    std::fill(block_.begin(), block_.end(), 0.0f);
    std::fill(tail_.begin(), tail_.end(), 0.0f);
    std::fill(overlap_.begin(), overlap_.end(), 0.0f);
    // The segment spectra of the response are kept, only the input state is cleared.
    for (auto& s : spectra_) {
        std::fill(s.begin(), s.end(), std::complex<float>());
    }
    pos_ = 0;
    historyPos_ = 0;
    newest_ = 0;
}

void Convolver::finishBlock()
{
    // The block just collected becomes the newest input spectrum; the tail of the next block is
    // the sum over partitions j of input block (next − 1 − j) times tail segment j.
    const std::size_t n = 2 * kPart;
    // With a response of at most kPart taps there is no tail and tail_ stays zero.
    if (segments_.empty()) {
        return;
    }
    std::fill(plans_->time, plans_->time + n, 0.0f);
    std::copy(block_.begin(), block_.end(), plans_->time);
    fftwf_execute(plans_->forward);
    // The ring index steps backwards, so slot (newest_ + j) holds the block j blocks back and the
    // oldest is overwritten; with 3 slots newest_ goes 0, 2, 1, 0.
    newest_ = (newest_ + spectra_.size() - 1) % spectra_.size();
    auto& newest = spectra_[newest_];
    for (std::size_t k = 0; k <= n / 2; ++k) {
        newest[k] = {plans_->freq[k][0], plans_->freq[k][1]};
    }
    std::vector<std::complex<float>> sum(n / 2 + 1);
    for (std::size_t j = 0; j < segments_.size(); ++j) {
        const auto& x = spectra_[(newest_ + j) % spectra_.size()];
        const auto& h = segments_[j];
        for (std::size_t k = 0; k <= n / 2; ++k) {
            sum[k] += x[k] * h[k];
        }
    }
    for (std::size_t k = 0; k <= n / 2; ++k) {
        plans_->freq[k][0] = sum[k].real();
        plans_->freq[k][1] = sum[k].imag();
    }
    fftwf_execute(plans_->inverse);
    // FFTW's inverse is unscaled and returns n times the result.
    const float scale = 1.0f / static_cast<float>(n);
    for (std::size_t i = 0; i < kPart; ++i) {
        // The first half plus the carried overlap is the tail for the next kPart outputs; segment
        // 0 starts at tap 64, so the newest block first contributes one block later and no latency
        // is added.
        tail_[i] = plans_->time[i] * scale + overlap_[i];
        overlap_[i] = plans_->time[kPart + i] * scale;
    }
}

void Convolver::process(const float* in, float* out, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i) {
        const float x = in[i];
        // The head has at most kPart taps, so the backward walk reads at most kPart samples and
        // never reaches one already overwritten.
        history_[historyPos_] = x;
        double y = 0;
        std::size_t idx = historyPos_;
        for (float h : head_) {
            y += static_cast<double>(h) * history_[idx];
            idx = (idx == 0) ? kPart - 1 : idx - 1;
        }
        historyPos_ = (historyPos_ + 1) % kPart;
        block_[pos_] = x;
        // x and the tail value are read before out[i] is written, which lets in and out be the
        // same buffer.
        out[i] = static_cast<float>(y + tail_[pos_]);
        if (++pos_ == kPart) {
            pos_ = 0;
            // After the 64th sample of a block the tail for the next 64 outputs is computed.
            finishBlock();
        }
    }
}

}  // namespace vorlix::soundengine
