// The sample loops of spike detection against plain one-sample-at-a-time loops.
#include <gtest/gtest.h>

#include <cmath>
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

TEST(SpikeScan, ExtremesAndTheirFirstSamplesMatchASampleLoop) {
    std::mt19937 random(5);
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
            std::vector<double> copy(n + 1, 9.0);
            for (double* target : {static_cast<double*>(nullptr), copy.data()}) {
                const SpikeExtremes got = FindSpikeExtremes(x.data(), n, target);
                EXPECT_EQ(got.largest, expected.largest) << n;
                EXPECT_EQ(got.smallest, expected.smallest) << n;
                EXPECT_EQ(got.largestAt, expected.largestAt) << n;
                EXPECT_EQ(got.smallestAt, expected.smallestAt) << n;
            }
            // Bitwise, so that copied NaNs compare equal.
            EXPECT_TRUE(n == 0 || std::memcmp(copy.data(), x.data(), n * sizeof(double)) == 0) << n;
            EXPECT_EQ(copy[n], 9.0) << n;
        }
    }
}

TEST(SpikeScan, CrossingsMatchASampleLoop) {
    std::mt19937 random(9);
    for (std::size_t n = 0; n <= 70; ++n) {
        const std::vector<double> x = Samples(random, n);
        for (std::size_t from = 0; from <= n; from += 3) {
            for (const double threshold : {0.25, 0.3, -0.2, -0.3, 0.0}) {
                for (const bool above : {true, false}) {
                    std::size_t expected = from;
                    while (expected < n && !(above ? x[expected] > threshold : x[expected] < threshold)) ++expected;
                    EXPECT_EQ(FindThresholdCrossing(x.data(), from, n, threshold, above), expected)
                        << n << " " << from << " " << threshold << " " << above;
                }
            }
        }
    }
}

}  // namespace
}  // namespace vorlix::common
