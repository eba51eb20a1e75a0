// Real-data FFT of one fixed length between multi-channel waves and spectra (FFTW single precision).
#pragma once

#include "common/text/Types.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

struct fftwf_plan_s;

namespace vorlix::plugin {

/// Forward and backward real transforms of length N between waves and complex bins (FFTW's real-to-complex
/// and complex-to-real transforms). The forward direction scales its input by 1/N, the backward one does
/// not, so a round trip gives back the input. The object's two buffers serve every call: one thread at a time.
/// The halfcomplex packing of FFTW's real-to-real layout is offered for callers that hold that layout.
class CZbFFT {
public:
    /// Makes both plans for length n; throws VxError "fft length must be >= 2" for n below 2.
    explicit CZbFFT(unsigned n);
    /// Destroys the plans and the buffers.
    ~CZbFFT();
    CZbFFT(const CZbFFT&) = delete;
    CZbFFT& operator=(const CZbFFT&) = delete;

    /// Forward transform of every wave channel (N samples each) into the spectrum channel of the same index.
    void WaveToSpectrum(const std::vector<common::vaf>& wave, std::vector<common::vac>& spectrum);
    /// Backward transform of every spectrum channel into the wave channel of the same index (at most N samples).
    void SpectrumToWave(const std::vector<common::vac>& spectrum, std::vector<common::vaf>& wave);

    /// The input of ExecuteForward: N samples that the caller fills (already scaled as it wishes); they stay as
    /// written until the next write (zeros at first).
    std::span<float> ForwardInput() { return {input_.get(), n_}; }
    /// Forward transform of ForwardInput() as it is into spectrum channel `channel`; bins from R on become zero.
    void ExecuteForward(std::vector<common::vac>& spectrum, std::size_t channel);
    /// Backward transform of spectrum channel `channel`; the N samples stay valid until the next backward
    /// transform.
    std::span<const float> ExecuteBackward(const std::vector<common::vac>& spectrum, std::size_t channel);
    /// Backward transform of spectrum channel `channel` that may overwrite its bins (saves a copy when the
    /// caller needs them no more); the result lives where ExecuteBackward's does.
    std::span<const float> ConsumeBackward(std::vector<common::vac>& spectrum, std::size_t channel);

    /// Unpacks a halfcomplex array of N values into spectrum channel `channel`; other bins become zero.
    void HalfcomplexToComplex(std::span<const float> halfcomplex, std::vector<common::vac>& spectrum,
                              std::size_t channel) const;
    /// Packs spectrum channel `channel` into a halfcomplex array of N values; bins from R on are ignored.
    void ComplexToHalfcomplex(const std::vector<common::vac>& spectrum, std::size_t channel,
                              std::span<float> halfcomplex) const;
    /// The common sample count of the wave channels, 0 for none; throws VxError when lengths differ.
    static std::size_t GetWaveLength(const std::vector<common::vaf>& wave);
    /// Checks a halfcomplex array and a spectrum channel before packing or unpacking (throws VxError).
    void CheckSpectrum(std::span<const float> halfcomplex, const std::vector<common::vac>& spectrum,
                       std::size_t channel) const;
    /// Checks that spectrum channel `channel` exists and holds at least R bins (throws VxError).
    void CheckSpectrumChannel(const std::vector<common::vac>& spectrum, std::size_t channel) const;

    /// The transform length N.
    unsigned Length() const { return n_; }
    /// The number of real parts of the halfcomplex layout, N/2 + 1.
    unsigned RealParts() const { return r_; }
    /// The number of imaginary parts of the halfcomplex layout.
    unsigned ImagParts() const { return i_; }

private:
    struct FftwFree {
        void operator()(float* p) const;
    };
    struct PlanDestroy {
        void operator()(fftwf_plan_s* plan) const;
    };
    using Plan = std::unique_ptr<fftwf_plan_s, PlanDestroy>;

    void DestroyPlans();

    /// Whether FFTW may read or write these bins in place of the plan's own buffer (same alignment).
    bool UsableInPlace(const common::vac& bins) const;

    unsigned n_;
    unsigned r_;
    unsigned i_;
    float scale_;
    // The real samples: the forward input, and the backward result.
    std::unique_ptr<float[], FftwFree> input_;
    std::unique_ptr<float[], FftwFree> time_;
    // R complex bins: the forward result and the backward input when a caller's bins cannot serve.
    std::unique_ptr<float[], FftwFree> bins_;
    int binsAlignment_ = 0;  // FFTW's alignment class of bins_, which the plans were made for
    Plan forward_;
    Plan backward_;
};

}  // namespace vorlix::plugin
