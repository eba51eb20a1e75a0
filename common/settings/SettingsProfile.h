// The settings profile: profile choice, settings folders, migration of old ini files, single instance
// and the hand-over of a second start's command line.
#pragma once

#include <string>
#include <vector>

namespace vorlix::common {

/// Main ini file of a profile.
inline constexpr const char* kMainIniName = "Vorlix.ini";
/// Calibration values of a profile.
inline constexpr const char* kCalibrationIniName = "calibration.ini";
/// Filter definitions of a profile.
inline constexpr const char* kFiltersIniName = "filters.ini";
/// Profile file beside the program; [Global] "Settings" names the profile.
inline constexpr const char* kProfileFileName = "Vorlix.Settings.ini";
/// The profile used when no other is chosen or the chosen one is unusable.
inline constexpr const char* kDefaultProfile = "default";

/// The active profile name: "default" until start-up sets it.
std::string SettingsProfileName();
/// Sets the active profile name once at start-up; a name that is no plain folder name becomes "default".
void SetSettingsProfileName(const std::string& name);
/// True for a usable profile name: a plain folder name (no '/', '\', "..", leading '.', control
/// characters, ';', "##").
bool IsValidProfileName(const std::string& name);

/// The settings root: program folder + "../settings/", normalised, with a trailing '/'.
std::string SettingsRoot();
/// The active profile folder: SettingsRoot() + SettingsProfileName() + "/".
std::string SettingsDir();
/// The profile file's full name: program folder + "Vorlix.Settings.ini".
std::string ProfileFileName();

/// Creates the profile folder "default" (0700) when missing and moves "Vorlix.ini", "calibration.ini"
/// and "filters.ini" of the program folder into it: each is copied (0600) and, only when the copy
/// succeeded, renamed to its name + ".obsolete". Does nothing when "default" exists; reports nothing.
void MigrateSettingsFolder();
/// The profile to use for these command-line arguments (without the program name): the value of
/// "settings=" (name in any case), else [Global] "Settings" of the profile file, else "default";
/// "default" as well when the name is no plain folder name or its folder does not exist.
std::string GetSettingsName(const std::vector<std::string>& arguments);
/// [Settings] "MulipleInstanceAllowed" of the active profile's main ini, default false.
bool IsMultipleInstanceAllowed();
/// Asks a running instance to come to the front (hand-over message ACTIVATE); true when one answered.
bool ActivateRunningInstance();
/// Hands the arguments to the running instance (hand-over message EXTERNAL_CALL with the active
/// profile name); true when it accepted them.
bool PostExternalCall(const std::vector<std::string>& arguments);
/// The second start's hand-over: unless multiple instances are allowed, activates a running instance
/// and, with two or more arguments, writes them with WriteIPCParameters and hands them over with
/// PostExternalCall. True when a running instance answered (the caller then ends with exit code 0).
bool HandOverToRunningInstance(const std::vector<std::string>& arguments);
/// Writes [IPC] "ParamCount" and "Param1" ... of the active profile's main ini in one write; keys of
/// an earlier hand-over with higher numbers stay; a failed write goes to the debug output only.
void WriteIPCParameters(const std::vector<std::string>& arguments);

}  // namespace vorlix::common
