// Vector strength and Rayleigh significance of the bubbles of a parameter window.
#include "windows/core/TBubblePlotData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>

namespace vorlix::windows {

namespace {

// x rounded to the nearest whole number (ties to even) by adding and removing 1.5 x 2^52, exact for
// |x| < 2^51; inline and branch-free, unlike a call of nearbyint on targets without a rounding instruction.
// Larger x are whole numbers already.
[[gnu::always_inline]] inline double NearestWhole(double x) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    if (!(std::fabs(x) < 2251799813685248.0)) return x;
    return (x + kShift) - kShift;
}

// Four phases at a time, as one vector of the compiler (one AVX2 register, or two SSE2 ones): wider
// vectors spill their sums to memory.
constexpr std::size_t kLanes = 4;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using LaneBits = std::int64_t __attribute__((vector_size(kLanes * sizeof(double))));

// cos and sin of an angle a with |a| <= pi/4 (a double or Lanes), where the truncation error of the
// series is below 1e-17.
template <class T>
[[gnu::always_inline]] inline void Series(const T& a, T& c, T& s) {
    const T a2 = a * a;
    s = a * (1.0 + a2 * (-1.0 / 6 + a2 * (1.0 / 120 + a2 * (-1.0 / 5040 + a2 * (1.0 / 362880 +
        a2 * (-1.0 / 39916800 + a2 * (1.0 / 6227020800 + a2 * (-1.0 / 1307674368000 +
        a2 * (1.0 / 355687428096000)))))))));
    c = 1.0 + a2 * (-1.0 / 2 + a2 * (1.0 / 24 + a2 * (-1.0 / 720 + a2 * (1.0 / 40320 +
        a2 * (-1.0 / 3628800 + a2 * (1.0 / 479001600 + a2 * (-1.0 / 87178291200 +
        a2 * (1.0 / 20922789888000))))))));
}

// cos and sin of 2 pi phase for a phase in turns. The phase is reduced exactly to the nearest quarter
// turn, so the series only sees angles up to pi/4.
[[gnu::always_inline]] inline void UnitCircle(double phase, double& cosine, double& sine) {
    const double quarters = NearestWhole(phase * 4.0);
    double c = 0.0;
    double s = 0.0;
    const double a = 2.0 * std::numbers::pi * (phase - quarters * 0.25);
    Series(a, c, s);
    // Rotation by the quarter turns, without branches (random phases would defeat branch prediction).
    static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
    static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
    const auto k = static_cast<std::size_t>(static_cast<long long>(quarters) & 3);
    cosine = c * kCos[k] - s * kSin[k];
    sine = s * kCos[k] + c * kSin[k];
}

// x = |x| lane by lane, by clearing the sign bit. (Vectors pass by reference: wider than the registers
// of plain x86-64, they would change the calling convention.)
[[gnu::always_inline]] inline void TakeMagnitude(Lanes& x) {
    x = reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(x) & std::numeric_limits<std::int64_t>::max());
}

// UnitCircle of kLanes phases whose quarter turns stay below 2^51, rounded as in NearestWhole. The
// quarter turns k = 0..3 rotate by the exact factors cos(k pi/2) = |k - 2| - 1 and sin(k pi/2) = 1 - |k - 1|.
[[gnu::always_inline]] inline void UnitCircle(const Lanes& phase, Lanes& cosine, Lanes& sine) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    const Lanes quarters = (phase * 4.0 + kShift) - kShift;
    const Lanes k = quarters - 4.0 * ((quarters * 0.25 - 0.375 + kShift) - kShift);
    const Lanes a = 2.0 * std::numbers::pi * (phase - quarters * 0.25);
    Lanes c;
    Lanes s;
    Series(a, c, s);
    Lanes kCos = k - 2.0;
    Lanes kSin = k - 1.0;
    TakeMagnitude(kCos);
    TakeMagnitude(kSin);
    kCos -= 1.0;
    kSin = 1.0 - kSin;
    cosine = c * kCos - s * kSin;
    sine = s * kCos + c * kSin;
}

// The sums of cos and sin of 2 pi phase over phases[0, count). Whole groups of kLanes phases go through the
// vector form with one sum per lane; a group with a phase of 2^49 turns or more (or a NaN), and the rest, go
// one by one.
[[gnu::always_inline]] inline void UnitCircleSumLoops(const double* phases, std::size_t count, double& re,
                                                      double& im) {
    Lanes reLanes{};
    Lanes imLanes{};
    re = 0.0;
    im = 0.0;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
        Lanes group;
        std::memcpy(&group, phases + i, sizeof group);
        bool small = true;
        for (std::size_t j = 0; j < kLanes; ++j) small &= std::fabs(group[j]) < 562949953421312.0;  // 2^49
        if (small) {
            Lanes cosine;
            Lanes sine;
            UnitCircle(group, cosine, sine);
            reLanes += cosine;
            imLanes += sine;
            continue;
        }
        for (std::size_t j = 0; j < kLanes; ++j) {
            double cosine = 0.0;
            double sine = 0.0;
            UnitCircle(group[j], cosine, sine);
            re += cosine;
            im += sine;
        }
    }
    for (; i < count; ++i) {
        double cosine = 0.0;
        double sine = 0.0;
        UnitCircle(phases[i], cosine, sine);
        re += cosine;
        im += sine;
    }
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

double TBubblePlotData::VectorStrength(const std::vector<double>& phases) {
    if (phases.empty()) return 0.0;
    double re = 0.0;
    double im = 0.0;
    UnitCircleSum(phases.data(), phases.size(), re, im);
    const double n = static_cast<double>(phases.size());
    return std::hypot(re / n, im / n);
}

double TBubblePlotData::RayleighP(std::size_t count, double r) {
    if (count == 0) return 1.0;
    const double n = static_cast<double>(count);
    const double nr = n * r;
    return std::exp(std::sqrt(1.0 + 4.0 * n + 4.0 * (n * n - nr * nr)) - (1.0 + 2.0 * n));
}

bool TBubblePlotData::IsSignificant(double p) { return p < 0.05; }

}  // namespace vorlix::windows
