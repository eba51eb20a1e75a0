// Peak resident memory of a piece of work, measured in a forked child process (benchmarks only).
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

/// What a piece of work took in a child process: peak resident MiB above the start, and seconds.
struct ChildRun {
    double peakMiB = -1;
    double seconds = -1;
};

/// Runs the work once in a child process (the parent's memory stays untouched) and measures its peak
/// resident memory above the starting point and its time; -1 on failure.
inline ChildRun RunInChild(const std::function<void()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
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
        const auto begin = std::chrono::steady_clock::now();
        work();
        ChildRun run;
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        run.peakMiB = static_cast<double>(StatusKiB("VmHWM:") - start) / 1024.0;
        ::_exit(::write(fds[1], &run, sizeof run) == sizeof run ? 0 : 1);
    }
    ChildRun run;
    ::close(fds[1]);
    if (::read(fds[0], &run, sizeof run) != sizeof run) run = {};
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) run = {};
    return run;
}

/// Peak resident memory in MiB above the starting point while the work runs once in a child
/// process (the parent's memory stays untouched); -1 on failure.
inline double PeakMiB(const std::function<void()>& work) { return RunInChild(work).peakMiB; }

}  // namespace vorlix::bench
