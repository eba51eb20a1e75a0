// Tests of the hand-over wire format, its parser, the socket folder and the client without a server.
#include "platform/core/HandoverClient.h"
#include "platform/core/HandoverMessage.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"
#include "platform/core/tests/ScopedEnvironment.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/core/tests/ThrownMessage.h"

#include <chrono>

#include <cstring>
#include <filesystem>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

using test::ThrownMessage;

// Builds a frame the way the parser reads it: the payload length as four bytes, most significant
// first, then the payload. For example "ACTIVATE" (8 bytes) becomes 00 00 00 08 followed by the
// eight letters.
std::string Frame(std::string_view payload) {
    std::string frame;
    const auto size = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) {
        frame += static_cast<char>((size >> shift) & 0xFF);
    }
    return frame + std::string(payload);
}

TEST(HandoverMessage, RoundTripsThroughTheParserInAnyChunking) {
    // ExternalCall drops "ignored=1" and "noequals" and keeps the allowed names in order,
    // including an empty value ("subpath=") and "file=" plus 4091 bytes, which is 4096 bytes and
    // exactly at the limit that the refusal test checks.
    const auto call = HandoverMessage::ExternalCall(
        "lab2", {"COMMAND=measure", "file=/data/x y.xml", "ignored=1", "noequals", "Settings=lab2", "subpath=",
                 "resultpath=a\\b", "file=" + std::string(4091, 'z')});
    EXPECT_THAT(call.arguments, ::testing::ElementsAre("COMMAND=measure", "file=/data/x y.xml", "Settings=lab2",
                                                       "subpath=", "resultpath=a\\b", "file=" + std::string(4091, 'z')));
    // Three messages back to back in one stream, the last with no arguments, so the parser has to
    // find the frame borders itself.
    const std::string stream =
        EncodeHandover(HandoverMessage::Activate()) + EncodeHandover(call) + EncodeHandover(HandoverMessage::ExternalCall("p", {}));
    EXPECT_EQ(EncodeHandover(HandoverMessage::Activate()), Frame("ACTIVATE"));

    // The whole stream at once, one byte at a time and 7-byte pieces split the frames inside the
    // length prefix, inside payloads and across frame borders. Each way must give the same three
    // messages and leave no partial frame buffered.
    for (const std::size_t chunk : {stream.size(), std::size_t{1}, std::size_t{7}}) {
        HandoverParser parser;
        std::vector<HandoverMessage> got;
        for (std::size_t pos = 0; pos < stream.size(); pos += chunk) {
            for (auto& m : parser.Feed(std::string_view(stream).substr(pos, chunk))) {
                got.push_back(std::move(m));
            }
        }
        ASSERT_EQ(got.size(), 3u) << chunk;
        EXPECT_EQ(got[0], HandoverMessage::Activate());
        EXPECT_EQ(got[1], call);
        EXPECT_EQ(got[2].profile, "p");
        EXPECT_TRUE(got[2].arguments.empty());
        EXPECT_FALSE(parser.HasPartialFrame());
    }
}

// Payload fields are separated by NUL bytes, so each payload is built with an explicit length.
// Each bad payload must be refused with the same message by the plain decoder and by a parser fed
// its frame. After one refusal the parser also refuses a valid ACTIVATE.
TEST(HandoverMessage, RefusesWhatTheReceiverMustNotAct) {
    std::string many = "EXTERNAL_CALL";
    // Payload with the profile "default" and 65 "file=a" arguments, one above the limit of 64.
    many += std::string("\0default", 8);
    for (int i = 0; i < 65; ++i) {
        many += std::string("\0file=a", 7);
    }
    const std::string unknown = "Unknown hand-over message";
    const std::string badProfile = "Hand-over profile name not allowed: ";
    struct Case {
        const char* name;
        std::string payload;
        std::string message;
    };
    // The 4097-byte case is "file=" (5 bytes) plus 4092 'a', one byte over the limit. An empty
    // profile and one starting with a dot are refused like those with folder parts.
    const Case cases[] = {
        {"unknown kind", "HELLO", unknown},
        {"activate with fields", std::string("ACTIVATE\0x", 10), unknown},
        {"call without profile", "EXTERNAL_CALL", unknown},
        {"profile with folder", std::string("EXTERNAL_CALL\0../x", 18), badProfile + "'../x'"},
        {"hidden profile", std::string("EXTERNAL_CALL\0.x", 16), badProfile + "'.x'"},
        {"profile with ##", std::string("EXTERNAL_CALL\0a##b", 18), badProfile + "'a##b'"},
        {"empty profile", std::string("EXTERNAL_CALL\0", 14), badProfile + "''"},
        {"unknown argument name", std::string("EXTERNAL_CALL\0default\0cmd=measure", 34),
         "Hand-over argument not allowed: 'cmd=measure'"},
        {"argument of 4097 bytes", std::string("EXTERNAL_CALL\0default\0", 22) + "file=" + std::string(4092, 'a'),
         "Hand-over argument longer than 4096 bytes"},
        {"65 arguments", many, "Hand-over with more than 64 arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThrownMessage([&] { DecodeHandoverPayload(c.payload); }), c.message);
        HandoverParser parser;
        EXPECT_EQ(ThrownMessage([&] { parser.Feed(Frame(c.payload)); }), c.message);
        EXPECT_EQ(ThrownMessage([&] { parser.Feed(Frame("ACTIVATE")); }), "Hand-over connection already failed");
    }
    HandoverParser oversized;
    // The prefix 7f 00 00 00 announces 2130706432 bytes. The parser refuses it from those four
    // bytes alone, with no payload fed.
    EXPECT_EQ(ThrownMessage([&] { oversized.Feed(std::string("\x7f\0\0\0", 4)); }), "Hand-over message too long");
    // The encoder applies the profile-name and argument-count rules as well.
    EXPECT_EQ(ThrownMessage([] { EncodeHandover(HandoverMessage::ExternalCall("a/b", {})); }), badProfile + "'a/b'");
    HandoverMessage tooMany = HandoverMessage::ExternalCall("p", {});
    tooMany.arguments.assign(65, "file=x");
    EXPECT_EQ(ThrownMessage([&] { EncodeHandover(tooMany); }), "Hand-over with more than 64 arguments");
}

// Points XDG_RUNTIME_DIR at a temporary folder for one test.
class RuntimeDir : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder exists before the variable is pointed
    // at its path. They are destroyed in reverse order, so the variable is restored before the
    // folder is removed.
    test::TempFolder dir_;
    test::ScopedEnvironmentVariable runtime_{"XDG_RUNTIME_DIR", dir_.Path()};
};

// The folder is the runtime folder plus "Vorlix/" with mode 0700. The socket path is that folder
// plus the socket name.
TEST_F(RuntimeDir, SocketFolderIsPrivate) {
    const std::string folder = HandoverFolder();
    EXPECT_EQ(folder, dir_.Path() + "Vorlix/");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(HandoverSocketPath(), folder + "TformQuandor");

    // Widening the folder to 0755 and calling again shows that the call narrows an existing folder
    // of its own back to 0700.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    HandoverFolder();
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "a widened folder of our own is narrowed again";

    // Replacing the folder with a symbolic link to the runtime folder makes the call throw
    // VxError.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    ASSERT_EQ(::symlink(dir_.Path().c_str(), (dir_.Path() + "Vorlix").c_str()), 0);
    EXPECT_THROW(HandoverFolder(), VxError) << "a link planted in place of the folder";
}

TEST_F(RuntimeDir, ClientWithoutServerFailsAtOnceNotAtTheTimeout) {
    // Time-outs of 5 s: a refused connection must end far sooner, even on a loaded machine.
    HandoverClient client;
    const auto start = std::chrono::steady_clock::now();
    // Each call gets 5000 ms, yet both together must finish in under 2500 ms, half of one
    // time-out.
    EXPECT_FALSE(client.Connect(HandoverSocketPath(), 5000));
    EXPECT_FALSE(client.Send(HandoverMessage::Activate(), 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

// A runtime folder that is sticky and world-writable (01777), group-writable (0770) or writable by
// others (0702) makes the call use a name that ends in "-" and the user id.
TEST_F(RuntimeDir, RuntimeFolderOthersMayWriteToGetsTheUserIdInTheName) {
    const std::string user = std::to_string(::getuid());
    const std::string shared = dir_.Path() + "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    if (::getuid() == 0) {
        // Another user came first and took the plain name.
        const std::string taken = shared + "/Vorlix";
        ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
        // Changing the owner needs root, so only a root run also checks that a plain-named folder
        // owned by uid 65534 is passed over.
        ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    }
    for (const mode_t mode : {01777, 0770, 0702}) {
        ASSERT_EQ(::chmod(shared.c_str(), mode), 0);
        test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", shared + "/");
        EXPECT_EQ(HandoverFolder(), shared + "/Vorlix-" + user + "/") << std::oct << mode;
    }
    // The fallback below /tmp is made by the call; it goes again unless it was there before.
    const std::string fallback = "/tmp/Vorlix-" + user;
    // Checked before the calls, because the calls create the fallback folder.
    const bool hadFallback = std::filesystem::exists(fallback);
    for (const char* unusable : {"", "relative/run"}) {
        test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", unusable);
        EXPECT_EQ(HandoverFolder(), fallback + "/") << unusable;
    }
    if (!hadFallback) {
        ::rmdir(fallback.c_str());
    }
}

TEST_F(RuntimeDir, SocketPathTooLongForASocketIsReported) {
    DebugCapture capture;
    HandoverClient client;
    // sun_path has room for 108 bytes including the closing NUL, hence at most 107. A 200-byte
    // path is reported in the debug output, and Connect returns false.
    EXPECT_FALSE(client.Connect(std::string(200, 'x')));
    EXPECT_TRUE(capture.Contains("Hand-over socket path of 200 bytes does not fit a local socket (at most 107)"));
    // A runtime folder with a 120-byte name already makes the derived socket path longer than 107
    // bytes, which brings the report count to 2.
    const std::string deep = dir_.Path() + std::string(120, 'd');
    ASSERT_EQ(::mkdir(deep.c_str(), 0700), 0);
    test::ScopedEnvironmentVariable runtime("XDG_RUNTIME_DIR", deep);
    EXPECT_FALSE(client.Connect(HandoverSocketPath()));
    EXPECT_EQ(capture.Count("does not fit a local socket"), 2);
}

TEST_F(RuntimeDir, ServerOfAnotherUserGetsNoMessage) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to listen as another user";
    }
    // The folder is opened to everyone so that uid 65534 can bind a socket in it.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0777), 0);
    const std::string path = dir_.Path() + "other";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most size-1 bytes, so the last byte stays zero from the initialisation of address.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    int ready[2];
    // The pipe lets the parent wait until the child listens, so that Connect does not race the
    // bind.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Listens as "nobody"; exits with 1 when a message byte arrives (after acknowledging it).
        ::alarm(10);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The group is dropped before the user id, because a process that is no longer root cannot
        // change its group. Exit code 2 marks a failed setup, 1 a received byte, 0 no message.
        if (fd < 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0 ||
            ::write(ready[1], "r", 1) != 1) {
            ::_exit(2);
        }
        const int peer = ::accept(fd, nullptr, nullptr);
        char byte = 0;
        const bool received = peer >= 0 && ::read(peer, &byte, 1) == 1;
        if (received && ::write(peer, &kHandoverAck, 1) != 1) {
            ::_exit(2);
        }
        ::_exit(received ? 1 : 0);
    }
    ::close(ready[1]);
    char signal = 0;
    const bool listening = ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    {
        DebugCapture capture;
        HandoverClient client;
        if (listening) {
            EXPECT_FALSE(client.Connect(path, 2000));
            EXPECT_TRUE(capture.Contains("Hand-over refused: the process listening on '" + path +
                                         "' runs as another user"));
            EXPECT_FALSE(client.Send(HandoverMessage::Activate(), 2000));
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked only after waitpid, so the child is reaped even when its setup failed.
    ASSERT_TRUE(listening);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a message reached the other user's process";
}

}  // namespace
}  // namespace vorlix::platform
