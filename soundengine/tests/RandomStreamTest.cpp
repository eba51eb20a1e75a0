// The engine's random streams: Box-Muller normals from the stream's own uniforms, made alike one at a time
// and a block at a time.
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

}  // namespace
}  // namespace vorlix::soundengine
