// Reading and writing the free-search noise cache safely.
#include "windows/core/NoiseCache.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files/ReplacingFile.h"
#include "common/text/Numbers.h"
#include "platform/core/Paths.h"

namespace vorlix::windows {

namespace {

// Creates the folder and its missing parents; the last one with mode 0700.
bool MakeFolder(const std::string& folder) {
    // The folder is created one prefix at a time, for example "/a", then "/a/b", then "/a/b/c".
    std::string path;
    std::size_t start = 0;
    while (start < folder.size()) {
        // Searching from start + 1 skips the slash the previous prefix ended on, as well as a
        // leading '/'.
        std::size_t slash = folder.find('/', start + 1);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        start = slash;
        if (path.empty()) continue;
        // Only the final component, with or without a trailing slash, gets mode 0700; its parents
        // get 0755. A trailing slash makes a last pass over the whole folder, which fails
        // harmlessly with EEXIST.
        const bool last = slash >= folder.size() - 1;
        // Components that already exist are accepted; whether the result is really a directory is
        // checked once at the end.
        if (::mkdir(path.c_str(), last ? 0700 : 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    // write may store fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is retried.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string NoiseCache::Folder() {
    // Only absolute values are used; a relative or empty one falls through to HOME.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return platform::IncludeTrailingSlash(xdg) + "Vorlix/";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return platform::IncludeTrailingSlash(home) + ".cache/Vorlix/";
    return {};
}

std::string NoiseCache::FileName(double f1, double f2, double sampleRate, int length) {
    // "%f" writes six decimals. For example, band 100 to 8000 at 48000 Hz with 96000 samples gives
    // "100.000000_8000.000000_48000.000000_96000.pcm".
    return common::FormatDouble(f1, "%f") + "_" + common::FormatDouble(f2, "%f") + "_" +
           common::FormatDouble(sampleRate, "%f") + "_" + std::to_string(length) + ".pcm";
}

bool NoiseCache::Accept(const common::vaf& samples, std::size_t fileBytes, int length) {
    // Each sample takes 4 bytes.
    if (length < 0 || fileBytes != 4 * static_cast<std::size_t>(length)) return false;
    if (samples.size() != static_cast<std::size_t>(length)) return false;
    for (float sample : samples) {
        // The small tolerance above 1 still accepts samples that sit at full scale.
        if (!std::isfinite(sample) || std::fabs(static_cast<double>(sample)) > 1.0 + 1e-6) return false;
    }
    return true;
}

CacheRead NoiseCache::Read(const std::string& path, int length, common::vaf& samples) {
    struct stat info {};
    // Any stat failure counts as Missing, not only a file that does not exist.
    if (::stat(path.c_str(), &info) != 0) return CacheRead::Missing;
    // A path that is not a regular file is Invalid, so the caller removes it and builds anew.
    if (!S_ISREG(info.st_mode)) return CacheRead::Invalid;
    const auto bytes = static_cast<std::size_t>(info.st_size);
    // The size is checked before the buffer is allocated, so a file of the wrong length is never
    // read.
    if (length < 0 || bytes != 4 * static_cast<std::size_t>(length)) return CacheRead::Invalid;
    std::ifstream file(path, std::ios::binary);
    common::vaf read(static_cast<std::size_t>(length));
    // A short or failed read is Invalid.
    if (!file.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(bytes))) {
        return CacheRead::Invalid;
    }
    if (!Accept(read, bytes, length)) return CacheRead::Invalid;
    // The caller's samples change only on Loaded.
    samples = std::move(read);
    return CacheRead::Loaded;
}

bool NoiseCache::Write(const std::string& path, const common::vaf& samples) {
    const std::string folder = platform::ExtractFileDir(path);
    // An empty folder part means the path has no directory, and no folder is created.
    if (!folder.empty() && !MakeFolder(folder)) return false;
    try {
        common::ReplacingFile target(path);
        if (!WriteAll(target.Descriptor(), reinterpret_cast<const char*>(samples.data()),
                      samples.size() * sizeof(float))) {
            return false;
        }
        // Commit is reached only after every byte has been written.
        target.Commit();
        return true;
    } catch (const std::exception&) {
        // Exceptions from the replacing file become a plain false.
        return false;
    }
}

}  // namespace vorlix::windows
