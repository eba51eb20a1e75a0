// The storage of "loadmem" copies: the same samples share one copy, and storage let go is used again.
#include "soundengine/SamplePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace vorlix::soundengine {
namespace {

TEST(EngineSamplePool, CopiesAreExactAndTheSameBytesShareTheLastCopy)
{
    auto pool = SamplePool::create();
    const std::vector<double> a{0.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 1e-300};
    auto first = pool->copy(a.data(), a.size());
    ASSERT_EQ(first->size(), a.size());
    EXPECT_EQ(std::memcmp(first->data(), a.data(), a.size() * sizeof(double)), 0);
    EXPECT_EQ(pool->copy(a.data(), a.size()), first);  // NaN and -0 compare by their bytes

    struct Case {
        const char* name;
        std::vector<double> samples;
    };
    const Case others[] = {
        {"+0 where the copy holds -0", {0.5, 0.0, a[2], 1e-300}},
        {"one sample fewer", {0.5, -0.0, a[2]}},
    };
    for (const Case& c : others) {
        auto other = pool->copy(c.samples.data(), c.samples.size());
        EXPECT_NE(other, first) << c.name;
        EXPECT_EQ(std::memcmp(other->data(), c.samples.data(), c.samples.size() * sizeof(double)), 0) << c.name;
    }
}

TEST(EngineSamplePool, StorageLetGoServesTheNextCopyOfAboutItsSize)
{
    auto pool = SamplePool::create();
    std::vector<double> samples(1000, 0.25);
    auto copy = pool->copy(samples.data(), samples.size());
    const double* storage = copy->data();
    copy.reset();
    EXPECT_EQ(pool->spareBytes(), 1000 * sizeof(double));

    samples.assign(600, -0.5);  // new samples in the same storage
    copy = pool->copy(samples.data(), samples.size());
    EXPECT_EQ(copy->data(), storage);
    EXPECT_EQ(*copy, samples);
    EXPECT_EQ(pool->spareBytes(), 0u);
    copy.reset();

    samples.assign(100, 1.0);  // a tenth of the storage waiting: a storage of its own
    copy = pool->copy(samples.data(), samples.size());
    EXPECT_NE(copy->data(), storage);
    EXPECT_EQ(*copy, samples);
    EXPECT_EQ(pool->spareBytes(), 1000 * sizeof(double));

    // Storage beyond the bound is freed rather than kept.
    std::vector<double> huge(SamplePool::kMaxSpareBytes / sizeof(double), 2.0);
    pool->copy(huge.data(), huge.size()).reset();
    EXPECT_EQ(pool->spareBytes(), 1000 * sizeof(double));
}

}  // namespace
}  // namespace vorlix::soundengine
