// The program folder (the folder of the running executable), found without settings.
#include "platform/core/ProgramDir.h"

#include "platform/core/Paths.h"

#include <mutex>
#include <system_error>
#include <filesystem>

namespace vorlix::platform {

namespace {

// A function-local static, so the mutex exists on first use whatever the order of static
// initialisation; it guards the override string that ProgramDir reads and SetProgramDirOverride
// writes.
std::mutex& OverrideMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& Override() {
    static std::string folder;
    return folder;
}

}  // namespace

std::string ProgramFile() {
    std::error_code error;
    // When /proc/self/exe cannot be read, the result is empty, and ProgramDir then gives
    // ExtractFileDir of "", which is "".
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ProgramDir() {
    {
        // The inner block returns a copy while locked and releases the lock before /proc is read.
        std::lock_guard lock(OverrideMutex());
        if (!Override().empty()) {
            return Override();
        }
    }
    return ExtractFileDir(ProgramFile());
}

void SetProgramDirOverride(const std::string& folder) {
    std::lock_guard lock(OverrideMutex());
    // IncludeTrailingSlash keeps an empty text empty, so "" clears the override; "/tmp/t" is
    // stored as "/tmp/t/".
    Override() = IncludeTrailingSlash(folder);
}

}  // namespace vorlix::platform
