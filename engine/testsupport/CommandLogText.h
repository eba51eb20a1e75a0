// Test support: the command texts of the engine's log as its "log" control command returns it.
#pragma once

#include <string>
#include <vector>

namespace vorlix::engine::test {

/// The command texts (without "command=") of the logged command lines, in log order.
inline std::vector<std::string> CommandTexts(const std::string& log) {
    std::vector<std::string> commands;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) {
            end = log.size();
        }
        const std::string line = log.substr(start, end - start);
        const std::size_t begin = line.find("| command=");
        const std::size_t stop = line.find(" -> ", begin == std::string::npos ? 0 : begin);
        if (begin != std::string::npos && stop != std::string::npos) {
            commands.push_back(line.substr(begin + 10, stop - begin - 10));
        }
        start = end + 1;
    }
    return commands;
}

}  // namespace vorlix::engine::test
