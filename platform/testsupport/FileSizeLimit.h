// A limit on the size of every file this process writes, for tests of writes that run out of room.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace vorlix::platform::test {

/// Limits the size of every file this process writes (writes beyond it fail with EFBIG), until destroyed.
class FileSizeLimit {
public:
    /// Sets the limit and ignores SIGXFSZ, so that a write beyond it fails instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    /// Restores the limit and the signal's handling.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace vorlix::platform::test
