// Overlap-add engine: filters a continuous multi-channel stream block by block in the frequency domain.
#include "plugin/ola/CZbOLA.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorlix::plugin {

namespace {

// Moves the live part [start, start + fill) of every queue to the front.
void MoveToFront(std::vector<common::vaf>& queues, std::size_t& start, std::size_t fill) {
    if (start == 0) {
        return;
    }
    for (auto& queue : queues) {
        std::copy_n(queue.begin() + static_cast<std::ptrdiff_t>(start), fill, queue.begin());
    }
    start = 0;
}

}  // namespace

unsigned LargestPowerOfTwo(unsigned n, unsigned* exponent) {
    unsigned power = n;
    unsigned bits = 0;
    if (n >= 2) {
        power = 1;
        while (power <= n / 2) {
            power *= 2;
            ++bits;
        }
    }
    if (exponent != nullptr) {
        *exponent = bits;
    }
    return power;
}

common::vaf MakeHannWindow(unsigned n) {
    common::vaf window(n);
    for (unsigned i = 0; i < n; ++i) {
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
    }
    return window;
}

CZbOLA::CZbOLA(unsigned channels, unsigned requestedLength, unsigned blockLength, SpectrumCallback callback)
    : callback_(std::move(callback)) {
    if (!callback_) {
        throw platform::VxError("invalid spectrum callback passed");
    }
    Configure(channels, requestedLength, blockLength);
}

CZbOLA::~CZbOLA() { DeleteFFT(); }

void CZbOLA::DeleteFFT() { fft_.reset(); }

void CZbOLA::Configure(unsigned channels, unsigned requestedLength, unsigned blockLength) {
    DeleteFFT();
    const unsigned n = LargestPowerOfTwo(requestedLength);
    if (channels == 0 || n == 0) {
        throw platform::VxError("FFTLenght and Channel count must be > 0");
    }
    if (n < 4) {
        throw platform::VxError("FFT length must be at least 4");
    }
    channels_ = channels;
    n_ = n;
    w_ = static_cast<unsigned>(25ull * n / 32);
    w_ -= w_ % 2;
    hop_ = w_ / 2;
    pad_ = (n_ - w_) / 2;
    tail_ = n_ - hop_;
    // Twice the block length, as long as a block is not shorter than N; shorter blocks still need room for
    // a whole frame of input and W + pad samples of initial output.
    queueLength_ = 2 * static_cast<std::size_t>(std::max(blockLength, n_));
    // A call may bring a whole input queue of samples; before its block is taken out the output queue holds
    // up to W + pad samples more than that.
    outputQueueLength_ = queueLength_ + n_;

    inputQueues_.assign(channels_, common::vaf(queueLength_));
    outputQueues_.assign(channels_, common::vaf(outputQueueLength_));
    tails_.assign(channels_, common::vaf(tail_));
    spectra_.assign(channels_, common::vac(n_ / 2 + 1));
    analysisWindow_ = MakeHannWindow(w_);
    scaledWindow_.resize(w_);
    const float scale = 1.0f / static_cast<float>(n_);
    std::transform(analysisWindow_.begin(), analysisWindow_.end(), scaledWindow_.begin(),
                   [scale](float w) { return w * scale; });
    edgeWindow_ = MakeHannWindow(2 * pad_);
    fft_ = std::make_unique<CZbFFT>(n_);
    Reset();
}

void CZbOLA::Reset() {
    std::lock_guard guard(lock_);
    for (std::vector<common::vaf>* arrays : {&inputQueues_, &outputQueues_, &tails_}) {
        for (auto& array : *arrays) {
            std::fill(array.begin(), array.end(), 0.0f);
        }
    }
    for (auto& spectrum : spectra_) {
        std::fill(spectrum.begin(), spectrum.end(), std::complex<float>{});
    }
    inputStart_ = 0;
    inputFill_ = 0;
    outputStart_ = 0;
    outputFill_ = w_ + pad_;
}

void CZbOLA::DoOLA(std::vector<common::vaf>& block) {
    if (block.size() != channels_) {
        platform::DebugOutput("DoOLA: invalid number of channels passed");
        return;
    }
    std::vector<float*> pointers;
    pointers.reserve(block.size());
    for (auto& channel : block) {
        if (channel.size() != block[0].size()) {
            platform::DebugOutput("DoOLA: channels of different length passed");
            return;
        }
        pointers.push_back(channel.data());
    }
    DoOLA(pointers, block[0].size());
}

void CZbOLA::DoOLA(std::span<float* const> block, std::size_t frames) {
    std::lock_guard guard(lock_);
    if (block.size() != channels_) {
        platform::DebugOutput("DoOLA: invalid number of channels passed");
        return;
    }
    if (inputFill_ + frames > queueLength_) {
        platform::DebugOutput("DoOLA: try to write behind end of input buffer");
        return;
    }
    if (inputStart_ + inputFill_ + frames > queueLength_) {
        MoveToFront(inputQueues_, inputStart_, inputFill_);
    }
    for (unsigned c = 0; c < channels_; ++c) {
        std::copy_n(block[c], frames, inputQueues_[c].begin() + static_cast<std::ptrdiff_t>(inputStart_ + inputFill_));
    }
    inputFill_ += frames;

    const std::size_t frameCount = inputFill_ < w_ ? 0 : (inputFill_ - w_) / hop_ + 1;
    for (std::size_t j = 0; j < frameCount; ++j) {
        ProcessFrame(inputStart_ + j * hop_);
    }
    inputStart_ += frameCount * hop_;
    inputFill_ -= frameCount * hop_;
    if (inputFill_ == 0) {
        inputStart_ = 0;
    }

    for (unsigned c = 0; c < channels_; ++c) {
        std::copy_n(outputQueues_[c].begin() + static_cast<std::ptrdiff_t>(outputStart_), frames, block[c]);
    }
    outputStart_ += frames;
    outputFill_ -= frames;
}

void CZbOLA::ProcessFrame(std::size_t readOffset) {
    // The windowed, zero-padded frame goes straight into the transform's input, the 1/N of the forward
    // direction folded into the window.
    const std::span<float> frame = fft_->ForwardInput();
    for (unsigned c = 0; c < channels_; ++c) {
        const float* input = inputQueues_[c].data() + readOffset;
        std::fill_n(frame.begin(), pad_, 0.0f);
        for (unsigned l = 0; l < w_; ++l) {
            frame[pad_ + l] = input[l] * scaledWindow_[l];
        }
        std::fill(frame.begin() + pad_ + w_, frame.end(), 0.0f);
        fft_->ExecuteForward(spectra_, c);
    }
    callback_(spectra_);

    if (outputStart_ + outputFill_ + hop_ > outputQueueLength_) {
        MoveToFront(outputQueues_, outputStart_, outputFill_);
    }
    // Edge fades (rising over the first pad samples, falling over the last pad), overlap-add with the tail,
    // and the new tail, in one pass over the result. pad <= hop, so both fades lie outside the overlap.
    const unsigned overlap = tail_ - hop_;
    const float* fadeOut = edgeWindow_.data() + pad_;
    for (unsigned c = 0; c < channels_; ++c) {
        const float* result = fft_->ExecuteBackward(spectra_, c).data();
        float* tail = tails_[c].data();
        float* output = outputQueues_[c].data() + outputStart_ + outputFill_;
        for (unsigned l = 0; l < pad_; ++l) {
            output[l] = result[l] * edgeWindow_[l] + tail[l];
        }
        for (unsigned l = pad_; l < hop_; ++l) {
            output[l] = result[l] + tail[l];
        }
        const float* rest = result + hop_;
        for (unsigned l = 0; l < overlap; ++l) {
            tail[l] = rest[l] + tail[hop_ + l];
        }
        const unsigned plain = n_ - pad_ - hop_;
        std::copy(rest + overlap, rest + plain, tail + overlap);
        for (unsigned l = 0; l < pad_; ++l) {
            tail[plain + l] = rest[plain + l] * fadeOut[l];
        }
    }
    outputFill_ += hop_;
}

}  // namespace vorlix::plugin
