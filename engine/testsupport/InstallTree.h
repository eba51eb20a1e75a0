// Test support shared by every layer above the engine: a program tree with links to
// the build's engine and plug-ins, and the settings profile that matches the Simulation driver.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::engine::test {

/// The folder that holds the engine and plug-in libraries of the build.
inline std::string BuildProgramDir() {
    const char* folder = std::getenv("VORLIX_PROGRAM_DIR");
    return folder != nullptr ? std::string(folder) + "/" : platform::ProgramDir();
}

/// A program folder of its own ("<root>/bin/" with links to the build's libraries) beside
/// "settings/default/" and "equalisations/", so the profile and impulse responses are this test's.
class InstallTree {
public:
    InstallTree() {
        namespace fs = std::filesystem;
        bin = root.Path() + "bin/";
        profile = root.Path() + "settings/default/";
        equalisations = root.Path() + "equalisations/";
        fs::create_directories(bin);
        fs::create_directories(profile);
        fs::create_directories(equalisations);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(BuildProgramDir(), error)) {
            if (entry.path().extension() == ".so") {
                fs::create_symlink(entry.path(), bin + entry.path().filename().string());
            }
        }
    }

    platform::test::TempFolder root;
    std::string bin;            ///< program folder
    std::string profile;        ///< active settings profile folder
    std::string equalisations;  ///< impulse responses
};

/// Writes the settings and sound settings that match the Simulation driver's default configuration.
inline void WriteDefaultSoundSettings(platform::IniFile& ini) {
    ini.WriteSectionValues("Settings", {{"SampleRateDefault", "44100"},
                                        {"SampleRateDeviderDefault", "1"},
                                        {"FFTLen", "2048"},
                                        {"EqualisationMethod", "1"},
                                        {"TriggerLatency", "0"},
                                        {"TriggerAttenuation", "0"}});
    ini.WriteSectionValues("SoundSettings", {{"Driver", "Simulation"},
                                             {"ChannelsOut", "0,1"},
                                             {"ChannelsOutInSitu", "0,1"},
                                             {"ChannelsIn", "1,2,3,4"},
                                             {"TriggerOut", "2"},
                                             {"MonitorOut", "3"},
                                             {"TriggerIn", "0"},
                                             {"MicIn", "5"}});
    ini.WriteSectionValues("SoundSettingsInSitu", {{"Speaker Left", "Probe Left"}, {"Speaker Right", "Probe Right"}});
}

/// Writes the profile that matches the Simulation's default configuration into the main ini and
/// "calibration.ini": outputs Speaker Left/Right, Trigger Out, Monitor; inputs Trigger In,
/// Electrodes 1-4, Reference Mic, Probe Left/Right.
inline void WriteDefaultProfile(platform::IniFile& mainIni, platform::IniFile& calibrationIni) {
    WriteDefaultSoundSettings(mainIni);
    mainIni.WriteBool("Debug", "ShowNoMaxSearch", false);
    calibrationIni.WriteSectionValues("FFT", {{"Speaker Left", "110"}, {"Speaker Right", "104"}});
}

}  // namespace vorlix::engine::test
