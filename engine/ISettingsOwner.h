// The owner of the settings files that the engine wrapper reads and writes.
#pragma once

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::engine {

/// Gives the main ini ("Vorlix.ini") and "calibration.ini" of the active settings profile.
class ISettingsOwner {
public:
    virtual ~ISettingsOwner() = default;
    /// The main ini of the profile.
    virtual platform::IniFile& MainIni() = 0;
    /// "calibration.ini" of the profile.
    virtual platform::IniFile& CalibrationIni() = 0;
};

}  // namespace vorlix::engine
