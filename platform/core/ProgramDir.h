// The program folder (the folder of the running executable), found without settings.
#pragma once

#include <string>

namespace vorlix::platform {

/// The running executable's full path from /proc/self/exe.
std::string ProgramFile();
/// The program folder with a trailing '/': the override when one is set, else ProgramFile()'s folder.
std::string ProgramDir();
/// Replaces the program folder for this process (tests run in a temporary tree); empty clears it.
/// A trailing '/' is added when missing.
void SetProgramDirOverride(const std::string& folder);

}  // namespace vorlix::platform
