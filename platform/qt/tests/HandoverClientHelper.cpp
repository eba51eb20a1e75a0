// Second process of the hand-over tests: sends messages to a socket and reports by exit code.
//
// Usage: handover_client_helper [--as-nobody] [--garbage] SOCKET activate | call PROFILE ARG...
// Exit code 0 when every message was acknowledged, 1 when one was not, 2 on a usage error.
#include "platform/core/HandoverClient.h"

#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sends a frame of an unknown message kind over a raw connection; 0 when it was acknowledged.
int SendGarbage(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return 1;
    }
    const char frame[] = {0, 0, 0, 5, 'H', 'E', 'L', 'L', 'O'};
    char answer = 0;
    const bool acked = ::write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame) &&
                       ::read(fd, &answer, 1) == 1 && answer == vorlix::platform::kHandoverAck;
    ::close(fd);
    return acked ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vorlix::platform;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool garbage = false;
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--as-nobody") {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                return 2;
            }
        } else if (args.front() == "--garbage") {
            garbage = true;
        } else {
            return 2;
        }
        args.erase(args.begin());
    }
    if (args.size() < 2) {
        return 2;
    }
    if (garbage) {
        return SendGarbage(args[0]);
    }
    HandoverClient client;
    if (!client.Connect(args[0], 2000)) {
        return 1;
    }
    if (args[1] == "activate") {
        return client.Send(HandoverMessage::Activate(), 2000) ? 0 : 1;
    }
    if (args[1] == "call" && args.size() >= 3) {
        const std::vector<std::string> call(args.begin() + 3, args.end());
        return client.Send(HandoverMessage::ExternalCall(args[2], call), 2000) ? 0 : 1;
    }
    return 2;
}
