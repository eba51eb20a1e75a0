// Two-process tests of the hand-over: this process listens, a helper process is the second start.
#include "platform/qt/HandoverServer.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/HandoverClient.h"
#include "platform/core/tests/ScopedEnvironment.h"
#include "platform/testsupport/ChildProcess.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/qt/tests/QtTestApp.h"

#include <QFile>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

// Counts what the server reported.
struct Received {
    int activations = 0;
    std::vector<std::pair<std::string, std::vector<std::string>>> calls;
    QStringList refusals;

    // The lambdas capture this, so a Received must stay at its address while the server can still
    // emit.
    explicit Received(HandoverServer& server) {
        QObject::connect(&server, &HandoverServer::activateRequested, [this] { ++activations; });
        QObject::connect(&server, &HandoverServer::externalCallReceived,
                         [this](const std::string& profile, const std::vector<std::string>& arguments) {
                             calls.emplace_back(profile, arguments);
                         });
        QObject::connect(&server, &HandoverServer::connectionRefused,
                         [this](const QString& reason) { refusals << reason; });
    }
};

// Runs the helper process while this one keeps serving; returns its exit code.
int RunHelper(const QStringList& arguments) {
    std::vector<std::string> items;
    for (const QString& argument : arguments) {
        items.push_back(argument.toStdString());
    }
    test::ChildProcess helper(VORLIX_HANDOVER_HELPER, items);
    // Returns -1 when the helper could not start. No test expects that value, so the check then
    // fails.
    if (!helper.Started()) {
        return -1;
    }
    // Events keep being processed while the helper runs, so this process can accept the helper and
    // acknowledge it. A blocking wait would leave the helper waiting for its acknowledgement until
    // the 10000 ms limit.
    test::ProcessEventsUntil([&] { return helper.Ended(); }, 10000);
    return helper.ExitCode();
}

class HandoverServerTest : public ::testing::Test {
protected:
    void SetUp() override { test::App(); }
    test::TempFolder dir_;
    // Members are built in order, so the variable is set to the temp folder's path. It is also
    // restored before the folder is removed.
    test::ScopedEnvironmentVariable runtime_{"XDG_RUNTIME_DIR", dir_.Path()};
};

TEST_F(HandoverServerTest, SecondStartReachesTheSignals) {
    HandoverServer server;
    Received received(server);
    ASSERT_TRUE(server.Listen());
    EXPECT_EQ(server.SocketPath(), HandoverSocketPath());
    const QString socket = QString::fromStdString(server.SocketPath());

    EXPECT_EQ(RunHelper({socket, "activate"}), 0);
    EXPECT_EQ(RunHelper({socket, "call", "lab2", "command=measure", "FILE=x.xml", "other=1"}), 0);
    // The server writes the acknowledgement before it emits. This wait makes sure the call has
    // been counted before it is checked.
    test::ProcessEventsUntil([&] { return received.calls.size() == 1; });
    EXPECT_EQ(received.activations, 1);
    ASSERT_EQ(received.calls.size(), 1u);
    EXPECT_EQ(received.calls[0].first, "lab2");
    EXPECT_THAT(received.calls[0].second, ::testing::ElementsAre("command=measure", "FILE=x.xml"));
    EXPECT_TRUE(received.refusals.isEmpty());

    // The garbage frame is not a known message kind. The server answers with the refusal byte and
    // disconnects, so the helper exits with 1, one refusal is reported and activations stays at 1.
    EXPECT_EQ(RunHelper({"--garbage", socket, "activate"}), 1);
    test::ProcessEventsUntil([&] { return !received.refusals.isEmpty(); });
    EXPECT_EQ(received.refusals.size(), 1);
    EXPECT_EQ(received.activations, 1);
}

TEST_F(HandoverServerTest, StaleSocketIsReplacedLiveOneIsNot) {
    const std::string path = dir_ / "stale";
    {
        // A socket file left behind by an instance that ended without cleaning up.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind leaves a socket file that no one listens on. A connect to it is refused, which
        // Listen takes as stale and removes.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    HandoverServer first;
    Received received(first);
    ASSERT_TRUE(first.Listen(path));
    HandoverServer second;
    // Listen releases its lock file when it returns. What makes the second server fail here is its
    // probe, which reaches the first server.
    EXPECT_FALSE(second.Listen(path)) << "only one instance listens";
    EXPECT_EQ(RunHelper({QString::fromStdString(path), "activate"}), 0);
    // No wait is needed: the server emits in the same call that writes the acknowledgement the
    // helper waited for.
    EXPECT_EQ(received.activations, 1);
}

// Connects to the socket at path and writes bytes without waiting for an answer; the descriptor stays open.
int ConnectAndWrite(const std::string& path, const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        ADD_FAILURE() << "cannot reach " << path;
    }
    // The descriptor is left open so that the server still sees a live connection.
    return fd;
}

TEST_F(HandoverServerTest, ServerGoesAwayWhileSecondStartsAreConnected) {
    const std::string path = dir_ / "busy";
    auto server = std::make_unique<HandoverServer>();
    Received received(*server);
    ASSERT_TRUE(server->Listen(path));
    // One connection has delivered a message, one is half-way through a frame; neither has closed.
    const std::string activate = EncodeHandover(HandoverMessage::Activate());
    const int done = ConnectAndWrite(path, activate);
    const int partial = ConnectAndWrite(path, activate.substr(0, 6));
    ASSERT_TRUE(test::ProcessEventsUntil([&] { return received.activations == 1; }));
    // One more round of events lets the server read the partial frame as well.
    QApplication::processEvents();
    // The server is destroyed while both connections are still open, one of them holding a frame
    // the parser has not finished.
    server.reset();
    ::close(done);
    ::close(partial);
    // Destruction must also remove the socket file.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(HandoverServerTest, SocketPathTooLongForASocketIsReported) {
    DebugCapture capture;
    HandoverServer server;
    // Together with the folder's path, the 120-character name exceeds the 107-byte limit. Listen
    // therefore returns false before it takes any lock.
    const std::string path = dir_ / std::string(120, 's');
    EXPECT_FALSE(server.Listen(path));
    EXPECT_FALSE(server.IsListening());
    EXPECT_TRUE(capture.Contains("bytes does not fit a local socket (at most 107): '" + path + "'"));
}

TEST_F(HandoverServerTest, PeerOfAnotherUserIsRefused) {
    // Switching the helper to uid and gid 65534 needs root.
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to start a helper as another user";
    }
    // The folder and, below, the socket are opened to everyone, so the helper can still connect
    // after dropping to uid 65534. The server then refuses it by its peer credentials, so no
    // acknowledgement arrives and the helper exits with 1.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    const std::string path = dir_ / "open";
    HandoverServer server;
    Received received(server);
    ASSERT_TRUE(server.Listen(path));
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    EXPECT_EQ(RunHelper({"--as-nobody", QString::fromStdString(path), "activate"}), 1);
    // The wait is bounded at 2000 ms. If no refusal arrives in that time, the check below the
    // activation count fails.
    test::ProcessEventsUntil([&] { return !received.refusals.isEmpty(); }, 2000);
    EXPECT_EQ(received.activations, 0);
    EXPECT_EQ(received.refusals, QStringList{QStringLiteral("hand-over from another user refused")});
}

}  // namespace
}  // namespace vorlix::platform
