// Decade and decimal label sets for logarithmic axes.
#include "platform/chart/LogLabels.h"

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorlix::platform::chart {

namespace {

// Values beyond this are not labelled with integers (the products would overflow).
constexpr double kLargestLabel = 1e15;

std::int64_t decadeOf(std::int64_t n) {
    std::int64_t step = 1;
    while (step <= n / 10) step *= 10;
    return step;
}

}  // namespace

std::vector<AxisLabel> LogLabels::frequencyLabels(double maximum) {
    std::vector<AxisLabel> labels{{10.0, QStringLiteral("10")}};
    if (!(maximum < kLargestLabel)) maximum = kLargestLabel;
    std::int64_t n = 10;
    do {
        const std::int64_t step = decadeOf(n);
        n += step;
        const std::int64_t multiple = n / step;
        const bool labelled = multiple == 2 || multiple == 5 || multiple == 10;
        labels.push_back({static_cast<double>(n), labelled ? QString::number(n) : QString()});
    } while (static_cast<double>(n) <= maximum);
    return labels;
}

std::vector<AxisLabel> LogLabels::decimalLabels(double minimum, double maximum) {
    std::vector<AxisLabel> labels;
    if (!(maximum > minimum) || !(maximum < kLargestLabel) || !(minimum > -kLargestLabel)) return labels;
    const double range = maximum - minimum;
    // Smallest power of ten at or above the range, then one decade below it; at least 1.
    std::int64_t power = 1;
    while (static_cast<double>(power) < range) power *= 10;
    const std::int64_t step = power >= 10 ? power / 10 : 1;
    const auto start = static_cast<std::int64_t>(minimum);  // truncated like an integer conversion
    for (std::int64_t v = (start / step) * step; static_cast<double>(v) <= maximum; v += step) {
        if (v > 0) labels.push_back({static_cast<double>(v), QString::number(v)});
    }
    return labels;
}

std::vector<AxisLabel> LogLabels::withEnds(std::vector<AxisLabel> labels, double minimum, double maximum) {
    for (const double end : {minimum, maximum}) {
        const bool labelled =
            std::any_of(labels.begin(), labels.end(), [end](const AxisLabel& label) { return label.value == end; });
        if (end > 0 && !labelled) labels.push_back({end, QString::number(end, 'g', 6)});
    }
    std::stable_sort(labels.begin(), labels.end(),
                     [](const AxisLabel& a, const AxisLabel& b) { return a.value < b.value; });
    return labels;
}

}  // namespace vorlix::platform::chart
