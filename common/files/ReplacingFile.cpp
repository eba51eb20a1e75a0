// A new file that replaces a target whole or not at all, and leaves nothing behind when the writer dies.
#include "common/files/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

constexpr int kCreateAttempts = 100;
constexpr int kMaxLinks = 40;
constexpr std::size_t kNameMax = 255;
constexpr std::size_t kHexDigits = 16;
constexpr std::string_view kSuffix = ".tmp";
// "." + 16 hex digits + ".tmp".
constexpr std::size_t kTemporaryTail = 1 + kHexDigits + kSuffix.size();

// The wall-clock time the program started: temporary files older than this are left over from
// earlier programs, never files that a running export is writing.
const timespec kProgramStart = [] {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The target with symbolic links of its last part followed (relative links against their folder).
std::string FollowLinks(const std::string& target, const std::string& failure) {
    std::filesystem::path path(target);
    for (int i = 0; i < kMaxLinks; ++i) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) {
            return path.string();
        }
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            throw platform::VxError(failure);
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw platform::VxError(failure);
}

std::string RandomHex() {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char hex[kHexDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    return hex;
}

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// Removes regular files of ours named stem + "." + 16 hex digits + ".tmp" that are older than the
// program: left by an export that was killed before it could clean up.
void RemoveStaleFiles(const std::string& folder, const std::string& stem) {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return;
    }
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() != stem.size() + kTemporaryTail || name.substr(0, stem.size()) != stem ||
            name[stem.size()] != '.' || !name.ends_with(kSuffix)) {
            continue;
        }
        const std::string_view hex = name.substr(stem.size() + 1, kHexDigits);
        if (!std::all_of(hex.begin(), hex.end(), IsLowerHex)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && Before(st.st_mtim, kProgramStart)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

}  // namespace

std::string ReplacingFile::TemporaryStem(const std::string& fileName) {
    std::size_t length = std::min(fileName.size(), kNameMax - kTemporaryTail);
    // Never cut inside a UTF-8 sequence: step back over continuation bytes.
    while (length > 0 && length < fileName.size() && (static_cast<unsigned char>(fileName[length]) & 0xC0) == 0x80) {
        --length;
    }
    return fileName.substr(0, length);
}

ReplacingFile::ReplacingFile(const std::string& target, Method method) {
    const std::string failure = "Cannot create a temporary file for '" + target + "'";
    target_ = FollowLinks(target, failure);
    const std::filesystem::path resolved(target_);
    folder_ = resolved.has_parent_path() ? resolved.parent_path().string() : ".";
    stem_ = TemporaryStem(resolved.filename().string());
    RemoveStaleFiles(folder_, stem_);
    if (!(method == Method::Unnamed && OpenUnnamed()) && !OpenNamed()) {
        throw platform::VxError(failure);
    }
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // A target of another owner cannot pass its mode on; the file then keeps the default one.
        [[maybe_unused]] const int kept = ::fchmod(fd_, st.st_mode & 0777);
    }
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !unnamed_ && !path_.empty()) {
        ::unlink(path_.c_str());
    }
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool ReplacingFile::OpenUnnamed() {
    const int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    // Libraries open the file by name through /proc; without it the file is made with a name.
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    struct stat viaProc {};
    struct stat direct {};
    if (::stat(procPath.c_str(), &viaProc) != 0 || ::fstat(fd, &direct) != 0 || viaProc.st_ino != direct.st_ino ||
        viaProc.st_dev != direct.st_dev) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = procPath;
    unnamed_ = true;
    return true;
}

std::string ReplacingFile::TemporaryPath() const {
    return (std::filesystem::path(folder_) / (stem_ + "." + RandomHex() + std::string(kSuffix))).string();
}

bool ReplacingFile::OpenNamed() {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string candidate = TemporaryPath();
        // 0666 and the umask, as for any newly written file; O_EXCL keeps foreign files untouched.
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

void ReplacingFile::Commit() {
    const std::string failure = "Cannot replace '" + target_ + "'";
    if (committed_ || ::fsync(fd_) != 0) {
        throw platform::VxError(failure);
    }
    std::string named = unnamed_ ? std::string() : path_;
    // An unnamed file gets a temporary name only now, for the rename that replaces the target.
    for (int attempt = 0; unnamed_ && named.empty() && attempt < kCreateAttempts; ++attempt) {
        std::string candidate = TemporaryPath();
        if (::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            named = std::move(candidate);
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (named.empty()) {
        throw platform::VxError(failure);
    }
    if (::rename(named.c_str(), target_.c_str()) != 0) {
        if (unnamed_) {
            ::unlink(named.c_str());
        }
        throw platform::VxError(failure);
    }
    committed_ = true;
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

}  // namespace vorlix::common
