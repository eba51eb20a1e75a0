// Peak resident memory of a piece of work, measured in a forked child process (benchmarks only).
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace vorlix::bench {

/// A value in KiB from /proc/self/status ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long StatusKiB(const char* key) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    while (status != nullptr && std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            value = std::atol(line + std::strlen(key));
        }
    }
    if (status != nullptr) std::fclose(status);
    return value;
}

/// Peak resident memory in MiB above the starting point while the work runs once in a child
/// process (the parent's memory stays untouched); -1 on failure.
inline double PeakMiB(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::malloc_trim(0);
        const int clear = ::open("/proc/self/clear_refs", O_WRONLY);
        if (clear >= 0) {
            // Resets the peak so that it starts from the current resident size.
            const bool reset = ::write(clear, "5", 1) == 1;
            ::close(clear);
            if (!reset) ::_exit(1);
        }
        const long start = StatusKiB("VmRSS:");
        work();
        const long peak = StatusKiB("VmHWM:") - start;
        ::_exit(::write(fds[1], &peak, sizeof peak) == sizeof peak ? 0 : 1);
    }
    long peak = -1;
    ::close(fds[1]);
    if (::read(fds[0], &peak, sizeof peak) != sizeof peak) peak = -1;
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    return peak < 0 ? -1 : peak / 1024.0;
}

}  // namespace vorlix::bench
