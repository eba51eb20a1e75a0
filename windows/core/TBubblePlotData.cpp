// Vector strength and Rayleigh significance of the bubbles of a parameter window.
#include "windows/core/TBubblePlotData.h"

#include <cmath>
#include <numbers>

namespace vorlix::windows {

namespace {

// x rounded to the nearest whole number (ties to even) by adding and removing 1.5 x 2^52, exact for
// |x| < 2^51; inline and branch-free, unlike a call of nearbyint on targets without a rounding instruction.
// Larger x are whole numbers already.
double NearestWhole(double x) {
    constexpr double kShift = 6755399441055744.0;  // 1.5 x 2^52
    if (!(std::fabs(x) < 2251799813685248.0)) return x;
    return (x + kShift) - kShift;
}

// cos and sin of 2 pi phase for a phase in turns. The phase is reduced exactly to the nearest quarter
// turn, so the series only sees angles up to pi/4, where their truncation error is below 1e-17.
void UnitCircle(double phase, double& cosine, double& sine) {
    const double quarters = NearestWhole(phase * 4.0);
    const double a = 2.0 * std::numbers::pi * (phase - quarters * 0.25);
    const double a2 = a * a;
    const double s = a * (1.0 + a2 * (-1.0 / 6 + a2 * (1.0 / 120 + a2 * (-1.0 / 5040 + a2 * (1.0 / 362880 +
                     a2 * (-1.0 / 39916800 + a2 * (1.0 / 6227020800 + a2 * (-1.0 / 1307674368000 +
                     a2 * (1.0 / 355687428096000)))))))));
    const double c = 1.0 + a2 * (-1.0 / 2 + a2 * (1.0 / 24 + a2 * (-1.0 / 720 + a2 * (1.0 / 40320 +
                     a2 * (-1.0 / 3628800 + a2 * (1.0 / 479001600 + a2 * (-1.0 / 87178291200 +
                     a2 * (1.0 / 20922789888000))))))));
    // Rotation by the quarter turns, without branches (random phases would defeat branch prediction).
    static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
    static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
    const auto k = static_cast<std::size_t>(static_cast<long long>(quarters) & 3);
    cosine = c * kCos[k] - s * kSin[k];
    sine = s * kCos[k] + c * kSin[k];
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
    for (double phase : phases) {
        double cosine = 0.0;
        double sine = 0.0;
        UnitCircle(phase, cosine, sine);
        re += cosine;
        im += sine;
    }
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
