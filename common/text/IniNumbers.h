// Numbers read from ini files with '.' as decimal separator.
#pragma once

#include <string>

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::common {

/// The key's text read with TryStrToDouble; the default when the key is missing or not a number.
double ReadIniDouble(const platform::IniFile& ini, const std::string& section, const std::string& key,
                     double defaultValue);

}  // namespace vorlix::common
