// Persisted axis ranges: the keys "XMin", "XMax" (bottom axis) and "YMin", "YMax" (left axis).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::platform::chart {

class ChartModel;

/// Reads and writes a chart's bottom and left axis ranges as plain key/value pairs,
/// so that any settings store (the window's ini section) can keep them.
class AxisRangeStore {
public:
    /// Looks a stored key up; empty when the key is missing or does not hold a number.
    using Lookup = std::function<std::optional<double>(std::string_view key)>;

    /// The pairs to store: "YMin"/"YMax" from the left axis when y, "XMin"/"XMax" from the
    /// bottom axis when x.
    static std::vector<std::pair<std::string, double>> save(const ChartModel& chart, bool y, bool x);

    /// Applies stored ranges: each pair is applied only when both of its values are present.
    static void load(ChartModel& chart, const Lookup& lookup, bool y, bool x);

    /// Writes the ranges into an ini section in one write; toText is the program's number text.
    static void saveToIni(const ChartModel& chart, IniFile& ini, std::string_view section, bool y, bool x,
                          const std::function<std::string(double)>& toText);
    /// Reads the ranges from an ini section; parse yields a number or nothing for a text.
    static void loadFromIni(ChartModel& chart, const IniFile& ini, std::string_view section, bool y, bool x,
                            const std::function<std::optional<double>(std::string_view)>& parse);
};

}  // namespace vorlix::platform::chart
