// Saving and restoring axis ranges through key/value pairs.
#include "platform/chart/AxisRangeStore.h"

#include "platform/chart/ChartModel.h"

namespace vorlix::platform::chart {

namespace {

struct RangeKeys {
    AxisId axis;
    const char* minimum;
    const char* maximum;
};

constexpr RangeKeys kX{BottomAxis, "XMin", "XMax"};
constexpr RangeKeys kY{LeftAxis, "YMin", "YMax"};

}  // namespace

std::vector<std::pair<std::string, double>> AxisRangeStore::save(const ChartModel& chart, bool y, bool x) {
    std::vector<std::pair<std::string, double>> pairs;
    for (const auto& [wanted, keys] : {std::pair{x, kX}, std::pair{y, kY}}) {
        if (!wanted) continue;
        const Axis& a = chart.axis(keys.axis);
        pairs.emplace_back(keys.minimum, a.minimum());
        pairs.emplace_back(keys.maximum, a.maximum());
    }
    return pairs;
}

void AxisRangeStore::load(ChartModel& chart, const Lookup& lookup, bool y, bool x) {
    for (const auto& [wanted, keys] : {std::pair{y, kY}, std::pair{x, kX}}) {
        if (!wanted) continue;
        const std::optional<double> minimum = lookup(keys.minimum);
        const std::optional<double> maximum = lookup(keys.maximum);
        if (minimum && maximum) chart.axis(keys.axis).setRange(*minimum, *maximum);
    }
}

}  // namespace vorlix::platform::chart
