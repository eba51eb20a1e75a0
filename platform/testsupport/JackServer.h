// A private JACK server for one test program: jackd with the dummy backend, the only test server of the user
// while it lives, started, awaited and stopped by pid, its files removed when it ends.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace vorlix::platform::test {

/// Starts `jackd -n <name> -R -d dummy ...` and points this process's JACK clients at it (JACK_DEFAULT_SERVER):
/// with real-time scheduling where the process may use it, else without (`-r`). The server dies with the test
/// program, whatever ends it.
class JackServer {
public:
    /// Starts the server "vorlix-test-<tag>-<uid>" with the dummy backend's rate, period and capture and
    /// playback port counts once no other test program of the user holds one (other build trees' runs wait
    /// for each other): a JACK server that stops removes the metadata store it shares with every other server
    /// of the user, and their clients then fail. Waits up to 10 s until the server answers. The name comes
    /// back from run to run: JACK keeps a killed server's registration until a server of the same name
    /// starts, and it allows only a few for all users, so names that change with every run would use them up.
    JackServer(const std::string& tag, int rate, int period, int captures, int playbacks)
    {
        if (!ClaimServer(tag)) {
            problem_ = "another test program held its JACK server for 240 s";
            return;
        }
        args_ = {"jackd", "-n", name_, "-R", "-d", "dummy", "-r", std::to_string(rate), "-p", std::to_string(period),
                 "-C", std::to_string(captures), "-P", std::to_string(playbacks)};
        // The probes below fail until the server is up; libjack would print each failure.
        jack_set_error_function([](const char*) {});
        jack_set_info_function([](const char*) {});
        ::setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        Start();
        if (!running_ && problem_ == "jackd exited at start") {
            args_[3] = "-r";  // no real-time scheduling for this process
            Start();
        }
    }

    /// Starts the server again when it is not running (a test stopped or killed it, or it failed at first);
    /// empty once it runs, else "no JACK server: " and the reason.
    std::string EnsureRunning()
    {
        if (!running_) {
            Start();
        }
        return running_ ? std::string() : "no JACK server: " + problem_;
    }

    /// True when the server runs with real-time scheduling.
    bool RealTime() const { return running_ && args_[3] == "-R"; }
    ~JackServer()
    {
        Stop();
        if (claim_ >= 0) {
            ::close(claim_);
        }
    }

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    /// True once the server answers a client.
    bool Running() const { return running_; }
    /// Why the server is not running.
    const std::string& Problem() const { return problem_; }
    /// The server's name.
    const std::string& Name() const { return name_; }

    /// Starts the server again after Stop or Kill.
    void Start()
    {
        Stop();
        if (claim_ < 0) {
            return;
        }
        // Only async-signal-safe calls between fork and exec: the arguments are ready before.
        std::vector<char*> argv;
        for (std::string& arg : args_) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = ::open("/dev/null", O_WRONLY);
            if (quiet >= 0) {
                ::dup2(quiet, 1);
                ::dup2(quiet, 2);
            }
            ::execvp("jackd", argv.data());
            ::_exit(127);
        }
        if (pid_ < 0) {
            problem_ = "cannot fork jackd";
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                problem_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "jackd is not installed"
                                                                            : "jackd exited at start";
                return;
            }
            jack_status_t status2{};
            if (jack_client_t* probe = jack_client_open("vorlix-probe", JackNoStartServer, &status2)) {
                jack_client_close(probe);
                running_ = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        problem_ = "jackd did not answer within 10 s";
        Stop();
    }

    /// Ends the server the hard way, as a crash would.
    void Kill() { End(SIGKILL); }
    /// Ends the server.
    void Stop() { End(SIGTERM); }

    /// True on the CI machine, where a missing server fails the tests instead of skipping them.
    static bool Required()
    {
        const char* ci = std::getenv("CI");
        return ci != nullptr && std::string(ci) == "true";
    }

private:
    void End(int signal)
    {
        running_ = false;
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        RemoveFiles();
    }

    // Waits until no other process of the user holds a test server and takes the claim: an abstract socket
    // of the user's name, which the kernel frees when this process ends, however it ends.
    bool ClaimServer(const std::string& tag)
    {
        const std::string uid = std::to_string(::getuid());
        const std::string key = "vorlix-jack-test-server-" + uid;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, key.data(), key.size());  // sun_path[0] == 0: an abstract name
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
        while (true) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
                claim_ = fd;
                name_ = "vorlix-test-" + tag + "-" + uid;
                RemoveFiles();  // of an earlier holder that was killed
                return true;
            }
            if (fd >= 0) {
                ::close(fd);
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    // Removes what a server of this name and its clients leave in JACK's folder when they are killed: the
    // server's sockets and the clients' semaphores. Only called while no server of this name runs.
    void RemoveFiles() const
    {
        const std::string uid = std::to_string(::getuid());
        const std::string socketPrefix = "jack_" + name_ + "_" + uid + "_";
        const std::string semaphorePrefix = "jack_sem." + uid + "_" + name_ + "_";
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string file = entry.path().filename().string();
            if (file.rfind(socketPrefix, 0) == 0 || file.rfind(semaphorePrefix, 0) == 0) {
                std::filesystem::remove(entry.path(), error);
            }
        }
    }

    std::string name_;
    int claim_ = -1;  // the socket that holds the claim
    std::vector<std::string> args_;
    pid_t pid_ = -1;
    bool running_ = false;
    std::string problem_;
};

}  // namespace vorlix::platform::test
