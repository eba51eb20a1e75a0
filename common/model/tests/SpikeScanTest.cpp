// The sample loops of spike detection against plain one-sample-at-a-time loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "common/model/SpikeScan.h"

namespace vorlix::common {
namespace {

// Samples from a few values, so that extremes repeat in different vector lanes, with a NaN now and then.
std::vector<double> Samples(std::mt19937& random, std::size_t n) {
    const double values[] = {-0.3, -0.1, 0.0, 0.1, 0.3, std::numeric_limits<double>::quiet_NaN()};
    std::uniform_int_distribution<int> pick(0, 5);
    std::vector<double> x(n);
    for (double& v : x) {
        const int k = pick(random);
        v = k == 5 && pick(random) != 0 ? 0.2 : values[k];
    }
    return x;
}

// Every width of the loops that the processor runs.
std::vector<SpikeLoops> Widths() {
    std::vector<SpikeLoops> widths;
    for (SpikeLoops loops : {SpikeLoops::TwoLanes, SpikeLoops::FourLanes, SpikeLoops::EightLanes}) {
        if (SpikeLoopsSupported(loops)) widths.push_back(loops);
    }
    return widths;
}

TEST(SpikeScan, ExtremesAndTheirFirstSamplesMatchASampleLoop) {
    std::mt19937 random(5);
    for (const SpikeLoops loops : Widths()) {
        for (std::size_t n = 0; n <= 70; ++n) {
            for (int round = 0; round < 20; ++round) {
                const std::vector<double> x = Samples(random, n);
                SpikeExtremes expected;
                for (std::size_t i = 0; i < n; ++i) {
                    if (x[i] > expected.largest) {
                        expected.largest = x[i];
                        expected.largestAt = i;
                    }
                    if (x[i] < expected.smallest) {
                        expected.smallest = x[i];
                        expected.smallestAt = i;
                    }
                }
                // The copy starts at a different place relative to a cache line from round to round (streaming
                // stores where it starts on one), with a guard sample on either side.
                std::vector<double> buffer(n + 18, 9.0);
                const std::size_t misalign = reinterpret_cast<std::uintptr_t>(buffer.data()) % 64 / sizeof(double);
                double* const copy = buffer.data() + (8 - misalign) % 8 + 1 + static_cast<std::size_t>(round) % 8;
                for (double* target : {static_cast<double*>(nullptr), copy}) {
                    const SpikeExtremes got = FindSpikeExtremes(x.data(), n, target, loops);
                    const int width = static_cast<int>(loops);
                    EXPECT_EQ(got.largest, expected.largest) << n << " " << width;
                    EXPECT_EQ(got.smallest, expected.smallest) << n << " " << width;
                    EXPECT_EQ(got.largestAt, expected.largestAt) << n << " " << width;
                    EXPECT_EQ(got.smallestAt, expected.smallestAt) << n << " " << width;
                }
                PublishCopies();
                // Bitwise, so that copied NaNs compare equal.
                EXPECT_TRUE(n == 0 || std::memcmp(copy, x.data(), n * sizeof(double)) == 0) << n << " " << round;
                EXPECT_EQ(copy[-1], 9.0) << n;
                EXPECT_EQ(copy[n], 9.0) << n;
            }
        }
    }
}

// Spike-starting crossings with a dead time after each, for lengths around a vector step and beyond the
// distance the search fetches ahead, with dense and with rare crossings.
TEST(SpikeScan, CrossingsMatchASampleLoop) {
    std::mt19937 random(9);
    for (const SpikeLoops loops : Widths()) {
        for (std::size_t n = 0; n <= 2100; n += n < 70 ? 1 : 131) {
            for (const bool rare : {false, true}) {
                std::vector<double> x = Samples(random, n);
                if (rare) {
                    for (std::size_t i = 0; i < n; ++i) x[i] = i % 997 == 500 || i % 1024 == 1023 ? x[i] : 0.0;
                }
                for (const double threshold : {0.25, 0.3, -0.2, -0.3, 0.0}) {
                    for (const bool above : {true, false}) {
                        for (const std::size_t skip : {1, 5, 40}) {
                            for (std::size_t from = 0; from <= n; from += n < 70 ? 3 : 29) {
                                const std::size_t to = n - std::min<std::size_t>(n, from % 2 * 7);
                                std::vector<int> expected;
                                for (std::size_t i = from; i < to; ++i) {
                                    if (above ? x[i] > threshold : x[i] < threshold) {
                                        expected.push_back(static_cast<int>(i));
                                        i += skip - 1;
                                    }
                                }
                                std::vector<int> got{-1};
                                FindThresholdCrossings(x.data(), from, to, threshold, above, skip, got, loops);
                                expected.insert(expected.begin(), -1);
                                EXPECT_EQ(got, expected) << n << " " << from << " " << to << " " << threshold << " "
                                                         << above << " " << skip << " " << static_cast<int>(loops);
                            }
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorlix::common
