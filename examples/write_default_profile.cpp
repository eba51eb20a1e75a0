// Writes the settings profile that matches the Simulation driver into a profile folder, file by file
// only where a file is missing, so that settings changed in the program survive.
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>

#include "common/settings/SettingsProfile.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <profile folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    const fs::path mainName = folder / vorlix::common::kMainIniName;
    const fs::path calibrationName = folder / vorlix::common::kCalibrationIniName;
    const bool writeMain = !fs::exists(mainName);
    const bool writeCalibration = !fs::exists(calibrationName);
    if (!writeMain && !writeCalibration) {
        return 0;
    }
    // Written into scratch files first; only the missing ones are moved into place.
    const std::string scratchMain = mainName.string() + ".new";
    const std::string scratchCalibration = calibrationName.string() + ".new";
    {
        vorlix::platform::IniFile mainIni(scratchMain);
        vorlix::platform::IniFile calibrationIni(scratchCalibration);
        vorlix::engine::test::WriteDefaultProfile(mainIni, calibrationIni);
    }
    std::error_code error;
    for (const auto& [write, scratch, target] : {std::tuple{writeMain, scratchMain, mainName},
                                                 std::tuple{writeCalibration, scratchCalibration, calibrationName}}) {
        if (write) {
            fs::rename(scratch, target, error);
            if (error) {
                std::fprintf(stderr, "Cannot write %s: %s\n", target.c_str(), error.message().c_str());
                return 1;
            }
        } else {
            fs::remove(scratch, error);
        }
        fs::remove(scratch + ".lock", error);
    }
    return 0;
}
