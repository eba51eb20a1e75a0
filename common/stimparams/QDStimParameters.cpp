// Registry of the stimulus parameters of a measurement and the distinct values of each.
#include "common/stimparams/QDStimParameters.h"

#include "common/text/TextTools.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

// All six lists are cleared together so that a parameter's index stays the same in each of them.
void QDStimParameters::Clear() {
  Names.clear();
  Units.clear();
  Log.clear();
  IsText.clear();
  Values.clear();
  TextValues.clear();
}

void QDStimParameters::RegisterParameter(const std::string& name, const std::string& unit, bool log,
                                         bool isText) {
  // The check runs before any push_back, so a duplicate leaves all lists the same length. A name
  // differing only in ASCII letter case counts as a duplicate.
  if (IndexOf(name) >= 0) throw platform::VxError("parameter '" + name + "' already registered!");
  Names.push_back(name);
  Units.push_back(unit);
  Log.push_back(log);
  IsText.push_back(isText);
  Values.emplace_back();
  TextValues.emplace_back();
}

int QDStimParameters::Count() const { return static_cast<int>(Names.size()); }

// Linear scan in registration order; the first match wins.
int QDStimParameters::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < Names.size(); ++i)
    if (SameTextAscii(Names[i], name)) return static_cast<int>(i);
  return -1;
}

}  // namespace vorlix::common
