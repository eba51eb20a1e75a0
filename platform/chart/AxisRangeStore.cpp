// Saving and restoring axis ranges through key/value pairs.
#include "platform/chart/AxisRangeStore.h"

#include "platform/chart/ChartModel.h"
#include "platform/core/IniFile.h"

namespace vorlix::platform::chart {

namespace {

// Pairs an axis with the names of its minimum and maximum keys.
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
    // The x pair is listed first, so with both axes selected the order is XMin, XMax, YMin, YMax.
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
        // When a key of a pair is missing or unparseable, that axis stays as it was. A restored
        // range also switches its automatic ends off.
        if (minimum && maximum) chart.axis(keys.axis).setRange(*minimum, *maximum);
    }
}

void AxisRangeStore::saveToIni(const ChartModel& chart, IniFile& ini, std::string_view section, bool y, bool x,
                               const std::function<std::string(double)>& toText) {
    std::vector<IniPair> values;
    for (const auto& [key, value] : save(chart, y, x)) values.emplace_back(key, toText(value));
    // When neither axis is selected, nothing is written and the section stays untouched.
    if (!values.empty()) ini.WriteSectionValues(section, values);
}

void AxisRangeStore::loadFromIni(ChartModel& chart, const IniFile& ini, std::string_view section, bool y, bool x,
                                 const std::function<std::optional<double>(std::string_view)>& parse) {
    const auto lookup = [&](std::string_view key) -> std::optional<double> {
        // An absent key counts as missing before parse runs, so parse sees only stored texts.
        if (!ini.ValueExists(section, key)) return std::nullopt;
        return parse(ini.ReadString(section, key, ""));
    };
    load(chart, lookup, y, x);
}

}  // namespace vorlix::platform::chart
