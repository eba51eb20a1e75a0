// Seeded xoshiro256** stream with Box-Muller normals, identical on every toolchain.
#include "soundengine/RandomStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vorlix::soundengine {

namespace {

// The logarithm and the sine and cosine are our own, built only from IEEE operations (this file is built
// without contracting them into fused multiply-adds), so that every toolchain gives the same noise, and
// without branches, so that a block of values is computed in vector registers. Both are accurate to about
// one unit in the last place.

// ln x for x in (0, 1] (a normal number): x = m·2^k with m in [sqrt(1/2), sqrt(2)), then the series of
// ln m in s = (m - 1)/(m + 1) with the classic minimax coefficients.
[[gnu::always_inline]] inline double LogUnit(double x)
{
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kLg1 = 6.666666666666735130e-01, kLg2 = 3.999999999940941908e-01;
    constexpr double kLg3 = 2.857142874366239149e-01, kLg4 = 2.222219843214978396e-01;
    constexpr double kLg5 = 1.818357216161805012e-01, kLg6 = 1.531383769920937332e-01;
    constexpr double kLg7 = 1.479819860511658591e-01;
    // Exponent and mantissa with logical 64-bit integer and floating-point operations only, which vectorise:
    // taking the bits of sqrt(1/2) away moves the exponent step to sqrt(2); the exponent field (plus 1024)
    // placed in the mantissa of 2^52 gives 2^52 + field exactly.
    constexpr uint64_t kSqrtHalf = 0x3FE6A09E667F3BCDULL;
    constexpr double kTwo52 = 4503599627370496.0;
    const uint64_t shifted = std::bit_cast<uint64_t>(x) + (uint64_t{1024} << 52) - kSqrtHalf;
    const double m = std::bit_cast<double>((shifted & 0x000FFFFFFFFFFFFFULL) + kSqrtHalf);
    const double k = std::bit_cast<double>((shifted >> 52) | 0x4330000000000000ULL) - (kTwo52 + 1024.0);
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double r = z * (kLg1 + w * (kLg3 + w * (kLg5 + w * kLg7))) + w * (kLg2 + w * (kLg4 + w * kLg6));
    const double halfSquare = 0.5 * f * f;
    return k * kLn2Hi - ((halfSquare - (s * (halfSquare + r) + k * kLn2Lo)) - f);
}

// sin and cos of 2πu for u in [0, 1): the nearest quarter turn q is split off exactly (4u - q lies in
// [-1/2, 1/2]), the kernels run on |x| <= π/4, and the quarter turn swaps and negates the results.
[[gnu::always_inline]] inline void SinCosTurn(double u, double& sine, double& cosine)
{
    constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03;
    constexpr double kS3 = -1.98412698298579493134e-04, kS4 = 2.75573137070700676789e-06;
    constexpr double kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
    constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03;
    constexpr double kC3 = 2.48015872894767294178e-05, kC4 = -2.75573143513906633035e-07;
    constexpr double kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
    constexpr double kHalfPi = 1.57079632679489661923;
    // Rounding to the nearest integer by adding and taking away 1.5·2^52; the quarter then sits in the low
    // bits of the sum.
    constexpr double kRound = 6755399441055744.0;
    const double v = 4.0 * u;
    const double rounded = v + kRound;
    const uint64_t q = std::bit_cast<uint64_t>(rounded) & 3;
    const double x = (v - (rounded - kRound)) * kHalfPi;
    const double z = x * x;
    const double sr = kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)));
    const double s = x + z * x * (kS1 + z * sr);
    const double cr = z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const double hz = 0.5 * z;
    const double w = 1.0 - hz;
    const double c = w + (((1.0 - w) - hz) + z * cr);
    // Odd quarters swap sine and cosine; quarters 2 and 3 negate the sine, 1 and 2 the cosine.
    const uint64_t swap = 0 - (q & 1);
    const auto sBits = std::bit_cast<uint64_t>(s);
    const auto cBits = std::bit_cast<uint64_t>(c);
    const uint64_t sineBits = (cBits & swap) | (sBits & ~swap);
    const uint64_t cosineBits = (sBits & swap) | (cBits & ~swap);
    sine = std::bit_cast<double>(sineBits ^ ((q & 2) << 62));
    cosine = std::bit_cast<double>(cosineBits ^ (((q + 1) & 2) << 62));
}

// Box-Muller on n pairs of uniforms: u1 in (0, 1] gives the radius, u2 in [0, 1) the angle; the cosine
// value goes to first[i], the sine value to second[i].
[[gnu::always_inline]] inline void BoxMullerLoop(const double* u1, const double* u2, double* first, double* second,
                                                 std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        const double radius = std::sqrt(-2.0 * LogUnit(u1[i]));
        double sine = 0;
        double cosine = 0;
        SinCosTurn(u2[i], sine, cosine);
        first[i] = radius * cosine;
        second[i] = radius * sine;
    }
}

// On x86-64 the loop also exists compiled for AVX2, twice as wide, and runs where the processor has it. The
// operations are the same IEEE operations (AVX2 brings no fused multiply-add), so are the values.
#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void BoxMullerWide(const double* u1, const double* u2, double* first, double* second,
                                           std::size_t n)
{
    BoxMullerLoop(u1, u2, first, second, n);
}
#endif

void BoxMuller(const double* u1, const double* u2, double* first, double* second, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        BoxMullerWide(u1, u2, first, second, n);
        return;
    }
#endif
    BoxMullerLoop(u1, u2, first, second, n);
}

// The next uniforms of kWidth xoshiro256** streams side by side (state word j of stream k at state[j][k]): for
// each of n pairs, 1 - uniform() to u1[i·kWidth + k], then uniform() to u2[i·kWidth + k]. Integer operations
// and exact conversions (below 2^53) only, so every build gives the values of RandomStream::uniform().
constexpr std::size_t kWidth = RandomStream::kWidth;
using Words = uint64_t __attribute__((vector_size(kWidth * sizeof(uint64_t))));
using Reals = double __attribute__((vector_size(kWidth * sizeof(double))));

[[gnu::always_inline]] inline void UniformsLoop(uint64_t (&state)[4][kWidth], double* u1, double* u2, std::size_t n)
{
    Words s[4];
    std::memcpy(s, state, sizeof s);
    for (std::size_t i = 0; i < n; ++i) {
        for (int draw = 0; draw < 2; ++draw) {
            Words result;
            RandomStream::step(s, result);
            const Reals u = __builtin_convertvector(result >> 11, Reals) * 0x1.0p-53;
            if (draw == 0) {
                const Reals flipped = 1.0 - u;
                std::memcpy(u1 + i * kWidth, &flipped, sizeof flipped);
            } else {
                std::memcpy(u2 + i * kWidth, &u, sizeof u);
            }
        }
    }
    std::memcpy(state, s, sizeof s);
}

#if defined(__x86_64__) && defined(__GNUC__)
// AVX-512 multiplies, rotates and converts 64-bit integers in vector registers and runs Box-Muller eight wide;
// the operations are the same, so are the values.
[[gnu::target("avx512f,avx512dq")]] void UniformsWidest(uint64_t (&s)[4][kWidth], double* u1, double* u2,
                                                         std::size_t n)
{
    UniformsLoop(s, u1, u2, n);
}

[[gnu::target("avx512f,avx512dq")]] void BoxMullerWidest(const double* u1, const double* u2, double* first,
                                                          double* second, std::size_t n)
{
    BoxMullerLoop(u1, u2, first, second, n);
}

bool Widest()
{
    static const bool widest = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return widest;
}
#endif

void Uniforms(uint64_t (&s)[4][kWidth], double* u1, double* u2, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (Widest()) {
        UniformsWidest(s, u1, u2, n);
        return;
    }
#endif
    UniformsLoop(s, u1, u2, n);
}

void BoxMullerSideBySide(const double* u1, const double* u2, double* first, double* second, std::size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (Widest()) {
        BoxMullerWidest(u1, u2, first, second, n);
        return;
    }
#endif
    BoxMuller(u1, u2, first, second, n);
}

}  // namespace

void RandomStream::normals(RandomStream* const* streams, std::size_t count, double* const* out, std::size_t n)
{
    // Side by side while every stream stands at the same point of its pairs, else one stream after another.
    // Lanes without a stream run a stream of zeros, whose values are thrown away.
    bool aligned = count <= kWidth;
    for (std::size_t k = 0; k < count; ++k) {
        aligned = aligned && streams[k]->hasSpare_ == streams[0]->hasSpare_;
    }
    if (!aligned || count == 0 || n == 0) {
        for (std::size_t k = 0; k < count; ++k) {
            streams[k]->normals(out[k], n);
        }
        return;
    }
    std::size_t done = 0;
    if (streams[0]->hasSpare_) {
        for (std::size_t k = 0; k < count; ++k) {
            out[k][0] = streams[k]->spare_;
            streams[k]->hasSpare_ = false;
        }
        done = 1;
    }
    uint64_t state[4][kWidth] = {};
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t j = 0; j < 4; ++j) {
            state[j][k] = streams[k]->state_[j];
        }
    }
    constexpr std::size_t kChunk = 32;
    alignas(64) double u1[kChunk * kWidth], u2[kChunk * kWidth], first[kChunk * kWidth], second[kChunk * kWidth];
    while (done < n) {
        const std::size_t pairs = std::min(kChunk, (n - done + 1) / 2);
        Uniforms(state, u1, u2, pairs);
        BoxMullerSideBySide(u1, u2, first, second, pairs * kWidth);
        const std::size_t whole = std::min(pairs, (n - done) / 2);
        for (std::size_t k = 0; k < count; ++k) {
            double* to = out[k] + done;
            for (std::size_t i = 0; i < whole; ++i) {
                to[2 * i] = first[i * kWidth + k];
                to[2 * i + 1] = second[i * kWidth + k];
            }
            if (whole < pairs) {
                // An odd count: the last pair's second value waits for the next draw.
                to[2 * whole] = first[whole * kWidth + k];
                streams[k]->spare_ = second[whole * kWidth + k];
                streams[k]->hasSpare_ = true;
            }
        }
        done += whole < pairs ? 2 * whole + 1 : 2 * whole;
    }
    for (std::size_t k = 0; k < count; ++k) {
        for (std::size_t j = 0; j < 4; ++j) {
            streams[k]->state_[j] = state[j][k];
        }
    }
}

double RandomStream::normal()
{
    double value = 0;
    normals(&value, 1);
    return value;
}

void RandomStream::normals(double* out, std::size_t n)
{
    std::size_t done = 0;
    if (hasSpare_ && n > 0) {
        out[done++] = spare_;
        hasSpare_ = false;
    }
    constexpr std::size_t kChunk = 64;
    double u1[kChunk], u2[kChunk], first[kChunk], second[kChunk];
    while (done < n) {
        const std::size_t pairs = std::min(kChunk, (n - done + 1) / 2);
        for (std::size_t i = 0; i < pairs; ++i) {
            u1[i] = 1.0 - uniform();
            u2[i] = uniform();
        }
        BoxMuller(u1, u2, first, second, pairs);
        for (std::size_t i = 0; i < pairs; ++i) {
            out[done++] = first[i];
            if (done == n) {
                spare_ = second[i];
                hasSpare_ = true;
                break;
            }
            out[done++] = second[i];
        }
    }
}

}  // namespace vorlix::soundengine
