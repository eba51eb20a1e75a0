// Writes the settings profile that matches the Simulation driver into a profile folder, and the
// Simulation's own configuration into the program folder, file by file only where a file is missing, so
// that settings changed in the program survive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/settings/SettingsProfile.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"

namespace {

// The demo's window layout for a 1920 x 1080 screen: the main window fills it; inside it the epoch
// window takes the left column, the spike, PSTH and stimulus-PSTH windows the top row beside it, the
// cluster, stimulus list and parameter windows the row below; the windows made on demand open
// cascaded over the middle, except the batch window, which opens wide enough for all its buttons over
// the top row's right part, where no cluster or parameter window opens. A cluster or parameter window
// made while another holds its spot opens one step further down and right. Every analysis selects all
// spikes while no rectangle is drawn.
void WriteDemoLayout(vorlix::platform::IniFile& ini) {
    ini.WriteBool("Settings", "SelectAllOnNoSelection", true);
    struct Place {
        const char* id;
        int left, top, width, height;
    };
    const Place places[] = {
        {"formQuandor", 0, 0, 1920, 1000},
        {"formEpocheWindow", 0, 0, 600, 900},
        {"formSpikes", 600, 0, 440, 450},
        {"formPSTH", 1040, 0, 440, 450},
        {"formSignalPSTH", 1480, 0, 440, 450},
        {"Cluster", 600, 450, 440, 450},
        {"formStimuli", 1040, 450, 440, 450},
        {"Param", 1480, 450, 440, 450},
        {"formSearchParam", 660, 60, 440, 450},
        {"formBubbleData", 690, 90, 500, 450},
        {"formVectorStrength", 720, 120, 440, 450},
        {"formSearchFree", 750, 150, 600, 500},
        {"formBatch", 1000, 0, 920, 450},
    };
    std::vector<std::pair<std::string, std::string>> values;
    for (const Place& place : places) {
        const std::string prefix = std::string(place.id) + ".";
        values.emplace_back(prefix + "Left", std::to_string(place.left));
        values.emplace_back(prefix + "Top", std::to_string(place.top));
        values.emplace_back(prefix + "Width", std::to_string(place.width));
        values.emplace_back(prefix + "Height", std::to_string(place.height));
    }
    ini.WriteSectionValues("Defaults", values);
}

// The Simulation of the demo: the reference microphone hears the calibrator while every output is
// silent, as when a user holds it there while the calibrator dialog asks for it.
constexpr const char* kSimulationIni = "[In:Reference Mic]\nCalibrator=whensilent\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <profile folder> <program folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path folder(argv[1]);
    const fs::path mainName = folder / vorlix::common::kMainIniName;
    const fs::path calibrationName = folder / vorlix::common::kCalibrationIniName;
    const fs::path simulationName = fs::path(argv[2]) / "MurvaneVX.ini";
    const bool writeMain = !fs::exists(mainName);
    const bool writeCalibration = !fs::exists(calibrationName);
    const bool writeSimulation = !fs::exists(simulationName);
    if (!writeMain && !writeCalibration && !writeSimulation) {
        return 0;
    }
    // Written into scratch files first; only the missing ones are moved into place.
    const std::string scratchMain = mainName.string() + ".new";
    const std::string scratchCalibration = calibrationName.string() + ".new";
    const std::string scratchSimulation = simulationName.string() + ".new";
    {
        vorlix::platform::IniFile mainIni(scratchMain);
        vorlix::platform::IniFile calibrationIni(scratchCalibration);
        vorlix::engine::test::WriteDefaultProfile(mainIni, calibrationIni);
        WriteDemoLayout(mainIni);
        std::ofstream(scratchSimulation, std::ios::binary) << kSimulationIni;
    }
    std::error_code error;
    for (const auto& [write, scratch, target] : {std::tuple{writeMain, scratchMain, mainName},
                                                 std::tuple{writeCalibration, scratchCalibration, calibrationName},
                                                 std::tuple{writeSimulation, scratchSimulation, simulationName}}) {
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
