// Overlap-add engine: filters a continuous multi-channel stream block by block in the frequency domain.
#include "plugin/ola/CZbOLA.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace vorlix::plugin {

namespace {

// Samples of room beyond the length of a short queue.
constexpr std::size_t kQueueRoom = 8192;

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

// The W windowed input samples of the frame of the transform, after its pad zeros (which stay as they are).
// The loop runs over pointers with a size_t counter so that the compiler vectorises it.
[[gnu::always_inline]] inline void WindowFrameLoops(float* frame, const float* input, const float* window,
                                                    std::size_t n, std::size_t w) {
    float* windowed = frame + (n - w) / 2;
    for (std::size_t l = 0; l < w; ++l) {
        windowed[l] = input[l] * window[l];
    }
}

// Edge fades (the rising half of the edge window over the first pad samples of the result, the falling half
// over the last pad), overlap-add with the tail into the hop samples of output, and the new tail, in one pass
// over the result. pad <= hop, so both fades lie outside the overlap.
[[gnu::always_inline]] inline void OverlapAddLoops(const float* result, const float* edgeWindow, float* tail,
                                                   float* output, std::size_t n, std::size_t hop, std::size_t pad) {
    const std::size_t overlap = n - 2 * hop;
    const std::size_t plain = n - pad - hop;
    for (std::size_t l = 0; l < pad; ++l) {
        output[l] = result[l] * edgeWindow[l] + tail[l];
    }
    for (std::size_t l = pad; l < hop; ++l) {
        output[l] = result[l] + tail[l];
    }
    const float* rest = result + hop;
    const float* carried = tail + hop;
    for (std::size_t l = 0; l < overlap; ++l) {
        tail[l] = rest[l] + carried[l];
    }
    std::copy(rest + overlap, rest + plain, tail + overlap);
    const float* fading = rest + plain;
    const float* fadeOut = edgeWindow + pad;
    float* faded = tail + plain;
    for (std::size_t l = 0; l < pad; ++l) {
        faded[l] = fading[l] * fadeOut[l];
    }
}

// Four and eight floats as vectors of the compiler.
using Floats4 = float __attribute__((vector_size(4 * sizeof(float))));
using Floats8 = float __attribute__((vector_size(8 * sizeof(float))));

// bins[2 b] and bins[2 b + 1] (the real and imaginary part of a bin) times gains[b], for first <= b < count.
[[gnu::always_inline]] inline void ScaleBinsRest(float* bins, const float* gains, std::size_t first,
                                                 std::size_t count) {
    for (std::size_t b = first; b < count; ++b) {
        bins[2 * b] *= gains[b];
        bins[2 * b + 1] *= gains[b];
    }
}

// ScaleBinsRest from 0, four bins at a time: each gain is doubled within the vector (g0 g0 g1 g1 ...), so
// the bins need no reordering.
[[gnu::always_inline]] inline void ScaleBinsLoop(float* bins, const float* gains, std::size_t count) {
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4) {
        Floats4 g;
        Floats4 low;
        Floats4 high;
        std::memcpy(&g, gains + b, sizeof g);
        std::memcpy(&low, bins + 2 * b, sizeof low);
        std::memcpy(&high, bins + 2 * b + 4, sizeof high);
        low *= __builtin_shufflevector(g, g, 0, 0, 1, 1);
        high *= __builtin_shufflevector(g, g, 2, 2, 3, 3);
        std::memcpy(bins + 2 * b, &low, sizeof low);
        std::memcpy(bins + 2 * b + 4, &high, sizeof high);
    }
    ScaleBinsRest(bins, gains, b, count);
}

// On x86-64 the same loops also exist compiled for AVX2, twice as wide, and run where the processor has it
// (the transforms use it as well). The choice is an ordinary test at run time, which every tool copes with.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORLIX_OLA_WIDE_LOOPS 1
[[gnu::target("avx2")]] void WindowFrameWide(float* frame, const float* input, const float* window, std::size_t n,
                                             std::size_t w) {
    WindowFrameLoops(frame, input, window, n, w);
}

[[gnu::target("avx2")]] void OverlapAddWide(const float* result, const float* edgeWindow, float* tail, float* output,
                                            std::size_t n, std::size_t hop, std::size_t pad) {
    OverlapAddLoops(result, edgeWindow, tail, output, n, hop, pad);
}

// As ScaleBinsLoop, the four gains doubled across one AVX2 register of eight bin values.
[[gnu::target("avx2")]] void ScaleBinsWide(float* bins, const float* gains, std::size_t count) {
    std::size_t b = 0;
    for (; b + 4 <= count; b += 4) {
        Floats4 g;
        Floats8 values;
        std::memcpy(&g, gains + b, sizeof g);
        std::memcpy(&values, bins + 2 * b, sizeof values);
        values *= __builtin_shufflevector(g, g, 0, 0, 1, 1, 2, 2, 3, 3);
        std::memcpy(bins + 2 * b, &values, sizeof values);
    }
    ScaleBinsRest(bins, gains, b, count);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

void WindowFrame(float* frame, const float* input, const float* window, std::size_t n, std::size_t w) {
#if defined(VORLIX_OLA_WIDE_LOOPS)
    if (HasAvx2()) {
        WindowFrameWide(frame, input, window, n, w);
        return;
    }
#endif
    WindowFrameLoops(frame, input, window, n, w);
}

void OverlapAdd(const float* result, const float* edgeWindow, float* tail, float* output, std::size_t n,
                std::size_t hop, std::size_t pad) {
#if defined(VORLIX_OLA_WIDE_LOOPS)
    if (HasAvx2()) {
        OverlapAddWide(result, edgeWindow, tail, output, n, hop, pad);
        return;
    }
#endif
    OverlapAddLoops(result, edgeWindow, tail, output, n, hop, pad);
}

}  // namespace

void ApplyBinGains(common::vac& bins, std::span<const float> gains) {
    if (bins.empty()) {
        return;
    }
    bins[0] = {};
    const std::size_t count = std::min(gains.size(), bins.size() - 1);
    // Complex floats are laid out as (real, imaginary) pairs of floats.
    float* values = reinterpret_cast<float*>(bins.data() + 1);
#if defined(VORLIX_OLA_WIDE_LOOPS)
    if (HasAvx2()) {
        ScaleBinsWide(values, gains.data(), count);
        return;
    }
#endif
    ScaleBinsLoop(values, gains.data(), count);
}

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
    // Everything is checked and built before the engine changes, so a refused configuration leaves the
    // engine as it was and never half-configured without a transform.
    const unsigned n = LargestPowerOfTwo(requestedLength);
    if (channels == 0 || n == 0) {
        throw platform::VxError("FFTLenght and Channel count must be > 0");
    }
    if (n < 4) {
        throw platform::VxError("FFT length must be at least 4");
    }
    unsigned w = static_cast<unsigned>(25ull * n / 32);
    w -= w % 2;
    const unsigned pad = (n - w) / 2;
    // Twice the block length, as long as a block is not shorter than N; shorter blocks still need room for
    // a whole frame of input and W + pad samples of initial output.
    const std::size_t queueLength = 2 * static_cast<std::size_t>(std::max(blockLength, n));
    // A call may bring a whole input queue of samples; before its block is taken out the output queue holds
    // up to W + pad samples more than that.
    // Short queues get room beyond that, so that their samples move to the front only every few dozen hops;
    // long ones move rarely against the cost of their transforms anyway.
    const std::size_t room = queueLength < kQueueRoom ? kQueueRoom : 0;
    const std::size_t outputQueueLength = queueLength + n + room;
    std::vector<common::vaf> inputQueues(channels, common::vaf(queueLength + room));
    std::vector<common::vaf> outputQueues(channels, common::vaf(outputQueueLength));
    std::vector<common::vaf> tails(channels, common::vaf(n - w / 2));
    std::vector<common::vac> spectra(channels, common::vac(n / 2 + 1));
    auto fft = std::make_unique<CZbFFT>(n);
    common::vaf analysisWindow = MakeHannWindow(w);
    common::vaf scaledWindow(w);
    const float scale = 1.0f / static_cast<float>(n);
    std::transform(analysisWindow.begin(), analysisWindow.end(), scaledWindow.begin(),
                   [scale](float value) { return value * scale; });
    common::vaf edgeWindow = MakeHannWindow(2 * pad);

    std::lock_guard guard(lock_);
    DeleteFFT();
    channels_ = channels;
    n_ = n;
    w_ = w;
    hop_ = w / 2;
    pad_ = pad;
    tail_ = n - hop_;
    queueLength_ = queueLength;
    outputQueueLength_ = outputQueueLength;
    inputQueues_ = std::move(inputQueues);
    outputQueues_ = std::move(outputQueues);
    tails_ = std::move(tails);
    spectra_ = std::move(spectra);
    analysisWindow_ = std::move(analysisWindow);
    scaledWindow_ = std::move(scaledWindow);
    edgeWindow_ = std::move(edgeWindow);
    fft_ = std::move(fft);
    ClearStream();
}

void CZbOLA::Reset() {
    std::lock_guard guard(lock_);
    ClearStream();
}

void CZbOLA::ClearStream() {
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
    DoOLA(std::span<const float* const>(block.data(), block.size()), block, frames);
}

void CZbOLA::DoOLA(std::span<const float* const> inputs, std::span<float* const> outputs, std::size_t frames) {
    std::lock_guard guard(lock_);
    const auto refuse = [&](const char* message) {
        platform::DebugOutput(message);
        for (std::size_t c = 0; c < std::min(inputs.size(), outputs.size()); ++c) {
            if (inputs[c] != outputs[c]) {
                std::copy_n(inputs[c], frames, outputs[c]);
            }
        }
    };
    if (inputs.size() != channels_ || outputs.size() != channels_) {
        refuse("DoOLA: invalid number of channels passed");
        return;
    }
    if (inputFill_ + frames > queueLength_) {
        refuse("DoOLA: try to write behind end of input buffer");
        return;
    }
    if (inputStart_ + inputFill_ + frames > inputQueues_[0].size()) {
        MoveToFront(inputQueues_, inputStart_, inputFill_);
    }
    for (unsigned c = 0; c < channels_; ++c) {
        std::copy_n(inputs[c], frames, inputQueues_[c].begin() + static_cast<std::ptrdiff_t>(inputStart_ + inputFill_));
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
        std::copy_n(outputQueues_[c].begin() + static_cast<std::ptrdiff_t>(outputStart_), frames, outputs[c]);
    }
    outputStart_ += frames;
    outputFill_ -= frames;
}

void CZbOLA::ProcessFrame(std::size_t readOffset) {
    // The windowed, zero-padded frame goes straight into the transform's input, the 1/N of the forward
    // direction folded into the window. The input starts as zeros and keeps what is written, and only the
    // window part is ever written, so the pads stay zero.
    float* frame = fft_->ForwardInput().data();
    for (unsigned c = 0; c < channels_; ++c) {
        WindowFrame(frame, inputQueues_[c].data() + readOffset, scaledWindow_.data(), n_, w_);
        fft_->ExecuteForward(spectra_, c);
    }
    callback_(spectra_);

    if (outputStart_ + outputFill_ + hop_ > outputQueueLength_) {
        MoveToFront(outputQueues_, outputStart_, outputFill_);
    }
    // The spectra are not needed after the backward transform, so it may work on them in place.
    for (unsigned c = 0; c < channels_; ++c) {
        const float* result = fft_->ConsumeBackward(spectra_, c).data();
        OverlapAdd(result, edgeWindow_.data(), tails_[c].data(), outputQueues_[c].data() + outputStart_ + outputFill_,
                   n_, hop_, pad_);
    }
    outputFill_ += hop_;
}

}  // namespace vorlix::plugin
