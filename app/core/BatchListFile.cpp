// Batch list files (".vxb"): one template path per line.
#include "app/core/BatchListFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::app {

// A leading UTF-8 byte-order mark is dropped, lines are split on '\n', and a trailing '\r' is cut
// from each. Empty inner lines stay as empty paths, while a final newline adds no entry:
// "a\r\n\r\nb\r\n" gives "a", "", "b".
std::vector<std::string> ParseBatchList(const std::string& text) {
    std::string_view rest(text);
    if (rest.starts_with("\xEF\xBB\xBF")) {
        rest.remove_prefix(3);
    }
    std::vector<std::string> paths;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        std::string path(line);
        // Backslashes become slashes only for paths that IsWindowsPath rejects.
        if (!platform::IsWindowsPath(path)) {
            std::replace(path.begin(), path.end(), '\\', '/');
        }
        paths.push_back(std::move(path));
    }
    return paths;
}

// Each path ends with CRLF, which ParseBatchList strips again, so the same paths read back.
std::string FormatBatchList(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += path;
        text += "\r\n";
    }
    return text;
}

// Only a dot after the last slash counts as an extension: "a/list.txt" gives "a/list.vxb", but
// "d.v/list" gives "d.v/list.vxb".
std::string BatchListFileName(const std::string& chosen) {
    const std::size_t slash = chosen.rfind('/');
    const std::size_t dot = chosen.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? chosen.substr(0, dot) : chosen) + ".vxb";
}

std::vector<std::string> ReadBatchList(const std::string& file) {
    // Binary mode keeps the '\r' characters so the parser sees the exact bytes.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw platform::VxError("Cannot read batch list '" + platform::AbsolutePath(file) +
                                "': " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        throw platform::VxError("Cannot read batch list '" + platform::AbsolutePath(file) + "'");
    }
    return ParseBatchList(text.str());
}

void WriteBatchList(const std::string& file, const std::vector<std::string>& paths) {
    const std::string target = platform::AbsolutePath(file);
    const std::string text = FormatBatchList(paths);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // errno is taken right after the write. A close failure replaces it only when the write
    // succeeded, so the first error is the one reported.
    int error = errno;
    if (out != nullptr && std::fclose(out) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        throw platform::VxError("Cannot write batch list '" + target + "': " + std::strerror(error));
    }
}

}  // namespace vorlix::app
