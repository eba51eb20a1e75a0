// Registry of the seven spike shape parameters that the cluster plots offer as axes.
#pragma once

#include <string>
#include <vector>

namespace vorlix::common {

/// Five parallel arrays indexed by parameter number; the windows read them directly.
class QDSpikeParameters {
public:
    /// Number of the parameters the constructor registers.
    static constexpr int kCount = 7;

    /// Identifiers (TotalAmp ... TrigToPeak).
    std::vector<std::string> Ids;
    /// Captions shown on axes.
    std::vector<std::string> Captions;
    /// Units ("rel." or "µs").
    std::vector<std::string> Units;
    /// Lower ends of the axis ranges.
    std::vector<double> Min;
    /// Upper ends of the axis ranges.
    std::vector<double> Max;

    /// Registers the seven parameters; throws VxError "inconsistant spike paramater sizes" when a
    /// registration went astray.
    QDSpikeParameters();

    /// Appends one entry to each array (no duplicate check).
    void Add(const std::string& id, const std::string& caption, const std::string& unit, double min, double max);
    /// Sets the range maximum of the two time parameters (PeakToPeak, TrigToPeak).
    void SetTimeRangeMax(double max);
    /// Index of the identifier, compared with case; throws VxError
    /// "SpikParameter with ID '<id>' not found".
    int IndexOf(const std::string& id) const;
};

}  // namespace vorlix::common
