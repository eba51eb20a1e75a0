// Vector strength and Rayleigh significance of the bubbles of a parameter window.
#include "windows/core/TBubblePlotData.h"

#include <cmath>
#include <numbers>

namespace vorlix::windows {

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
        const double angle = 2.0 * std::numbers::pi * phase;
        re += std::cos(angle);
        im += std::sin(angle);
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
