// Overlap-add engine: filters a continuous multi-channel stream block by block in the frequency domain.
#pragma once

#include "common/text/Types.h"
#include "plugin/fft/CZbFFT.h"
#include "platform/core/PriorityMutex.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vorlix::plugin {

/// Receives the spectra of all channels of one frame (N/2 + 1 bins each) and may change every bin.
using SpectrumCallback = std::function<void(std::vector<common::vac>& spectra)>;

/// Cuts Hann-windowed, zero-padded frames with 50 % overlap from the input, hands their spectra to a
/// callback, transforms back, fades the frame edges and overlap-adds them. The output is the filtered
/// input delayed by exactly N samples; output blocks have the length of the input blocks.
class CZbOLA {
public:
    /// Makes an engine for `channels` channels, FFT length LargestPowerOfTwo(requestedLength) and blocks of
    /// up to blockLength samples; throws VxError for an empty callback or unusable sizes.
    CZbOLA(unsigned channels, unsigned requestedLength, unsigned blockLength, SpectrumCallback callback);
    /// Frees the transform and every buffer; no block may be in progress.
    ~CZbOLA();
    CZbOLA(const CZbOLA&) = delete;
    CZbOLA& operator=(const CZbOLA&) = delete;

    /// Sets new sizes, allocates every buffer and window, makes the transform and resets the stream; a
    /// refused configuration (VxError) leaves the engine unchanged.
    void Configure(unsigned channels, unsigned requestedLength, unsigned blockLength);
    /// Starts a new stream: every queue and the tails become zero, the output starts with W + pad zeros.
    void Reset();
    /// Processes one block in place: one array per channel, all of the length of channel 0.
    void DoOLA(std::vector<common::vaf>& block);
    /// Processes `frames` samples of every channel in place.
    void DoOLA(std::span<float* const> block, std::size_t frames);
    /// Processes `frames` samples of every input channel into the output channel of the same index; an output
    /// may be its input. A refused block leaves the outputs equal to the inputs.
    void DoOLA(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames);

    /// The channel count.
    unsigned Channels() const { return channels_; }
    /// The FFT length N, also the latency in samples.
    unsigned FftLength() const { return n_; }
    /// The analysis window length W.
    unsigned WindowLength() const { return w_; }
    /// The frame advance W/2.
    unsigned Hop() const { return hop_; }
    /// The zero padding at each end of a frame.
    unsigned Pad() const { return pad_; }
    /// The part of a frame carried into the following frames, N - hop.
    unsigned Tail() const { return tail_; }
    /// The length of each input queue: the most samples one call can bring.
    std::size_t QueueLength() const { return queueLength_; }

private:
    void DeleteFFT();
    // Reset without taking the lock.
    void ClearStream();
    void ProcessFrame(std::size_t readOffset);

    platform::PriorityMutex lock_;  // the processing thread takes it for every call
    SpectrumCallback callback_;
    unsigned channels_ = 0;
    unsigned n_ = 0;
    unsigned w_ = 0;
    unsigned hop_ = 0;
    unsigned pad_ = 0;
    unsigned tail_ = 0;
    std::unique_ptr<CZbFFT> fft_;
    std::size_t queueLength_ = 0;
    std::size_t outputQueueLength_ = 0;
    // The queues hold their samples at [start, start + fill); they move to the front only when an append
    // would run past the end, so short blocks do not move the whole queue every call.
    std::size_t inputStart_ = 0;
    std::size_t inputFill_ = 0;
    std::size_t outputStart_ = 0;
    std::size_t outputFill_ = 0;
    std::vector<common::vaf> inputQueues_;
    std::vector<common::vaf> outputQueues_;
    std::vector<common::vaf> tails_;
    std::vector<common::vac> spectra_;
    common::vaf analysisWindow_;
    common::vaf scaledWindow_;  // the analysis window times 1/N
    common::vaf edgeWindow_;
};

/// The equaliser's gains in one pass: bin 0 (the mean) becomes zero and bin b, for 1 <= b <= gains.size()
/// within the bins, is multiplied by gains[b - 1].
void ApplyBinGains(common::vac& bins, std::span<const float> gains);

/// For n >= 2 the largest power of two not above n (and its exponent); n itself with exponent 0 otherwise.
unsigned LargestPowerOfTwo(unsigned n, unsigned* exponent = nullptr);

/// The periodic Hann window of length n: w[i] = 0.5 - 0.5 cos(2 pi i / n).
common::vaf MakeHannWindow(unsigned n);

}  // namespace vorlix::plugin
