// Tests of the overlap-add engine: sizes, latency, start transient, refusals and the callback schedule.
#include "plugin/ola/CZbOLA.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

using common::vac;
using common::vaf;

// Leaves every bin as it is, so the engine's output should be the delayed input apart from the
// start transient.
const SpectrumCallback kUnchanged = [](std::vector<vac>&) {};

// Runs a one-channel signal through the engine in blocks of the given lengths (repeated cyclically).
vaf Stream(CZbOLA& ola, const vaf& input, const std::vector<std::size_t>& blocks) {
    // Block lengths are cycled, and the last block is cut to what remains. The output therefore
    // has exactly the input's length, and a stream can be fed in several Stream calls.
    vaf output;
    std::size_t position = 0;
    for (std::size_t call = 0; position < input.size(); ++call) {
        const std::size_t count = std::min(blocks[call % blocks.size()], input.size() - position);
        std::vector<vaf> block{vaf(input.begin() + static_cast<std::ptrdiff_t>(position),
                                   input.begin() + static_cast<std::ptrdiff_t>(position + count))};
        ola.DoOLA(block);
        output.insert(output.end(), block[0].begin(), block[0].end());
        position += count;
    }
    return output;
}

// The periodic Hann window, computed here in double, independent of the engine's own window function.
double Hann(std::size_t i, std::size_t length) {
    return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
}

// The output of the first hop: only the first analysis window covers it.
float FirstHop(float input, std::size_t t, const CZbOLA& ola) {
    // The first hop of the stream has only one window over it, since the frame before it is made
    // of the queue's zeros. Later samples get w[i] + w[i + W/2] = 1 from the two overlapping
    // periodic Hann windows.
    return static_cast<float>(input * Hann(t, ola.WindowLength()));
}

vaf Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    vaf x(n);
    for (auto& v : x) {
        v = value(random);
    }
    return x;
}

// In every case W is 25/32 of N (256 gives 200), pad = (N - W) / 2, hop = W / 2 and tail = N -
// hop. A request of 3000 rounds down to 2048.
TEST(CZbOLA, SizesFollowTheFftLength) {
    struct Case {
        unsigned requested, n, w, hop, pad, tail;
    };
    const Case cases[] = {
        {256, 256, 200, 100, 28, 156},           {512, 512, 400, 200, 56, 312},
        {1024, 1024, 800, 400, 112, 624},        {2048, 2048, 1600, 800, 224, 1248},
        {3000, 2048, 1600, 800, 224, 1248},      {4096, 4096, 3200, 1600, 448, 2496},
        {65536, 65536, 51200, 25600, 7168, 39936},
    };
    for (const auto& c : cases) {
        CZbOLA ola(1, c.requested, c.requested, kUnchanged);
        EXPECT_EQ(ola.FftLength(), c.n) << c.requested;
        EXPECT_EQ(ola.WindowLength(), c.w) << c.requested;
        EXPECT_EQ(ola.Hop(), c.hop) << c.requested;
        EXPECT_EQ(ola.Pad(), c.pad) << c.requested;
        EXPECT_EQ(ola.Tail(), c.tail) << c.requested;
        EXPECT_EQ(ola.WindowLength() + 2 * ola.Pad(), ola.FftLength());
    }
}

TEST(CZbOLA, LargestPowerOfTwo) {
    const std::tuple<unsigned, unsigned, unsigned> cases[] = {
        {0, 0, 0}, {1, 1, 0}, {2, 2, 1}, {3, 2, 1}, {1000, 512, 9}, {65536, 65536, 16}, {65535, 32768, 15},
    };
    for (const auto& [n, power, exponent] : cases) {
        // Starting e at 99 shows the exponent is written even for 0 and 1, where it is 0.
        unsigned e = 99;
        EXPECT_EQ(LargestPowerOfTwo(n, &e), power) << n;
        EXPECT_EQ(e, exponent) << n;
    }
}

// The lengths include those the engine uses for N = 256, 512, 4096 and 65536 (200, 400, 3200,
// 51200) and for pads (448).
TEST(CZbOLA, HannWindowIsThePeriodicRaisedCosine) {
    for (unsigned n : {4u, 200u, 400u, 448u, 3200u, 51200u}) {
        const vaf w = MakeHannWindow(n);
        ASSERT_EQ(w.size(), n);
        for (unsigned i = 0; i < n; ++i) {
            ASSERT_NEAR(w[i], Hann(i, n), 1e-7) << "n " << n << " i " << i;
        }
    }
}

// The texts must match exactly as thrown. N = 2 is a valid FFT length but too short for the
// engine, which needs at least 4.
TEST(CZbOLA, ConstructionRefusals) {
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[] { CZbOLA ola(1, 512, 512, SpectrumCallback()); }, "invalid spectrum callback passed"},
        {[] { CZbOLA ola(0, 512, 512, kUnchanged); }, "FFTLenght and Channel count must be > 0"},
        {[] { CZbOLA ola(1, 0, 512, kUnchanged); }, "FFTLenght and Channel count must be > 0"},
        {[] { CZbOLA ola(1, 2, 512, kUnchanged); }, "FFT length must be at least 4"},
    };
    for (const auto& [action, message] : cases) {
        try {
            action();
            ADD_FAILURE() << "no exception for " << message;
        } catch (const platform::VxError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// With every bin unchanged the output is the input delayed by exactly N, except for the first hop, which
// only one analysis window covers.
TEST(CZbOLA, UnchangedSpectraDelayTheInputByN) {
    struct Case {
        unsigned n, block, channels;
        std::vector<std::size_t> calls;
    };
    const Case cases[] = {
        {256, 256, 1, {256}},  {512, 512, 1, {64}},     {512, 512, 2, {100, 37, 512}},
        {2048, 2048, 1, {64}}, {4096, 1024, 1, {1024}}, {1024, 1024, 1, {1, 1023, 700, 3}},
    };
    for (const auto& c : cases) {
        CZbOLA ola(c.channels, c.n, c.block, kUnchanged);
        // The extra 333 samples make the stream end in the middle of a call pattern.
        const std::size_t length = 6 * c.n + 333;
        std::vector<vaf> input(c.channels);
        std::vector<vaf> output(c.channels);
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            input[ch] = Noise(length, ch + 1);
        }
        // Feed all channels together in the case's call pattern.
        std::size_t position = 0;
        for (std::size_t call = 0; position < length; ++call) {
            const std::size_t count = std::min(c.calls[call % c.calls.size()], length - position);
            std::vector<vaf> block(c.channels);
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                block[ch].assign(input[ch].begin() + static_cast<std::ptrdiff_t>(position),
                                 input[ch].begin() + static_cast<std::ptrdiff_t>(position + count));
            }
            ola.DoOLA(block);
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                output[ch].insert(output[ch].end(), block[ch].begin(), block[ch].end());
            }
            position += count;
        }
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            // The first W + pad samples are the queue's initial zeros; up to N the zero padding of the
            // first frame follows, zero within rounding.
            for (std::size_t t = 0; t < c.n; ++t) {
                // For N = 256 the first 228 samples (W + pad) must be exact zeros. The last 28
                // before N come from the first frame's padding and only need to be zero within
                // rounding.
                if (t < ola.WindowLength() + ola.Pad()) {
                    ASSERT_EQ(output[ch][t], 0.0f) << "n " << c.n << " t " << t;
                } else {
                    ASSERT_NEAR(output[ch][t], 0.0f, 1e-6f) << "n " << c.n << " t " << t;
                }
            }
            for (std::size_t t = 0; t + c.n < length; ++t) {
                // Output t + N corresponds to input t. Only the first hop is attenuated by one
                // window.
                const float expected = t < ola.Hop() ? FirstHop(input[ch][t], t, ola) : input[ch][t];
                ASSERT_NEAR(output[ch][t + c.n], expected, 2e-6f) << "n " << c.n << " t " << t;
            }
        }
    }
}

// The callback turns the first frame into a constant 1 and silences every later one, so the output shows
// that frame alone after its edge fades: a raised-cosine ramp over the first pad samples, 1 in between, the
// mirrored ramp over the last pad samples. The frame starts at output position W + pad.
TEST(CZbOLA, FrameEdgesFadeWithRaisedCosineRamps) {
    struct Case {
        unsigned n, channels;
        std::size_t block;
    };
    const Case cases[] = {{256, 1, 256}, {512, 2, 64}, {2048, 1, 1000}};
    for (const auto& c : cases) {
        int calls = 0;
        // The callback counts its calls through a captured reference. Bin 0 = 1 alone inverts,
        // unscaled, to a constant 1 over all N samples, so the input level (0.25) does not matter.
        CZbOLA ola(c.channels, c.n, c.n, [&](std::vector<vac>& spectra) {
            for (auto& bins : spectra) {
                std::fill(bins.begin(), bins.end(), std::complex<float>{});
                bins[0] = calls == 0 ? 1.0f : 0.0f;
            }
            ++calls;
        });
        const std::size_t start = ola.WindowLength() + ola.Pad();
        const std::size_t pad = ola.Pad();
        std::vector<vaf> output(c.channels);
        // The stream runs until the first frame and one hop beyond it are in the output.
        while (output[0].size() < start + c.n + ola.Hop()) {
            std::vector<vaf> block(c.channels, vaf(c.block, 0.25f));
            ola.DoOLA(block);
            for (unsigned ch = 0; ch < c.channels; ++ch) {
                output[ch].insert(output[ch].end(), block[ch].begin(), block[ch].end());
            }
        }
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            for (std::size_t l = 0; l < c.n; ++l) {
                // Rising ramp Hann(l, 2 pad) for the first pad samples and its mirror for the last
                // pad. For N = 256 (pad 28), l = 0 gives 0 and l = 14 gives 0.5. At l = N - pad
                // the mirrored index is pad, giving Hann(pad, 2 pad) = 1.
                const double expected = l < pad               ? Hann(l, 2 * pad)
                                        : l >= c.n - pad      ? Hann(2 * pad - 1 - (c.n - 1 - l), 2 * pad)
                                                              : 1.0;
                ASSERT_NEAR(output[ch][start + l], expected, 1e-5) << "n " << c.n << " channel " << ch << " l " << l;
            }
            // Every later frame was silenced, so nothing may follow the first frame.
            for (std::size_t t = start + c.n; t < output[ch].size(); ++t) {
                ASSERT_NEAR(output[ch][t], 0.0f, 1e-6f) << "n " << c.n << " t " << t;
            }
        }
    }
}

// A refused configuration leaves the engine as it was: same sizes, and the stream goes on as if nothing
// had been asked.
TEST(CZbOLA, RefusedConfigureLeavesTheEngineUnchanged) {
    const std::vector<std::tuple<unsigned, unsigned, std::string>> refusals = {
        {1, 2, "FFT length must be at least 4"},
        {0, 512, "FFTLenght and Channel count must be > 0"},
        {1, 0, "FFTLenght and Channel count must be > 0"},
    };
    for (const auto& [channels, length, message] : refusals) {
        // Each refusal gets a fresh engine. 1500 samples go in before the refused Configure and
        // the rest after, so the whole output must be one continuous delayed stream.
        CZbOLA ola(1, 512, 512, kUnchanged);
        const vaf input = Noise(4000, 3);
        vaf output = Stream(ola, vaf(input.begin(), input.begin() + 1500), {300});
        try {
            ola.Configure(channels, length, 512);
            ADD_FAILURE() << "no exception for " << message;
        } catch (const platform::VxError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(ola.Channels(), 1u);
        EXPECT_EQ(ola.FftLength(), 512u);
        // The queue length is still the one the constructor set for N = 512 and 512-sample blocks.
        EXPECT_EQ(ola.QueueLength(), 1024u);
        const vaf rest = Stream(ola, vaf(input.begin() + 1500, input.end()), {300});
        output.insert(output.end(), rest.begin(), rest.end());
        for (std::size_t t = 0; t + 512 < input.size(); ++t) {
            const float expected = t < ola.Hop() ? FirstHop(input[t], t, ola) : input[t];
            ASSERT_NEAR(output[t + 512], expected, 2e-6f) << message << " t " << t;
        }
    }
}

// The first frame is cut once W input samples have arrived. With N = 2048 and 64-sample blocks
// that is block 25 (25 * 64 = 1600 = W). With N = 512, the first 512-sample block already exceeds
// W = 400.
TEST(CZbOLA, FirstFrameIsCutOnceEnoughInputArrived) {
    struct Case {
        unsigned n, block;
        int firstCallbackBlock;  // 1-based
        std::size_t zeros;      // W + pad
    };
    const Case cases[] = {{512, 512, 1, 456}, {2048, 64, 25, 1824}};
    for (const auto& c : cases) {
        int calls = 0;
        CZbOLA ola(1, c.n, c.n, [&](std::vector<vac>&) { ++calls; });
        vaf output;
        int firstCallback = 0;
        // The loop runs until output index N + hop exists. There the constant 1 input lies past
        // the first hop and is restored to 1 by the two overlapping windows.
        for (int b = 1; output.size() <= c.n + ola.Hop(); ++b) {
            std::vector<vaf> block{vaf(c.block, 1.0f)};
            ola.DoOLA(block);
            output.insert(output.end(), block[0].begin(), block[0].end());
            if (calls > 0 && firstCallback == 0) {
                firstCallback = b;
            }
        }
        EXPECT_EQ(firstCallback, c.firstCallbackBlock) << c.n;
        for (std::size_t t = 0; t < c.zeros; ++t) {
            ASSERT_EQ(output[t], 0.0f) << t;
        }
        EXPECT_NEAR(output[c.n + ola.Hop()], 1.0f, 1e-5f);
    }
}

TEST(CZbOLA, RefusedBlocksPassThroughAndLeaveTheStreamUntouched) {
    // Captures the debug text, because refused blocks report there instead of throwing.
    platform::DebugCapture capture;
    CZbOLA ola(1, 512, 512, kUnchanged);
    vaf input(4096, 0.0f);
    // The impulse at 700 lies past the first hop of 200, so it must come out with full gain 1 at
    // 700 + 512.
    input[700] = 1.0f;
    vaf output = Stream(ola, vaf(input.begin(), input.begin() + 1000), {250});

    std::vector<vaf> twoChannels{vaf(64, 3.0f), vaf(64, 3.0f)};
    ola.DoOLA(twoChannels);
    EXPECT_EQ(twoChannels[0], vaf(64, 3.0f));
    EXPECT_TRUE(capture.Contains("DoOLA: invalid number of channels passed"));

    std::vector<vaf> tooLong{vaf(ola.QueueLength() + 1, 3.0f)};
    ola.DoOLA(tooLong);
    // A refused block is returned unchanged.
    EXPECT_EQ(tooLong[0], vaf(ola.QueueLength() + 1, 3.0f));
    EXPECT_TRUE(capture.Contains("DoOLA: try to write behind end of input buffer"));

    // Read from one buffer and written to another, a refused block still passes through unchanged.
    const vaf refusedInput(ola.QueueLength() + 1, 3.0f);
    vaf refusedOutput(refusedInput.size(), -1.0f);
    const float* inputs[] = {refusedInput.data()};
    float* outputs[] = {refusedOutput.data()};
    ola.DoOLA(inputs, outputs, refusedInput.size());
    EXPECT_EQ(refusedOutput, refusedInput);

    const vaf rest = Stream(ola, vaf(input.begin() + 1000, input.end()), {250});
    output.insert(output.end(), rest.begin(), rest.end());
    // The refused blocks are not appended to output, so only the accepted samples form the stream.
    // A single sample at 1212 shows that none of the refused data reached the queues.
    for (std::size_t t = 0; t < output.size(); ++t) {
        ASSERT_NEAR(output[t], t == 700 + 512 ? 1.0f : 0.0f, 1e-6f) << t;
    }
}

// The input check admits blocks up to the whole input queue; such a block yields more output than the
// block itself before it is taken out, and that output must fit the output queue.
TEST(CZbOLA, BlocksAsLongAsTheInputQueueAreFilteredLikeShortOnes) {
    struct Case {
        unsigned n, block;
        std::size_t warmUp;  // samples fed in short blocks before the long one
    };
    // Blocks longer than N (3000 for N = 1024) and warm-ups that leave the queues partly filled
    // are covered. longBlock then fills the input queue exactly to its length.
    const Case cases[] = {{512, 512, 0}, {512, 512, 399}, {256, 64, 0}, {1024, 3000, 0}, {1024, 3000, 799}};
    for (const auto& c : cases) {
        CZbOLA ola(1, c.n, c.block, kUnchanged);
        const std::size_t longBlock = ola.QueueLength() - c.warmUp;
        const vaf input = Noise(c.warmUp + longBlock + 3 * c.n, 9);
        const auto longStart = input.begin() + static_cast<std::ptrdiff_t>(c.warmUp);
        const auto longEnd = longStart + static_cast<std::ptrdiff_t>(longBlock);
        vaf output = Stream(ola, vaf(input.begin(), longStart), {100});
        // Elements of a braced list are evaluated left to right, so the long block is processed
        // before the rest of the stream.
        for (const vaf& part : {Stream(ola, vaf(longStart, longEnd), {longBlock}),
                                Stream(ola, vaf(longEnd, input.end()), {100})}) {
            output.insert(output.end(), part.begin(), part.end());
        }
        for (std::size_t t = 0; t + c.n < input.size(); ++t) {
            const float expected = t < ola.Hop() ? FirstHop(input[t], t, ola) : input[t];
            ASSERT_NEAR(output[t + c.n], expected, 2e-6f) << "n " << c.n << " warm-up " << c.warmUp << " t " << t;
        }
    }
}

// The exception must leave DoOLA. The test then relies on Reset and a second DoOLA completing,
// both of which take the engine's lock.
TEST(CZbOLA, CallbackExceptionPassesOutAndReleasesTheLock) {
    bool fail = true;
    CZbOLA ola(1, 256, 256, [&](std::vector<vac>&) {
        if (fail) {
            throw std::runtime_error("callback failed");
        }
    });
    std::vector<vaf> block{vaf(256, 1.0f)};
    EXPECT_THROW(ola.DoOLA(block), std::runtime_error);
    fail = false;
    ola.Reset();
    block[0].assign(256, 1.0f);
    EXPECT_NO_THROW(ola.DoOLA(block));
}

// Reset must restore the exact starting state: the same input gives a bit-identical output.
TEST(CZbOLA, ResetStartsANewStream) {
    CZbOLA ola(1, 256, 256, kUnchanged);
    const vaf input = Noise(2000, 5);
    const vaf first = Stream(ola, input, {256});
    ola.Reset();
    EXPECT_EQ(Stream(ola, input, {256}), first);
}

}  // namespace
}  // namespace vorlix::plugin
