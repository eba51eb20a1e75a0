// Seeded xoshiro256** stream with Box-Muller normals, identical on every toolchain.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorlix::soundengine {

/// A deterministic random stream: xoshiro256** seeded through splitmix64.
class RandomStream {
public:
    /// Seeds the stream from a seed and a stream number.
    explicit RandomStream(uint64_t seed = 1, uint64_t stream = 0)
    {
        uint64_t x = seed ^ (stream * 0x9E3779B97F4A7C15ULL + 0xD1B54A32D192ED03ULL);
        for (uint64_t& s : state_) {
            x += 0x9E3779B97F4A7C15ULL;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            s = z ^ (z >> 31);
        }
    }

    /// One xoshiro256** step on state words s, single words or vectors of words of streams side by side: the raw
    /// value to `result`, s moved on.
    template <typename Word>
    static void step(Word (&s)[4], Word& result)
    {
        const Word x = s[1] * 5;
        result = ((x << 7) | (x >> 57)) * 9;
        const Word t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = (s[3] << 45) | (s[3] >> 19);
    }

    /// The next raw 64-bit value.
    uint64_t next()
    {
        uint64_t result = 0;
        step(state_, result);
        return result;
    }

    /// A uniform value in [0, 1).
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

    /// A standard normal value (Box-Muller, both values used in turn).
    double normal();
    /// The next n values of normal(), made a block at a time.
    void normals(double* out, std::size_t n);

    /// Streams whose normals are made side by side.
    static constexpr std::size_t kWidth = 8;
    /// The next n values of normal() of each of `count` (at most kWidth) streams, stream k's to out[k], made side
    /// by side.
    static void normals(RandomStream* const* streams, std::size_t count, double* const* out, std::size_t n);

private:
    uint64_t state_[4]{};
    double spare_ = 0;
    bool hasSpare_ = false;
};

}  // namespace vorlix::soundengine
