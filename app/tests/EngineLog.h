// The engine's test control of the main-window tests: "SimControl" of the bound engine library and the
// command texts of its log.
#pragma once

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/QDRNV.h"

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
    std::vector<std::string> commands;
    const std::optional<std::string> log = EngineControl(bin, "command=log;from=0;max=1000000");
    if (!log) {
        return commands;
    }
    std::size_t start = 0;
    while (start < log->size()) {
        std::size_t end = log->find('\n', start);
        if (end == std::string::npos) {
            end = log->size();
        }
        const std::string line = log->substr(start, end - start);
        const std::size_t begin = line.find("| command=");
        const std::size_t stop = line.find(" -> ", begin == std::string::npos ? 0 : begin);
        if (begin != std::string::npos && stop != std::string::npos) {
            commands.push_back(line.substr(begin + 10, stop - begin - 10));
        }
        start = end + 1;
    }
    return commands;
}

/// The command's name: its text up to the first ';'.
inline std::string CommandName(const std::string& command) { return command.substr(0, command.find(';')); }

}  // namespace vorlix::app::test
