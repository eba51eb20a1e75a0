// Custom label sets for logarithmic axes, computed with integers.
#pragma once

#include <vector>

#include "platform/chart/Axis.h"

namespace vorlix::platform::chart {

/// Label sets that windows put on logarithmic axes as custom labels.
class LogLabels {
public:
    /// Frequency labels 10, 20, 50, 100, 200, 500, ... with bare ticks at the other whole
    /// multiples of each decade, up to and including the first tick beyond maximum.
    static std::vector<AxisLabel> frequencyLabels(double maximum);

    /// Labels at whole multiples of step = 10^(ceil(log10(maximum - minimum)) - 1), at least 1,
    /// from (trunc(minimum) / step) x step up to maximum, each written as an integer;
    /// no label at or below 0 (the axis is logarithmic). Empty when maximum <= minimum.
    static std::vector<AxisLabel> decimalLabels(double minimum, double maximum);

    /// The labels with one more at minimum and at maximum where none is at that value (no label at or
    /// below 0), ordered by value; the ends are written with up to six significant digits.
    static std::vector<AxisLabel> withEnds(std::vector<AxisLabel> labels, double minimum, double maximum);
};

}  // namespace vorlix::platform::chart
