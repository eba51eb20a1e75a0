// The engine's random streams: Box-Muller normals from the stream's own uniforms, made alike one at a time,
// a block at a time and side by side with other streams.
#include "soundengine/RandomStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace vorlix::soundengine {
namespace {

TEST(EngineRandomStream, NormalsAreBoxMullerOfTheStreamsUniforms)
{
    RandomStream uniforms(7, 3);
    RandomStream normals(7, 3);
    double largestError = 0;
    for (int pair = 0; pair < 200000; ++pair) {
        const double u1 = 1.0 - uniforms.uniform();
        const double u2 = uniforms.uniform();
        const double radius = std::sqrt(-2.0 * std::log(u1));
        const double angle = 2.0 * std::numbers::pi * u2;
        for (const double expected : {radius * std::cos(angle), radius * std::sin(angle)}) {
            const double error = std::abs(normals.normal() - expected) / std::max(1.0, radius);
            largestError = std::max(largestError, error);
        }
    }
    EXPECT_LT(largestError, 4e-15);
}

TEST(EngineRandomStream, BlocksGiveTheSameValuesAsSingleDraws)
{
    RandomStream single(1, 8);
    std::vector<double> expected(1000);
    for (double& x : expected) {
        x = single.normal();
    }
    for (const std::size_t first : {0u, 1u, 2u, 127u, 128u, 129u, 999u}) {
        RandomStream block(1, 8);
        std::vector<double> got(expected.size());
        for (std::size_t i = 0; i < first; ++i) {
            got[i] = block.normal();
        }
        const std::size_t middle = std::min<std::size_t>(500, expected.size() - first);
        block.normals(got.data() + first, middle);
        block.normals(got.data() + first + middle, expected.size() - first - middle);
        EXPECT_EQ(got, expected) << first;
    }
}

// Streams made side by side give each stream's own values, whether or not they stand at the same point of their
// pairs, over odd and even spans, and take up where they left off.
TEST(EngineRandomStream, StreamsSideBySideGiveEachStreamsOwnValues)
{
    constexpr std::size_t kSpan = 131;
    for (const std::size_t count : {std::size_t{1}, std::size_t{3}, RandomStream::kWidth}) {
        for (const bool mixedSpares : {false, true}) {
            std::vector<RandomStream> alone;
            std::vector<RandomStream> together;
            for (std::size_t k = 0; k < count; ++k) {
                alone.emplace_back(5, k);
                together.emplace_back(5, k);
                // A single draw leaves a spare value behind: in every stream, or in every other one.
                if (!mixedSpares || k % 2 == 1) {
                    alone.back().normal();
                    together.back().normal();
                }
            }
            std::vector<std::vector<double>> got(count, std::vector<double>(2 * kSpan + 1));
            RandomStream* streams[RandomStream::kWidth] = {};
            double* out[RandomStream::kWidth] = {};
            for (const std::size_t from : {std::size_t{0}, kSpan, 2 * kSpan}) {
                for (std::size_t k = 0; k < count; ++k) {
                    streams[k] = &together[k];
                    out[k] = got[k].data() + from;
                }
                RandomStream::normals(streams, count, out, from == 2 * kSpan ? 1 : kSpan);
            }
            for (std::size_t k = 0; k < count; ++k) {
                std::vector<double> expected(got[k].size());
                for (double& x : expected) {
                    x = alone[k].normal();
                }
                EXPECT_EQ(got[k], expected) << count << " streams, stream " << k << (mixedSpares ? ", mixed" : "");
                EXPECT_EQ(together[k].normal(), alone[k].normal());
            }
        }
    }
}

}  // namespace
}  // namespace vorlix::soundengine
