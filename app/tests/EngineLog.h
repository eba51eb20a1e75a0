// The engine's test control of the main-window tests: "SimControl" of the bound engine library and the
// command texts of its log.
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/QDRNV.h"
#include "engine/testsupport/CommandLogText.h"

namespace vorlix::app::test {

/// Sends a control command to the engine library already bound from the program folder bin; the
/// reply, or nothing when the library is not bound or the command failed.
inline std::optional<std::string> EngineControl(const std::string& bin, const std::string& command) {
    void* handle = ::dlopen((bin + engine::EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return std::nullopt;
    }
    auto control = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
    std::vector<char> buffer(1 << 22);
    const bool ok = control != nullptr && control(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
    ::dlclose(handle);
    if (!ok) {
        return std::nullopt;
    }
    return std::string(buffer.data());
}

/// The command texts (without "command=") that the engine logged since its last "logclear".
inline std::vector<std::string> EngineCommands(const std::string& bin) {
    const std::optional<std::string> log = EngineControl(bin, "command=log;from=0;max=1000000");
    return log ? engine::test::CommandTexts(*log) : std::vector<std::string>();
}

/// The command's name: its text up to the first ';'.
inline std::string CommandName(const std::string& command) { return command.substr(0, command.find(';')); }

}  // namespace vorlix::app::test
