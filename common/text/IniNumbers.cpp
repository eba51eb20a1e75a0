// Numbers read from ini files with '.' as decimal separator.
#include "common/text/IniNumbers.h"

#include "common/text/Numbers.h"
#include "platform/core/IniFile.h"

namespace vorlix::common {

double ReadIniDouble(const platform::IniFile& ini, const std::string& section, const std::string& key,
                     double defaultValue) {
  double value = 0.0;
  if (!TryStrToDouble(ini.ReadString(section, key, ""), value)) return defaultValue;
  return value;
}

}  // namespace vorlix::common
