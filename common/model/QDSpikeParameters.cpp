// Registry of the seven spike shape parameters that the cluster plots offer as axes.
#include "common/model/QDSpikeParameters.h"

#include "platform/core/VxError.h"

namespace vorlix::common {

// The order of the Add calls fixes each parameter's index: TotalAmp is 0, and the two time
// parameters PeakToPeak and TrigToPeak are 5 and 6, which SetTimeRangeMax writes by position.
QDSpikeParameters::QDSpikeParameters() {
    Add("TotalAmp", "Total amplitude", "rel.", 0, 2);
    Add("Peak1", "Peak 1", "rel.", -1, 1);
    Add("Peak2", "Peak 2", "rel.", -1, 1);
    Add("PeakPos", "+ve Peak", "rel.", -1, 1);
    Add("PeakNeg", "-ve Peak", "rel.", -1, 1);
    Add("PeakToPeak", "Peak to Peak", "\xC2\xB5s", 0, 2000);
    Add("TrigToPeak", "Trig to Peak", "\xC2\xB5s", 0, 2000);
    // Only Captions is compared with kCount, so adding or dropping an Add call without changing
    // kCount makes every construction throw.
    if (Captions.size() != kCount) throw platform::VxError("inconsistant spike paramater sizes");
}

void QDSpikeParameters::Add(const std::string& id, const std::string& caption, const std::string& unit, double min,
                            double max) {
    Ids.push_back(id);
    Captions.push_back(caption);
    Units.push_back(unit);
    Min.push_back(min);
    Max.push_back(max);
}

void QDSpikeParameters::SetTimeRangeMax(double max) {
    // Positions 5 and 6 are the two time parameters only while the constructor's registration
    // order stays as it is.
    Max[5] = max;
    Max[6] = max;
}

// The search is linear and returns the first match; because Add has no duplicate check, a repeated
// identifier always resolves to its first registration.
int QDSpikeParameters::IndexOf(const std::string& id) const {
    for (std::size_t i = 0; i < Ids.size(); ++i) {
        if (Ids[i] == id) return static_cast<int>(i);
    }
    throw platform::VxError("SpikParameter with ID '" + id + "' not found");
}

}  // namespace vorlix::common
