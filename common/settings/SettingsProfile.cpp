// The settings profile: profile choice, settings folders, migration of old ini files, single instance
// and the hand-over of a second start's command line.
#include "common/settings/SettingsProfile.h"

#include "platform/core/AsciiText.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/HandoverClient.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/VxError.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include <sys/stat.h>

namespace vorlix::common {

namespace fs = std::filesystem;
using platform::IniFile;

namespace {

// The mutex is a function-local static so it exists before first use. It guards ProfileName
// through SettingsProfileName and SetSettingsProfileName.
std::mutex& ProfileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Holds the current profile; it starts as the default profile until one is set.
std::string& ProfileName() {
    static std::string name = kDefaultProfile;
    return name;
}

// The value of the first argument named name (matched without case); empty when there is none.
std::string ArgumentValue(const std::vector<std::string>& arguments, std::string_view name) {
    for (const auto& argument : arguments) {
        // Splits at the first '=', so the value may itself contain '='. For example,
        // "settings=lab=2" gives "lab=2". Arguments without '=' are skipped.
        const auto eq = argument.find('=');
        if (eq != std::string::npos && platform::EqualsNoCase(std::string_view(argument).substr(0, eq), name)) {
            return argument.substr(eq + 1);
        }
    }
    return {};
}

bool FolderExists(const std::string& folder) {
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of an
    // exception.
    return fs::is_directory(folder, error);
}

// Creates the folder and its missing parents; the folders made here get mode 0700.
bool CreateSettingsFolder(const std::string& folder) {
    std::error_code error;
    fs::path made;
    // Walks the normalized path one part at a time. The empty part left by a trailing slash is
    // skipped.
    for (const auto& part : fs::path(folder).lexically_normal()) {
        if (part.empty()) {
            continue;
        }
        made /= part;
        // Parts that already exist are left as they are, so only newly made folders get mode 0700.
        // A failed mkdir stops the walk.
        if (!fs::exists(made, error) && ::mkdir(made.c_str(), 0700) != 0) {
            return false;
        }
    }
    // The final check confirms the whole path is now a directory.
    return FolderExists(folder);
}

// Copies one old ini file into the new profile (0600); true when the copy is complete.
bool CopySettingsFile(const fs::path& source, const fs::path& target) {
    std::error_code error;
    // A missing source returns false, so the caller does not rename it.
    if (!fs::is_regular_file(source, error)) {
        return false;
    }
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error)) {
        // A partly written target is removed so no incomplete ini file stays in the profile.
        fs::remove(target, error);
        return false;
    }
    // The permissions are replaced with owner read and write only. A failure here is ignored and
    // the copy still counts as complete.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
    return true;
}

std::string MainIniName() {
    return SettingsDir() + kMainIniName;
}

// How far a message got to the running instance.
enum class Delivery { NoInstance, NotAcknowledged, Acknowledged };

// Refusing or failing the connection, or a VxError anywhere in the exchange, counts as no
// instance. A message sent but not acknowledged is told apart, so callers can decide whether an
// instance runs.
Delivery SendToRunningInstance(const platform::HandoverMessage& message) {
    try {
        platform::HandoverClient client;
        if (!client.Connect(platform::HandoverSocketPath())) {
            return Delivery::NoInstance;
        }
        if (client.Send(message)) {
            return Delivery::Acknowledged;
        }
        platform::DebugOutput("Hand-over: the running instance did not acknowledge the message");
        return Delivery::NotAcknowledged;
    } catch (const platform::VxError& error) {
        platform::DebugOutput(std::string("Hand-over: ") + error.what());
        return Delivery::NoInstance;
    }
}

}  // namespace

std::string SettingsProfileName() {
    std::lock_guard lock(ProfileMutex());
    return ProfileName();
}

void SetSettingsProfileName(const std::string& name) {
    std::lock_guard lock(ProfileMutex());
    // An invalid name falls back to the default profile instead of failing.
    ProfileName() = IsValidProfileName(name) ? name : kDefaultProfile;
}

bool IsValidProfileName(const std::string& name) {
    return platform::IsPlainFolderName(name);
}

std::string SettingsRoot() {
    // The settings root lies one folder above the program folder, under "settings".
    return platform::AbsoluteFolder(platform::ProgramDir() + "../settings/");
}

std::string SettingsDir() {
    return SettingsRoot() + SettingsProfileName() + "/";
}

std::string ProfileFileName() {
    return platform::ProgramDir() + kProfileFileName;
}

// Runs only when the default profile folder does not exist yet and can be created, so later starts
// skip the migration. Each old ini file is renamed to ".obsolete" only after its copy completed; a
// failed rename is ignored and leaves the file in place.
void MigrateSettingsFolder() {
    const std::string folder = SettingsRoot() + kDefaultProfile + "/";
    if (FolderExists(folder) || !CreateSettingsFolder(folder)) {
        return;
    }
    const fs::path programDir = platform::ProgramDir();
    for (const char* name : {kMainIniName, kCalibrationIniName, kFiltersIniName}) {
        const fs::path source = programDir / name;
        if (CopySettingsFile(source, fs::path(folder) / name)) {
            std::error_code error;
            fs::rename(source, fs::path(source.string() + ".obsolete"), error);
        }
    }
}

// A "settings=" argument wins over the Global/Settings entry of the profile file. A name that is
// invalid, or whose folder does not exist, gives the default profile.
std::string GetSettingsName(const std::vector<std::string>& arguments) {
    std::string name = ArgumentValue(arguments, "settings");
    if (name.empty()) {
        name = IniFile(ProfileFileName()).ReadString("Global", "Settings", kDefaultProfile);
    }
    if (!IsValidProfileName(name) || !FolderExists(SettingsRoot() + name)) {
        return kDefaultProfile;
    }
    return name;
}

bool IsMultipleInstanceAllowed() {
    // When the key is absent, only one instance is allowed.
    return IniFile(MainIniName()).ReadBool("Settings", "MulipleInstanceAllowed", false);
}

bool ActivateRunningInstance() {
    // An instance that accepted the connection runs, even when its GUI thread is too busy to answer
    // in time: a second full instance must not start beside it.
    return SendToRunningInstance(platform::HandoverMessage::Activate()) != Delivery::NoInstance;
}

bool PostExternalCall(const std::vector<std::string>& arguments) {
    // Only an acknowledged message counts as delivered.
    return SendToRunningInstance(platform::HandoverMessage::ExternalCall(SettingsProfileName(), arguments)) ==
           Delivery::Acknowledged;
}

// Returns false when multiple instances are allowed or no instance accepted the connection,
// meaning no hand-over took place. With two or more arguments, the parameters are written to the
// ini file before the call is posted; the result of posting is not checked.
bool HandOverToRunningInstance(const std::vector<std::string>& arguments) {
    if (IsMultipleInstanceAllowed() || !ActivateRunningInstance()) {
        return false;
    }
    if (arguments.size() >= 2) {
        WriteIPCParameters(arguments);
        PostExternalCall(arguments);
    }
    return true;
}

// Writes ParamCount and 1-based Param1..ParamN to the IPC section. For example, {"p",
// "settings=lab"} gives ParamCount=2, Param1=p and Param2=settings=lab. A write error is only
// logged.
void WriteIPCParameters(const std::vector<std::string>& arguments) {
    std::vector<platform::IniPair> values;
    values.emplace_back("ParamCount", std::to_string(arguments.size()));
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        values.emplace_back("Param" + std::to_string(i + 1), arguments[i]);
    }
    try {
        IniFile(MainIniName()).WriteSectionValues("IPC", values);
    } catch (const platform::VxError& error) {
        platform::DebugOutput(std::string("WriteIPCParameters: ") + error.what());
    }
}

}  // namespace vorlix::common
