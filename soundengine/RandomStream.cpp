// Seeded xoshiro256** stream with Box-Muller normals, identical on every toolchain.
#include "soundengine/RandomStream.h"

#include <algorithm>
#include <bit>
#include <cmath>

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

}  // namespace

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
