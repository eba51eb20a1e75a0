// Real-data FFT of one fixed length between multi-channel waves and spectra (FFTW single precision).
#include "plugin/fft/CZbFFT.h"

#include "platform/core/VxError.h"

#include <fftw3.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <limits>
#include <new>
#include <mutex>
#include <string>
#include <type_traits>

namespace vorlix::plugin {

namespace {

// The fftwf_ calls must work on the same 32-bit IEEE float that the wave and spectrum vectors
// hold, so that the casts between float pairs, std::complex<float> and fftwf_complex below line
// up.
static_assert(std::is_same_v<decltype(fftwf_alloc_real(1)), float*> && sizeof(float) == 4 &&
                  std::numeric_limits<float>::is_iec559,
              "FFT-Wrapper and FFTW use different precision");

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts text longer than 255 characters instead of writing past the stack buffer.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Both directions need one spectrum channel per wave channel.
void CheckChannelCounts(std::size_t spectrumChannels, std::size_t waveChannels) {
    if (spectrumChannels != waveChannels) {
        // For example, 2 spectrum channels against 1 wave channel fails before any transform runs.
        throw platform::VxError(Format("channel number mismatch (spec has %u channels, wave has %u channels)",
                                       static_cast<unsigned>(spectrumChannels), static_cast<unsigned>(waveChannels)));
    }
}

// The planner shares tables between plans; every library that plans makes it thread-safe once.
void MakePlannerThreadSafe() {
    static std::once_flag once;
    // call_once runs the switch exactly once, even when several CZbFFT objects are built at the
    // same time on different threads.
    std::call_once(once, [] { fftwf_make_planner_thread_safe(); });
}

}  // namespace

void CZbFFT::FftwFree::operator()(float* p) const { fftwf_free(p); }

void CZbFFT::PlanDestroy::operator()(fftwf_plan_s* plan) const { fftwf_destroy_plan(plan); }

// Example: n = 8 gives r_ = 5 and i_ = 3 (bins 0 and 4 are real), and n = 7 gives r_ = 4 and i_ =
// 3.
CZbFFT::CZbFFT(unsigned n) : n_(n), r_(n / 2 + 1), i_(n % 2 == 0 ? n / 2 - 1 : (n - 1) / 2), scale_(0.0f) {
    if (n < 2) {
        throw platform::VxError("fft length must be >= 2");
    }
    // Set only after the length check, so the divisor is at least 2 here.
    scale_ = 1.0f / static_cast<float>(n);
    input_.reset(fftwf_alloc_real(n));
    time_.reset(fftwf_alloc_real(n));
    // R complex bins stored as 2 R floats, the (real, imaginary) layout of fftwf_complex.
    bins_.reset(fftwf_alloc_real(2 * r_));
    if (!input_ || !time_ || !bins_) {
        // Buffers that were allocated are already owned by their unique_ptrs, so they are freed as
        // the exception leaves the constructor.
        throw std::bad_alloc();
    }
    // The new-array execute calls need arrays with the alignment the plan was made for;
    // UsableInPlace compares a caller's bins against this value.
    binsAlignment_ = fftwf_alignment_of(bins_.get());
    MakePlannerThreadSafe();
    // FFTW_ESTIMATE leaves the arrays untouched while planning and takes a few milliseconds even for 65536.
    auto* bins = reinterpret_cast<fftwf_complex*>(bins_.get());
    // The forward transform keeps its input (FFTW's default for real-to-complex transforms).
    forward_.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(n), input_.get(), bins, FFTW_ESTIMATE));
    // The backward result goes to time_ rather than input_, so ForwardInput keeps its samples
    // across backward transforms.
    backward_.reset(fftwf_plan_dft_c2r_1d(static_cast<int>(n), bins, time_.get(), FFTW_ESTIMATE));
    if (!forward_ || !backward_) {
        // A throwing constructor runs no destructor, so any plan that was made is released here.
        DestroyPlans();
        throw platform::VxError("fft plan could not be created");
    }
    // Zeroing follows planning, and ForwardInput starts out all zeros as promised.
    std::fill_n(input_.get(), n, 0.0f);
    std::fill_n(time_.get(), n, 0.0f);
    std::fill_n(bins_.get(), 2 * r_, 0.0f);
}

// The plans go first, while the buffers they were made on still exist.
CZbFFT::~CZbFFT() { DestroyPlans(); }

void CZbFFT::DestroyPlans() {
    forward_.reset();
    backward_.reset();
}

std::size_t CZbFFT::GetWaveLength(const std::vector<common::vaf>& wave) {
    if (wave.empty()) {
        return 0;
    }
    // Example: channels of 512 and 512 samples give 512, while 512 and 511 throw.
    const std::size_t length = wave[0].size();
    for (const auto& channel : wave) {
        if (channel.size() != length) {
            throw platform::VxError("internal error: wave channels with different sample number detected");
        }
    }
    return length;
}

void CZbFFT::CheckSpectrum(std::span<const float> halfcomplex, const std::vector<common::vac>& spectrum,
                           std::size_t channel) const {
    if (halfcomplex.size() != n_) {
        throw platform::VxError("internal error: fftw spectrum buffer has wrong size");
    }
    CheckSpectrumChannel(spectrum, channel);
}

void CZbFFT::CheckSpectrumChannel(const std::vector<common::vac>& spectrum, std::size_t channel) const {
    if (channel >= spectrum.size()) {
        throw platform::VxError(Format("Input spectrum contains only %u channels, but index %u is requested.",
                                       static_cast<unsigned>(spectrum.size()), static_cast<unsigned>(channel)));
    }
    // More than R bins are allowed; the bins beyond R are set to zero by unpacking and by the
    // forward transform.
    if (spectrum[channel].size() < r_) {
        throw platform::VxError(Format("Input spectrum contains only %u bins, but %u real parts are available.",
                                       static_cast<unsigned>(spectrum[channel].size()), r_));
    }
}

bool CZbFFT::UsableInPlace(const common::vac& bins) const {
    // Complex floats are laid out as (real, imaginary) pairs of floats.
    return fftwf_alignment_of(const_cast<float*>(reinterpret_cast<const float*>(bins.data()))) == binsAlignment_;
}

void CZbFFT::HalfcomplexToComplex(std::span<const float> halfcomplex, std::vector<common::vac>& spectrum,
                                  std::size_t channel) const {
    CheckSpectrum(halfcomplex, spectrum, channel);
    common::vac& bins = spectrum[channel];
    const float* hc = halfcomplex.data();
    // Complex floats are laid out as (real, imaginary) pairs of floats.
    float* out = reinterpret_cast<float*>(bins.data());
    // Example with N = 8: hc holds r0 r1 r2 r3 r4 i3 i2 i1, so bin k takes hc[k] and hc[8 - k] for
    // k = 1..3.
    out[0] = hc[0];
    out[1] = 0.0f;
    for (unsigned k = 1; k <= i_; ++k) {
        out[2 * k] = hc[k];
        out[2 * k + 1] = hc[n_ - k];
    }
    if (n_ % 2 == 0) {
        // Float index N is the real part of bin N/2, which has no imaginary part in hc.
        out[n_] = hc[n_ / 2];
        out[n_ + 1] = 0.0f;
    }
    std::fill(bins.begin() + r_, bins.end(), std::complex<float>{});
}

void CZbFFT::ComplexToHalfcomplex(const std::vector<common::vac>& spectrum, std::size_t channel,
                                  std::span<float> halfcomplex) const {
    CheckSpectrum(halfcomplex, spectrum, channel);
    const float* in = reinterpret_cast<const float*>(spectrum[channel].data());
    float* hc = halfcomplex.data();
    // Imaginary parts of bin 0, and of bin N/2 when N is even, have no place in the packing and
    // are dropped.
    hc[0] = in[0];
    for (unsigned k = 1; k <= i_; ++k) {
        hc[k] = in[2 * k];
        hc[n_ - k] = in[2 * k + 1];
    }
    if (n_ % 2 == 0) {
        hc[n_ / 2] = in[n_];
    }
}

void CZbFFT::ExecuteForward(std::vector<common::vac>& spectrum, std::size_t channel) {
    CheckSpectrumChannel(spectrum, channel);
    common::vac& bins = spectrum[channel];
    // In place, FFTW writes straight into the caller's bins; otherwise the result lands in bins_
    // and R bins are copied out.
    if (UsableInPlace(bins)) {
        fftwf_execute_dft_r2c(forward_.get(), input_.get(), reinterpret_cast<fftwf_complex*>(bins.data()));
    } else {
        fftwf_execute(forward_.get());
        const auto* result = reinterpret_cast<const std::complex<float>*>(bins_.get());
        std::copy_n(result, r_, bins.begin());
    }
    // Bin 0, and bin N/2 of an even length, are real.
    bins[0].imag(0.0f);
    if (n_ % 2 == 0) {
        bins[n_ / 2].imag(0.0f);
    }
    std::fill(bins.begin() + r_, bins.end(), std::complex<float>{});
}

std::span<const float> CZbFFT::ExecuteBackward(const std::vector<common::vac>& spectrum, std::size_t channel) {
    CheckSpectrumChannel(spectrum, channel);
    // The complex-to-real transform overwrites its input: it works on a copy of the caller's bins.
    std::copy_n(spectrum[channel].begin(), r_, reinterpret_cast<std::complex<float>*>(bins_.get()));
    fftwf_execute(backward_.get());
    // This view of time_ is overwritten by the next backward transform of either kind.
    return {time_.get(), n_};
}

std::span<const float> CZbFFT::ConsumeBackward(std::vector<common::vac>& spectrum, std::size_t channel) {
    CheckSpectrumChannel(spectrum, channel);
    common::vac& bins = spectrum[channel];
    // With mismatched alignment, the copying path keeps the result the same.
    if (!UsableInPlace(bins)) {
        return ExecuteBackward(spectrum, channel);
    }
    // The caller's bins are overwritten here.
    fftwf_execute_dft_c2r(backward_.get(), reinterpret_cast<fftwf_complex*>(bins.data()), time_.get());
    return {time_.get(), n_};
}

void CZbFFT::WaveToSpectrum(const std::vector<common::vaf>& wave, std::vector<common::vac>& spectrum) {
    CheckChannelCounts(spectrum.size(), wave.size());
    const std::size_t length = GetWaveLength(wave);
    // The forward direction needs exactly N samples per channel; an empty wave list passes only
    // with an empty spectrum list.
    if (length != n_) {
        throw platform::VxError(
            Format("waveform has invalid length (%u, FFTLen: %u)", static_cast<unsigned>(length), n_));
    }
    float* time = input_.get();
    for (std::size_t c = 0; c < wave.size(); ++c) {
        const float* in = wave[c].data();
        for (unsigned j = 0; j < n_; ++j) {
            // Applies the forward 1/N scaling while the input is copied, so that a backward
            // transform returns the original samples.
            time[j] = scale_ * in[j];
        }
        ExecuteForward(spectrum, c);
    }
}

void CZbFFT::SpectrumToWave(const std::vector<common::vac>& spectrum, std::vector<common::vaf>& wave) {
    CheckChannelCounts(spectrum.size(), wave.size());
    const std::size_t length = GetWaveLength(wave);
    // Shorter waves receive the first `length` samples of each N-sample result; for example, with
    // N = 8 and 5 samples, samples 5 to 7 are discarded.
    if (length > n_) {
        throw platform::VxError(
            Format("waveform has invalid length (%u, FFTLen: %u)", static_cast<unsigned>(length), n_));
    }
    for (std::size_t c = 0; c < spectrum.size(); ++c) {
        const std::span<const float> result = ExecuteBackward(spectrum, c);
        std::copy_n(result.begin(), length, wave[c].begin());
    }
}

}  // namespace vorlix::plugin
