// Client side of the hand-over: a second start reaches the running instance over a per-user socket.
#pragma once

#include "platform/core/HandoverMessage.h"

#include <string>

namespace vorlix::platform {

/// The per-user socket folder with a trailing '/': "$XDG_RUNTIME_DIR/Vorlix/" when that variable is
/// an absolute path to a folder of this user that nobody else may write to; "$XDG_RUNTIME_DIR/Vorlix-<uid>/"
/// when it points at a folder others may write to (so no other user can take our name first); else
/// "/tmp/Vorlix-<uid>/". Created with mode 0700 when missing; throws VxError when it is not a directory
/// owned by this user (a wider mode of our own folder is reset to 0700).
std::string HandoverFolder();
/// The socket's path: HandoverFolder() + "TformQuandor".
std::string HandoverSocketPath();
/// True when path fits a local socket address; otherwise reports it to the debug output and gives false.
bool HandoverSocketPathFits(const std::string& path);
/// True when the process at the other end of the connected local socket fd runs as this user.
bool HandoverPeerIsThisUser(int fd);

/// One connection to the running instance's hand-over socket (a plain POSIX client, no Qt).
class HandoverClient {
public:
    /// Makes an unconnected client.
    HandoverClient() = default;
    /// Closes the connection.
    ~HandoverClient();
    HandoverClient(const HandoverClient&) = delete;
    HandoverClient& operator=(const HandoverClient&) = delete;

    /// Connects to the socket at path within timeoutMs; false when nobody listens, when the listening
    /// process runs as another user (reported to the debug output) or on any error.
    bool Connect(const std::string& socketPath, int timeoutMs = 500);
    /// Sends one message and waits up to timeoutMs for its acknowledgement; false on refusal,
    /// timeout or any error (the connection is then closed).
    bool Send(const HandoverMessage& message, int timeoutMs = 500);
    /// True while connected.
    bool Connected() const;
    /// Closes the connection.
    void Close();

private:
    int fd_ = -1;
};

}  // namespace vorlix::platform
