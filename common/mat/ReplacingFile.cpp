// A temporary file beside a target that replaces the target by rename only when it is complete.
#include "common/mat/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Paths.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

constexpr int kCreateAttempts = 100;

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(random()));
        std::string candidate = target + suffix;
        // 0666 and the umask, as for any newly written file; O_EXCL keeps foreign files untouched.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            path_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    throw platform::VxError("Cannot create a temporary file for '" + target + "'");
}

ReplacingFile::~ReplacingFile() {
    if (!committed_) {
        ::unlink(path_.c_str());
    }
}

void ReplacingFile::Commit() {
    if (::rename(path_.c_str(), target_.c_str()) != 0) {
        throw platform::VxError("Cannot replace '" + target_ + "'");
    }
    committed_ = true;
    const std::string folder = platform::ExtractFileDir(target_);
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace vorlix::common
