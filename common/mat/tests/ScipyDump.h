// Reads a MAT file back with scipy (Debian's /usr/bin/python3) through the dump script beside the tests.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::common::testing {

/// Runs a shell command and returns its standard output and exit status.
inline std::pair<std::string, int> RunCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {"", -1};
    }
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        output.append(buffer.data(), n);
    }
    return {output, ::pclose(pipe)};
}

/// True when Debian's python has scipy.
inline bool HasScipy() { return RunCommand("/usr/bin/python3 -c 'import scipy.io' 2>/dev/null").second == 0; }

/// The dump lines of the MAT file as scipy reads it ("<label> double 1x2 0.29999999999999999 0.5").
inline std::vector<std::string> ScipyDump(const std::string& matFile) {
    const auto [output, status] =
        RunCommand("/usr/bin/python3 '" VORLIX_MAT_DUMP_SCRIPT "' '" + matFile + "' 2>&1");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        lines.push_back(output.substr(start, end - start));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    if (status != 0) {
        lines.push_back("exit status " + std::to_string(status));
    }
    return lines;
}

/// "%.17g" of every value, as the dump script prints them, after the label, type and shape.
inline std::string DumpLine(const std::string& label, std::size_t rows, const std::vector<double>& values,
                            std::size_t columns) {
    std::string line = label + " double " + std::to_string(rows) + "x" + std::to_string(columns);
    for (double v : values) {
        char text[40];
        std::snprintf(text, sizeof text, " %.17g", v);
        line += text;
    }
    return line;
}

}  // namespace vorlix::common::testing
