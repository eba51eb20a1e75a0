// One-time move of the calibration sections of older main ini files into "calibration.ini".
#pragma once

#include <string>

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::app {

/// The current ini format version, kept in [Version] "Ini".
inline constexpr int kIniFormatVersion = 1;

/// The section of "calibration.ini" that an old "Calibration…" section of the main ini moves to:
/// "IR_EMPTY" for "Calibration_", "IR" + the name after "Calibration" when it holds ".wav" (any case),
/// else "FFT".
std::string MigratedCalibrationSection(const std::string& section);

/// Reads [Version] "Ini" (default 0); below 1 moves every section whose name begins with "Calibration"
/// from mainIni into calibrationIni (keys and values unchanged) and erases it; then writes "Ini" = 1
/// unless it already was 1.
void MigrateIniVersion(platform::IniFile& mainIni, platform::IniFile& calibrationIni);

}  // namespace vorlix::app
