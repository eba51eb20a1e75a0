// Path helpers: '/' separators, lexical normalisation, trailing '/' on folders, Windows names kept.
#include "platform/core/Paths.h"

#include "platform/core/AsciiText.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vorlix::platform {

std::string AbsolutePath(std::string_view path) {
    std::error_code error;
    // An empty path stands for the current folder. If current_path fails it reports through error,
    // which the absolute call below then overwrites.
    std::filesystem::path p = path.empty() ? std::filesystem::current_path(error) : std::filesystem::path(path);
    std::filesystem::path absolute = std::filesystem::absolute(p, error);
    // When absolute fails, the path is normalised as it was given.
    if (error) {
        absolute = p;
    }
    // Resolves "." and ".." by text alone, without following links: "/a/b/../c" gives "/a/c".
    return absolute.lexically_normal().string();
}

std::string AbsoluteFolder(std::string_view path) {
    return IncludeTrailingSlash(AbsolutePath(path));
}

// An empty path stays empty rather than becoming "/".
std::string IncludeTrailingSlash(std::string_view path) {
    std::string result(path);
    if (!result.empty() && result.back() != '/') {
        result += '/';
    }
    return result;
}

// A leading backslash, or a ':' as the second character as in drive names like "C:", marks a
// Windows path.
bool IsWindowsPath(std::string_view name) {
    return (!name.empty() && name.front() == '\\') || (name.size() >= 2 && name[1] == ':');
}

// Windows names come back unchanged and names starting with '/' are normalised. Any other name has
// its backslashes turned into '/' and is resolved against baseFolder: sub\a.txt with base "/docs"
// gives "/docs/sub/a.txt".
std::string ResolveDocumentName(std::string_view name, std::string_view baseFolder) {
    if (IsWindowsPath(name)) {
        return std::string(name);
    }
    if (!name.empty() && name.front() == '/') {
        return AbsolutePath(name);
    }
    std::string relative(name);
    std::replace(relative.begin(), relative.end(), '\\', '/');
    return AbsolutePath(IncludeTrailingSlash(baseFolder) + relative);
}

std::string ExtractFileDir(std::string_view name) {
    const auto slash = name.rfind('/');
    // The folder keeps its trailing '/'; a name without any slash gives an empty folder.
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view name) {
    const auto slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

bool HasExtension(std::string_view name, std::string_view extension) {
    if (extension.empty() || name.size() < extension.size()) {
        return false;
    }
    // Only the last extension.size() characters are compared. The extension therefore needs its
    // dot, or "ini" would also match a name ending in "xini".
    return EqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

bool IsPlainFolderName(std::string_view name) {
    // Refuses empty names, names longer than 255 bytes and names starting with '.', so ".", ".."
    // and hidden names never pass.
    if (name.empty() || name.size() > 255 || name.front() == '.') {
        return false;
    }
    // ".." and "##" are refused anywhere in the name, not only as whole components.
    if (name.find("..") != std::string_view::npos || name.find("##") != std::string_view::npos) {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Refuses both kinds of separator, ';', control characters below 0x20 and DEL.
        return c == '/' || c == '\\' || c == ';' || u < 0x20 || u == 0x7F;
    });
}

}  // namespace vorlix::platform
