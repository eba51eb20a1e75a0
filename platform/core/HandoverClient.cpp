// Client side of the hand-over: a second start reaches the running instance over a per-user socket.
#include "platform/core/HandoverClient.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorlix::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until the descriptor is ready for events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each round, so retries after EINTR do not extend the
        // total wait. With 0 ms left, poll makes one check that does not block.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, static_cast<int>(left));
        if (n > 0) {
            return true;
        }
        // n == 0 means the timeout ran out; any error other than EINTR also gives false.
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

// True when the folder belongs to this user and nobody else may create names in it.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st {};
    // An empty folder stands for the root "/". The check requires a directory owned by this uid
    // with neither the group nor the others write bit set.
    return ::stat(folder.empty() ? "/" : folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool HandoverPeerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // SO_PEERCRED reports the credentials the peer had when it connected. The length check makes
    // sure a whole ucred was filled in before its uid is compared.
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::getuid();
}

std::string HandoverFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime != nullptr ? runtime : "";
    // Trailing slashes are stripped, but a lone "/" is kept: "/run/x//" becomes "/run/x". The root
    // itself then becomes empty, so the folder is "/Vorlix…" rather than "//Vorlix…".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        base.clear();
    }
    const std::string user = std::to_string(::getuid());
    std::string folder = "/tmp/Vorlix-" + user;
    // An unset or relative XDG_RUNTIME_DIR keeps the /tmp fallback.
    if (runtime != nullptr && runtime[0] == '/') {
        folder = base + (IsPrivateFolder(base) ? "/Vorlix" : "/Vorlix-" + user);
    }
    // An existing entry is accepted here; the lstat below decides whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw VxError("Unable to create hand-over folder " + folder + ": " + std::strerror(errno));
    }
    struct stat st {};
    // lstat does not follow a symbolic link, so a link planted at this name fails S_ISDIR and is
    // refused.
    if (::lstat(folder.c_str(), &st) != 0) {
        throw VxError("Unable to read hand-over folder " + folder + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        throw VxError("Hand-over folder " + folder + " is not a folder of this user");
    }
    // Any group or other permission bit on our own folder is cleared, so only this user can reach
    // the socket inside it.
    if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw VxError("Unable to protect hand-over folder " + folder + ": " + std::strerror(errno));
    }
    return folder + "/";
}

std::string HandoverSocketPath() {
    return HandoverFolder() + kMainWindowClass;
}

bool HandoverSocketPathFits(const std::string& path) {
    constexpr std::size_t room = sizeof(sockaddr_un::sun_path);
    // sun_path must also hold the terminating NUL, so the path must be shorter than the field.
    // With Linux's 108-byte field, at most 107 characters fit.
    if (!path.empty() && path.size() < room) {
        return true;
    }
    DebugOutput("Hand-over socket path of " + std::to_string(path.size()) +
                " bytes does not fit a local socket (at most " + std::to_string(room - 1) + "): '" + path + "'");
    return false;
}

HandoverClient::~HandoverClient() {
    Close();
}

bool HandoverClient::Connect(const std::string& socketPath, int timeoutMs) {
    // A second Connect first drops the previous descriptor, so reconnecting neither leaks one nor
    // mixes two connections.
    Close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (!HandoverSocketPathFits(socketPath)) {
        return false;
    }
    // The copy includes the terminating NUL; the length check above guarantees room for it.
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // The socket is non-blocking so that connect, send and recv can all be bounded by the caller's
    // timeout.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        return false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // A non-blocking connect on a local socket may report EINPROGRESS, or EAGAIN when the
    // listener's backlog is full. Completion is then awaited with POLLOUT, and the real outcome is
    // read from SO_ERROR.
    bool connected = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected && (errno == EINPROGRESS || errno == EAGAIN)) {
        int error = 0;
        socklen_t length = sizeof error;
        connected = WaitFor(fd_, POLLOUT, deadline) &&
                    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    if (connected) {
        // Our command line goes only to a process of this user, whoever made the socket.
        if (HandoverPeerIsThisUser(fd_)) {
            return true;
        }
        DebugOutput("Hand-over refused: the process listening on '" + socketPath + "' runs as another user");
    }
    Close();
    return false;
}

bool HandoverClient::Send(const HandoverMessage& message, int timeoutMs) {
    if (fd_ < 0) {
        return false;
    }
    std::string frame;
    try {
        // A message that breaks a limit fails here before anything is sent. Unlike the failures
        // below, the connection stays open.
        frame = EncodeHandover(message);
    } catch (const VxError&) {
        return false;
    }
    // One deadline covers both sending the frame and waiting for the acknowledgement byte.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string_view rest = frame;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n > 0) {
            rest.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLOUT, deadline)) {
            continue;
        } else {
            Close();
            return false;
        }
    }
    for (;;) {
        char answer = 0;
        const ssize_t n = ::recv(fd_, &answer, 1, 0);
        if (n == 1) {
            // Any byte other than kHandoverAck, for example kHandoverNak, counts as a refusal. So
            // does n == 0, meaning the peer closed the connection.
            if (answer == kHandoverAck) {
                return true;
            }
            break;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd_, POLLIN, deadline)) {
            continue;
        }
        break;
    }
    // The connection is closed after every failed send, so it is never reused in an unknown
    // framing state.
    Close();
    return false;
}

bool HandoverClient::Connected() const {
    return fd_ >= 0;
}

void HandoverClient::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Resetting to -1 makes Close safe to call repeatedly and makes Connected report false.
        fd_ = -1;
    }
}

}  // namespace vorlix::platform
