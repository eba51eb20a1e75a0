// Tests of the overlap-add engine: sizes, latency, start transient, refusals and the callback schedule.
#include "plugin/ola/CZbOLA.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <cmath>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

using common::vac;
using common::vaf;

const SpectrumCallback kUnchanged = [](std::vector<vac>&) {};

// Runs a one-channel signal through the engine in blocks of the given lengths (repeated cyclically).
vaf Stream(CZbOLA& ola, const vaf& input, const std::vector<std::size_t>& blocks) {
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

vaf Noise(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    vaf x(n);
    for (auto& v : x) {
        v = value(random);
    }
    return x;
}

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
        unsigned e = 99;
        EXPECT_EQ(LargestPowerOfTwo(n, &e), power) << n;
        EXPECT_EQ(e, exponent) << n;
    }
}

TEST(CZbOLA, HannWindowsAtHalfOverlapSumToOne) {
    const vaf w = MakeHannWindow(400);
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_FLOAT_EQ(w[200], 1.0f);
    for (unsigned i = 0; i < 200; ++i) {
        EXPECT_NEAR(w[i] + w[i + 200], 1.0f, 1e-6f);
    }
}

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
        const vaf window = MakeHannWindow(ola.WindowLength());
        for (unsigned ch = 0; ch < c.channels; ++ch) {
            // The first W + pad samples are the queue's initial zeros; up to N the zero padding of the
            // first frame follows, zero within rounding.
            for (std::size_t t = 0; t < c.n; ++t) {
                if (t < ola.WindowLength() + ola.Pad()) {
                    ASSERT_EQ(output[ch][t], 0.0f) << "n " << c.n << " t " << t;
                } else {
                    ASSERT_NEAR(output[ch][t], 0.0f, 1e-6f) << "n " << c.n << " t " << t;
                }
            }
            for (std::size_t t = 0; t + c.n < length; ++t) {
                const float expected = t < ola.Hop() ? input[ch][t] * window[t] : input[ch][t];
                ASSERT_NEAR(output[ch][t + c.n], expected, 2e-6f) << "n " << c.n << " t " << t;
            }
        }
    }
}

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

TEST(CZbOLA, RefusedBlocksLeaveBlockAndStreamUntouched) {
    platform::DebugCapture capture;
    CZbOLA ola(1, 512, 512, kUnchanged);
    vaf input(4096, 0.0f);
    input[700] = 1.0f;
    vaf output = Stream(ola, vaf(input.begin(), input.begin() + 1000), {250});

    std::vector<vaf> twoChannels{vaf(64, 3.0f), vaf(64, 3.0f)};
    ola.DoOLA(twoChannels);
    EXPECT_EQ(twoChannels[0], vaf(64, 3.0f));
    EXPECT_TRUE(capture.Contains("DoOLA: invalid number of channels passed"));

    std::vector<vaf> tooLong{vaf(ola.QueueLength() + 1, 3.0f)};
    ola.DoOLA(tooLong);
    EXPECT_EQ(tooLong[0], vaf(ola.QueueLength() + 1, 3.0f));
    EXPECT_TRUE(capture.Contains("DoOLA: try to write behind end of input buffer"));

    const vaf rest = Stream(ola, vaf(input.begin() + 1000, input.end()), {250});
    output.insert(output.end(), rest.begin(), rest.end());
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
    const Case cases[] = {{512, 512, 0}, {512, 512, 399}, {256, 64, 0}, {1024, 3000, 0}, {1024, 3000, 799}};
    for (const auto& c : cases) {
        CZbOLA ola(1, c.n, c.block, kUnchanged);
        const std::size_t longBlock = ola.QueueLength() - c.warmUp;
        const vaf input = Noise(c.warmUp + longBlock + 3 * c.n, 9);
        const auto longStart = input.begin() + static_cast<std::ptrdiff_t>(c.warmUp);
        const auto longEnd = longStart + static_cast<std::ptrdiff_t>(longBlock);
        vaf output = Stream(ola, vaf(input.begin(), longStart), {100});
        for (const vaf& part : {Stream(ola, vaf(longStart, longEnd), {longBlock}),
                                Stream(ola, vaf(longEnd, input.end()), {100})}) {
            output.insert(output.end(), part.begin(), part.end());
        }
        const vaf window = MakeHannWindow(ola.WindowLength());
        for (std::size_t t = 0; t + c.n < input.size(); ++t) {
            const float expected = t < ola.Hop() ? input[t] * window[t] : input[t];
            ASSERT_NEAR(output[t + c.n], expected, 2e-6f) << "n " << c.n << " warm-up " << c.warmUp << " t " << t;
        }
    }
}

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

TEST(CZbOLA, ResetStartsANewStream) {
    CZbOLA ola(1, 256, 256, kUnchanged);
    const vaf input = Noise(2000, 5);
    const vaf first = Stream(ola, input, {256});
    ola.Reset();
    EXPECT_EQ(Stream(ola, input, {256}), first);
}

}  // namespace
}  // namespace vorlix::plugin
