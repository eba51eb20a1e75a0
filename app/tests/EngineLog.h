// The engine's test control of the main-window tests: "SimControl" of the bound engine library and the
// command texts of its log.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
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

/// One line of the engine's log: its number, the engine clock when it was logged (-1 without a set-up)
/// and its text after the thread column.
struct EngineLogLine {
    std::uint64_t seq = 0;
    std::int64_t clock = -1;
    std::string text;
};

/// The lines that the engine logged since its last "logclear".
inline std::vector<EngineLogLine> EngineLogLines(const std::string& bin) {
    const std::optional<std::string> log = EngineControl(bin, "command=log;from=0;max=1000000");
    std::vector<EngineLogLine> lines;
    std::istringstream in(log.value_or(""));
    std::string text;
    while (std::getline(in, text)) {
        EngineLogLine line;
        std::istringstream header(text);
        std::int64_t wallMs = 0;
        const std::size_t bar = text.find(" | ");
        if (bar == std::string::npos || !(header >> line.seq >> wallMs >> line.clock)) {
            continue;
        }
        line.text = text.substr(bar + 3);
        lines.push_back(std::move(line));
    }
    return lines;
}

/// The value of key in a command text ("key=value;" items), empty when the key is missing.
inline std::string CommandValue(const std::string& command, const std::string& key) {
    std::size_t at = 0;
    while (at < command.size()) {
        const std::size_t end = std::min(command.find(';', at), command.size());
        const std::string item = command.substr(at, end - at);
        if (item.rfind(key + "=", 0) == 0) {
            return item.substr(key.size() + 1);
        }
        at = end + 1;
    }
    return {};
}

/// The command's name: its text up to the first ';'.
inline std::string CommandName(const std::string& command) { return command.substr(0, command.find(';')); }

}  // namespace vorlix::app::test
