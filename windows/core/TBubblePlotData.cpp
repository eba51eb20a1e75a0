// Vector strength and Rayleigh significance of the bubbles of a parameter window.
#include "windows/core/TBubblePlotData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace vorlix::windows {

namespace {

// Four phases at a time, as one vector of the compiler (one AVX2 register, or two SSE2 ones): wider
// vectors spill their sums to memory.
constexpr std::size_t kLanes = 4;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using LaneBits = std::int64_t __attribute__((vector_size(kLanes * sizeof(double))));

// y = |x| lane by lane, by clearing the sign bit. (Vectors pass by reference: wider than the registers of
// plain x86-64, they would change the calling convention.)
[[gnu::always_inline]] inline void Magnitude(const Lanes& x, Lanes& y) {
    y = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & std::numeric_limits<std::int64_t>::max());
}

// y = x rounded to a nearest whole number lane by lane: below 2^52, |x| + 2^52 has no places after the
// point, so adding and removing 2^52 rounds |x| exactly, and the sign of x goes back on; larger x (and
// infinities and NaN) are whole already and stay as they are.
[[gnu::always_inline]] inline void NearestWhole(const Lanes& x, Lanes& y) {
    constexpr double kShift = 4503599627370496.0;  // 2^52
    Lanes size;
    Magnitude(x, size);
    const Lanes rounded = (size + kShift) - kShift;
    const LaneBits sign = reinterpret_cast<LaneBits>(x) & std::numeric_limits<std::int64_t>::min();
    y = size < kShift ? reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(rounded) | sign) : x;
}

// cos and sin of an angle a with |a| <= pi/4 by the minimax polynomials of degree 13 (sin) and 14 (cos) in
// common use for this interval, whose error is below 2^-58 relative to the result. The terms go in pairs and
// then by powers z^2 and z^4 of z = a^2 (Estrin's scheme), so the steps depend on each other in few levels.
[[gnu::always_inline]] inline void Series(const Lanes& a, Lanes& c, Lanes& s) {
    const Lanes z = a * a;
    const Lanes z2 = z * z;
    const Lanes z4 = z2 * z2;
    const Lanes sinLow = -1.66666666666666324348e-01 + z * 8.33333333332248946124e-03;
    const Lanes sinMid = -1.98412698298579493134e-04 + z * 2.75573137070700676789e-06;
    const Lanes sinHigh = -2.50507602534068634195e-08 + z * 1.58969099521155010221e-10;
    const Lanes cosLow = 4.16666666666666019037e-02 + z * -1.38888888888741095749e-03;
    const Lanes cosMid = 2.48015872894767294178e-05 + z * -2.75573143513906633035e-07;
    const Lanes cosHigh = 2.08757232129817482790e-09 + z * -1.13596475577881948265e-11;
    s = a + (a * z) * ((sinLow + z2 * sinMid) + z4 * sinHigh);
    c = (1.0 - 0.5 * z) + z2 * ((cosLow + z2 * cosMid) + z4 * cosHigh);
}

// cos and sin of 2 pi phase for phases in turns, any finite value. The whole turns go first (exactly), then
// the remainder r in [-1/2, 1/2] is reduced exactly to the nearest quarter turn q in -2..2, so the series
// only sees angles up to pi/4; the quarter turns rotate by the exact factors cos(q pi/2) = 1 - |q| and
// sin(q pi/2) = q (2 - |q|).
[[gnu::always_inline]] inline void UnitCircle(const Lanes& phase, Lanes& cosine, Lanes& sine) {
    Lanes whole;
    NearestWhole(phase, whole);
    const Lanes r = phase - whole;
    // Adding and removing 1.5 x 2^52 rounds numbers this small to whole ones.
    constexpr double kShift = 6755399441055744.0;
    const Lanes quarters = (r * 4.0 + kShift) - kShift;
    const Lanes a = 2.0 * std::numbers::pi * (r - quarters * 0.25);
    Lanes c;
    Lanes s;
    Series(a, c, s);
    Lanes size;
    Magnitude(quarters, size);
    const Lanes qCos = 1.0 - size;
    const Lanes qSin = quarters * (2.0 - size);
    cosine = c * qCos - s * qSin;
    sine = s * qCos + c * qSin;
}

// The sums of cos and sin of 2 pi phase over phases[0, count), kLanes phases at a time with one sum per lane.
// The last group is filled up with phases 0 whose results are left out.
[[gnu::always_inline]] inline void UnitCircleSumLoops(const double* phases, std::size_t count, double& re,
                                                      double& im) {
    Lanes reLanes{};
    Lanes imLanes{};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes group;
        std::memcpy(&group, phases + i, sizeof group);
        Lanes cosine;
        Lanes sine;
        UnitCircle(group, cosine, sine);
        reLanes += cosine;
        imLanes += sine;
    }
    const std::size_t rest = count - i;
    if (rest > 0) {
        Lanes group{};
        std::memcpy(&group, phases + i, rest * sizeof(double));
        Lanes cosine;
        Lanes sine;
        UnitCircle(group, cosine, sine);
        for (std::size_t j = rest; j < kLanes; ++j) {
            cosine[j] = 0.0;
            sine[j] = 0.0;
        }
        reLanes += cosine;
        imLanes += sine;
    }
    re = 0.0;
    im = 0.0;
    for (std::size_t j = 0; j < kLanes; ++j) {
        re += reLanes[j];
        im += imLanes[j];
    }
}

// On x86-64 the loops also exist compiled for AVX2 with fused multiply-add, twice as wide, and run where the
// processor has both.
#if defined(__x86_64__) && defined(__GNUC__)
#define VORLIX_VECTOR_STRENGTH_WIDE 1
[[gnu::target("avx2,fma")]] void UnitCircleSumWide(const double* phases, std::size_t count, double& re, double& im) {
    UnitCircleSumLoops(phases, count, re, im);
}
#endif

void UnitCircleSum(const double* phases, std::size_t count, double& re, double& im) {
#if defined(VORLIX_VECTOR_STRENGTH_WIDE)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (wide) {
        UnitCircleSumWide(phases, count, re, im);
        return;
    }
#endif
    UnitCircleSumLoops(phases, count, re, im);
}

}  // namespace

void TBubbleData::Clear() {
    SpikeTimes.clear();
    Phases.clear();
}

void TBubblePlotData::Clear() { Bubbles.clear(); }

void TBubblePlotData::ClearBubbles() {
    for (TBubbleData& bubble : Bubbles) bubble.Clear();
}

bool TBubblePlotData::IsActive() const { return FrequencyIndex >= 0; }

void TBubblePlotData::ComputeVectorStrength() {
    for (TBubbleData& bubble : Bubbles) {
        bubble.VectorStrength = VectorStrength(bubble.Phases);
        bubble.RayleighP = RayleighP(bubble.Phases.size(), bubble.VectorStrength);
    }
}

std::vector<VectorStrengthPoint> TBubblePlotData::VectorStrengthPoints(int b) const {
    std::vector<VectorStrengthPoint> points;
    if (b < 0 || static_cast<std::size_t>(b) >= Bubbles.size()) return points;
    const double v = Bubbles[static_cast<std::size_t>(b)].OtherValue;
    for (const TBubbleData& bubble : Bubbles) {
        if (bubble.OtherValue == v) points.push_back({bubble.Frequency, bubble.VectorStrength, bubble.RayleighP});
    }
    return points;
}

std::complex<double> TBubblePlotData::PhaseSum(const std::vector<double>& phases) {
    double re = 0.0;
    double im = 0.0;
    UnitCircleSum(phases.data(), phases.size(), re, im);
    return {re, im};
}

double TBubblePlotData::VectorStrength(const std::vector<double>& phases) {
    if (phases.empty()) return 0.0;
    const std::complex<double> sum = PhaseSum(phases);
    const double n = static_cast<double>(phases.size());
    return std::hypot(sum.real() / n, sum.imag() / n);
}

double TBubblePlotData::RayleighP(std::size_t count, double r) {
    if (count == 0) return 1.0;
    const double n = static_cast<double>(count);
    const double nr = n * r;
    return std::exp(std::sqrt(1.0 + 4.0 * n + 4.0 * (n * n - nr * nr)) - (1.0 + 2.0 * n));
}

bool TBubblePlotData::IsSignificant(double p) { return p < 0.05; }

}  // namespace vorlix::windows
