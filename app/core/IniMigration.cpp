// One-time move of the calibration sections of older main ini files into "calibration.ini".
#include "app/core/IniMigration.h"

#include "common/text/TextTools.h"
#include "platform/core/IniFile.h"

namespace vorlix::app {

namespace {
// Section-name prefix used twice: to pick the sections to move, and as the length cut in
// MigratedCalibrationSection, so "Calibration_room.wav" becomes "IR" + "_room.wav" =
// "IR_room.wav".
constexpr std::string_view kPrefix = "Calibration";
}

std::string MigratedCalibrationSection(const std::string& section) {
    if (section == "Calibration_") {
        return "IR_EMPTY";
    }
    // The name is upper-cased only for this test, so ".wav" and ".Wav" also match; the returned
    // section keeps the original case.
    if (common::UpperCase(section).find(".WAV") != std::string::npos) {
        return "IR" + section.substr(kPrefix.size());
    }
    return "FFT";
}

void MigrateIniVersion(platform::IniFile& mainIni, platform::IniFile& calibrationIni) {
    const int version = mainIni.ReadInteger("Version", "Ini", 0);
    if (version == kIniFormatVersion) {
        return;
    }
    if (version < kIniFormatVersion) {
        for (const std::string& section : mainIni.ReadSections()) {
            // A section shorter than the prefix compares unequal and is skipped.
            if (section.compare(0, kPrefix.size(), kPrefix) != 0) {
                continue;
            }
            std::vector<platform::IniPair> values;
            // Each line is split at its first '=', so a value may itself hold '='; a line without
            // '=' is dropped.
            for (const std::string& line : mainIni.ReadSectionValues(section)) {
                const auto equals = line.find('=');
                if (equals != std::string::npos) {
                    values.push_back({line.substr(0, equals), line.substr(equals + 1)});
                }
            }
            if (!values.empty()) {
                calibrationIni.WriteSectionValues(MigratedCalibrationSection(section), values);
            }
            // The section is erased even when it held no key=value lines and nothing was written
            // for it.
            mainIni.EraseSection(section);
        }
    }
    // A version above kIniFormatVersion skips the move but is still rewritten as
    // kIniFormatVersion.
    mainIni.WriteInteger("Version", "Ini", kIniFormatVersion);
}

}  // namespace vorlix::app
