// The FFT editor's record path: block cutting, the synchronous sum and the reset of an average.
#include "dialogs/core/SpectrumAccumulator.h"

#include <thread>

#include <gtest/gtest.h>

namespace vorlix::dialogs {
namespace {

// An N-periodic signal so that every block of N consecutive samples starting at a multiple of N is equal.
common::vaf Periodic(std::size_t n, std::size_t length) {
    common::vaf x(length);
    for (std::size_t i = 0; i < length; ++i) {
        x[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i % n)) + 0.1 * static_cast<double>(i % n) / n);
    }
    return x;
}

TEST(SpectrumAccumulator, BlockLengthsTable) {
    const std::size_t n = 64;
    const int target = 5;
    const common::vaf signal = Periodic(n, n * 40);
    for (std::size_t block : {std::size_t{1}, std::size_t{7}, n / 2, n, 3 * n, std::size_t{512}}) {
        SCOPED_TRACE(block);
        SpectrumAccumulator acc;
        acc.Configure(n);
        acc.StartAverage(target);
        for (std::size_t at = 0; at + block <= signal.size(); at += block) {
            acc.ProcessRecordBuffer(signal.data() + at, block);
        }
        EXPECT_EQ(acc.AverageCount(), target);
        const common::vaf mean = acc.Average();
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(mean[i], signal[i], 1e-6 * std::max(1.0f, std::fabs(signal[i])));
        }
    }
}

TEST(SpectrumAccumulator, PartialAndTripleBlocks) {
    const std::size_t n = 32;
    const common::vaf signal = Periodic(n, 3 * n);
    SpectrumAccumulator acc;
    acc.Configure(n);
    acc.StartAverage(10);
    acc.ProcessRecordBuffer(signal.data(), 3 * n);
    EXPECT_EQ(acc.AverageCount(), 3);
    common::vaf live;
    EXPECT_TRUE(acc.TakeNewData(live));
    EXPECT_FALSE(acc.TakeNewData(live));
    acc.ProcessRecordBuffer(signal.data(), n / 2);
    EXPECT_EQ(acc.FillCount(), n / 2);
    EXPECT_EQ(acc.AverageCount(), 3);
    EXPECT_TRUE(acc.TakeNewData(live));
    EXPECT_EQ(live[0], signal[0]);
}

TEST(SpectrumAccumulator, ShorterAverageAfterLongerOneEqualsTheMean) {
    // Divisor 2 then divisor 1: the second average must not carry blocks of the first.
    const std::size_t n = 16;
    SpectrumAccumulator acc;
    acc.Configure(n);
    common::vaf ones(n, 1.0f);
    common::vaf twos(n, 2.0f);
    acc.StartAverage(4);
    for (int k = 0; k < 2; ++k) {
        acc.ProcessRecordBuffer(ones.data(), n);
    }
    acc.StartAverage(3);
    for (int k = 0; k < 5; ++k) {
        acc.ProcessRecordBuffer(twos.data(), n);
    }
    EXPECT_EQ(acc.AverageCount(), 3);
    for (float v : acc.Average()) {
        EXPECT_FLOAT_EQ(v, 2.0f);
    }
}

TEST(SpectrumAccumulator, ChangesStillOnTheirWayAreNotSummed) {
    // The GUI changes the volume and starts an average at once; the engine block in progress and the
    // chain's latency still deliver the old level, which must not enter the sum.
    const std::size_t n = 16;
    const common::vaf period = Periodic(n, n);
    struct Case {
        std::size_t block;
        std::size_t latency;
        std::size_t settle;
    };
    for (const Case& c : {Case{8, 40, 40}, Case{3, 21, 25}, Case{3 * n, 70, 70}, Case{n, 0, 0}, Case{5, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << ", latency " << c.latency);
        const std::size_t before = 7 * c.block;
        const std::size_t changeAt = before + c.block + c.latency;
        common::vaf stream(before + 60 * n);
        for (std::size_t i = 0; i < stream.size(); ++i) {
            stream[i] = (i < changeAt ? 0.5f : 1.0f) * period[i % n];
        }
        SpectrumAccumulator acc;
        acc.Configure(n);
        std::size_t at = 0;
        for (; at < before; at += c.block) {
            acc.ProcessRecordBuffer(stream.data() + at, c.block);
        }
        acc.StartAverage(20, c.settle);
        for (; at + c.block <= stream.size(); at += c.block) {
            acc.ProcessRecordBuffer(stream.data() + at, c.block);
        }
        EXPECT_EQ(acc.AverageCount(), 20);
        const common::vaf mean = acc.Average();
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_NEAR(mean[i], period[i], 1e-6) << i;
        }
    }
}

TEST(SpectrumAccumulator, AveragesWhileTheEngineThreadRecords) {
    const std::size_t n = 256;
    SpectrumAccumulator acc;
    acc.Configure(n);
    const common::vaf signal = Periodic(n, n);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        for (std::size_t at = 0; !stop.load(); at = (at + 64) % n) {
            acc.ProcessRecordBuffer(signal.data() + at, 64);
        }
    });
    common::vaf live;
    for (int round = 0; round < 10; ++round) {
        acc.StartAverage(8);
        while (acc.AverageCount() < 8) {
            acc.TakeNewData(live);
            std::this_thread::yield();
        }
        const common::vaf mean = acc.Average();
        // Each summed block is a rotation of the period: compare the mean's energy only.
        double energyMean = 0.0;
        double energySignal = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            energyMean += mean[i] * mean[i];
            energySignal += signal[i] * signal[i];
        }
        EXPECT_NEAR(energyMean, energySignal, 1e-3 * energySignal);
    }
    stop.store(true);
    engine.join();
}

}  // namespace
}  // namespace vorlix::dialogs
