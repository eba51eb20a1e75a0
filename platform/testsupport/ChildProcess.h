// A program that a test runs beside itself, started with posix_spawn and reaped by its pid.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vorlix::platform::test {

/// One child program with this process's environment, standard output and error. Tests start children
/// this way rather than with QProcess: QProcess starts them with clone(CLONE_VM | CLONE_VFORK), and the
/// ThreadSanitizer runtime then does its after-fork bookkeeping of the child in the parent's memory, which
/// leaves the starting thread's interceptors off for good: its locks are no longer seen and every later
/// access it makes under them reads as a race. posix_spawn's child runs no intercepted code.
class ChildProcess {
public:
    /// Starts the program (an absolute path) with the arguments.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> items{program};
        items.insert(items.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& item : items) {
            argv.push_back(item.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    /// Kills a child that still runs, and reaps it.
    ~ChildProcess() { Kill(); }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// True when the program was started.
    bool Started() const { return pid_ > 0; }
    /// True once the child has ended (or never started); never blocks.
    bool Ended() { return Reap(WNOHANG); }
    /// Waits for the child's end; its exit code, or -1 when it did not start or a signal ended it.
    int Wait()
    {
        Reap(0);
        return ExitCode();
    }
    /// The exit code of an ended child, or -1 when it did not start, runs still or a signal ended it.
    int ExitCode() const { return exitCode_; }
    /// Ends a child that still runs with SIGKILL and reaps it.
    void Kill()
    {
        if (!Ended()) {
            ::kill(pid_, SIGKILL);
            Reap(0);
        }
    }

private:
    bool Reap(int options)
    {
        if (pid_ <= 0 || reaped_) {
            return true;
        }
        int status = 0;
        pid_t result = 0;
        do {
            result = ::waitpid(pid_, &status, options);
        } while (result < 0 && errno == EINTR);
        if (result == pid_ && WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        }
        reaped_ = result == pid_ || result < 0;
        return reaped_;
    }

    pid_t pid_ = -1;
    int exitCode_ = -1;
    bool reaped_ = false;
};

}  // namespace vorlix::platform::test
