// Title texts, circle radii and hit testing of the parameter windows.
#include "windows/core/BubbleDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/text/Numbers.h"

namespace vorlix::windows {

namespace {

// Integer text of a value truncated or floored to an integer, saturating instead of overflowing.
std::string IntegerText(double v) {
    // Non-finite input (NaN or either infinity) gives "0" instead of reaching the cast.
    if (!std::isfinite(v)) return "0";
    // 9.2e18 lies just below the long long limit of about 9.223e18, so the clamped value always
    // fits the cast; 1e20 becomes "9200000000000000000".
    constexpr double kLimit = 9.2e18;
    return std::to_string(static_cast<long long>(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

double BubbleDisplay::MaxAbsValue(const std::vector<double>& values) {
    if (values.empty()) return 0.0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    // Only the two extremes can hold the largest magnitude: {-7, 3} gives max(3, 7) = 7.
    return std::max(std::fabs(*high), std::fabs(*low));
}

BubbleTitle BubbleDisplay::Title(double m, int repetitions, double windowSeconds) {
    // The sum truncates toward zero, so m = -2.7 gives "-2" and m = 2.7 gives "2".
    std::string sum = IntegerText(std::trunc(m));
    std::string perRepetition;
    // With repetitions <= 0 the per-repetition text stays empty and the rates are skipped as well,
    // so no division by zero happens.
    if (repetitions > 0) {
        perRepetition = common::FormatDouble(m / repetitions, "%.1f");
        if (windowSeconds > 0.0) {
            // Example: m = 25, repetitions = 10 and windowSeconds = 0.5 give "25 (50/s)" and "2.5
            // (5.0/s)".
            sum += " (" + IntegerText(std::floor(m / windowSeconds)) + "/s)";
            perRepetition += " (" + common::FormatDouble(m / windowSeconds / repetitions, "%.1f") + "/s)";
        }
    }
    return {"Maximum Bubble (sum): " + sum, "Maximum Bubble (per repetition): " + perRepetition};
}

// The channel index is zero-based; the caption shows it one-based.
std::string BubbleDisplay::Caption(int channel) { return "Parameters - Channel " + std::to_string(channel + 1); }

std::string BubbleDisplay::ClickText(int channel, double x, const std::string& xUnit, double y,
                                     const std::string& yUnit) {
    return "Channel " + std::to_string(channel + 1) + ": " + common::DoubleToStr(x) + " " + xUnit + " - " +
           common::DoubleToStr(y) + " " + yUnit;
}

std::string BubbleDisplay::VectorStrengthTitle(int channel, double value, const std::string& unit) {
    return "Channel " + std::to_string(channel + 1) + ": " + common::DoubleToStr(value) + " " + unit;
}

std::string BubbleDisplay::HoverText(double x, const std::string& xUnit, double y, const std::string& yUnit) {
    return IntegerText(std::floor(x)) + " " + xUnit + ", " + IntegerText(std::floor(y)) + " " + yUnit;
}

std::string BubbleDisplay::PeriodText(double vectorStrength, double p) {
    char text[64];
    std::snprintf(text, sizeof text, "VS=%1.2f, p=%1.3f", vectorStrength, p);
    return text;
}

std::string BubbleDisplay::StringAxisLabel(const common::QDStimParameters& parameters, int parameter,
                                           const std::string& label) {
    // An out-of-range index, a non-text parameter, a label that is not an integer, or a k outside
    // the texts each return the label unchanged.
    if (parameter < 0 || parameter >= parameters.Count()) return label;
    if (!parameters.IsText[static_cast<std::size_t>(parameter)]) return label;
    int32_t k = 0;
    if (!common::TryStrToInt(label, k)) return label;
    const std::vector<std::string>& texts = parameters.TextValues[static_cast<std::size_t>(parameter)];
    // With texts {"A", "B"}, label "1" gives "B" and label "2" stays "2".
    if (k < 0 || static_cast<std::size_t>(k) >= texts.size()) return label;
    return texts[static_cast<std::size_t>(k)];
}

int BubbleDisplay::LargestRadius(int plotWidth, int plotHeight, bool search) {
    // Integer division: a 390 x 250 plot gives 250 / 20 = 12, or 6 in search mode.
    const int unit = std::min(plotWidth, plotHeight) / 20;
    return search ? unit / 2 : unit;
}

std::vector<BubbleCircle> BubbleDisplay::Circles(const std::vector<double>& values, int plotWidth, int plotHeight,
                                                 bool search, bool onlyActive) {
    std::vector<BubbleCircle> circles;
    // The unit is taken without search mode and halved through the scale, so the radius is
    // trunc(|v| x unit / largest / 2). With unit 12, largest 4 and v 3 the scale is 1.5 and the
    // radius is trunc(4.5) = 4.
    const int unit = LargestRadius(plotWidth, plotHeight, false);
    const double largest = MaxAbsValue(values);
    // !(largest > 0) also catches a NaN maximum; the result is then empty, not one circle per
    // value.
    if (unit <= 0 || !(largest > 0.0)) return circles;
    double scale = unit / largest;
    if (search) scale *= 0.5;
    circles.reserve(values.size());
    for (double v : values) {
        BubbleCircle circle;
        // Zero and negative values still get a radius from |v|. They are drawn unfilled unless
        // onlyActive hides them.
        circle.Visible = !(onlyActive && v <= 0.0);
        circle.Radius = static_cast<int>(std::trunc(std::fabs(v) * scale));
        circle.Filled = v > 0.0;
        circles.push_back(circle);
    }
    return circles;
}

int BubbleDisplay::Nearest(const std::vector<PixelPoint>& bubbles, PixelPoint mouse) {
    int best = -1;
    // Starting at infinity lets any finite distance win. The strict < keeps the first of equal
    // distances, and an empty list stays -1.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        const double d = std::hypot(bubbles[i].X - mouse.X, bubbles[i].Y - mouse.Y);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace vorlix::windows
