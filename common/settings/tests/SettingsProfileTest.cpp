// Tests of the settings profile: migration, profile choice, folders, single instance and hand-over.
#include "common/settings/SettingsProfile.h"

#include "platform/core/HandoverClient.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/tests/ScopedEnvironment.h"
#include "platform/testsupport/TempFolder.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::common {
namespace {

namespace fs = std::filesystem;
using platform::HandoverMessage;
using platform::IniFile;
using platform::test::TempFolder;
using ::testing::ElementsAre;

// Returns only the permission bits, so 0700 compares directly. A path that cannot be stat'ed gives
// 0, which fails any mode check instead of stopping the test.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// An install tree in a temporary folder: <root>/bin/ is the program folder, <root>/run/ the runtime folder.
class SettingsTree : public ::testing::Test {
protected:
    // The program-folder override makes SettingsRoot resolve <root>/bin/ + "../settings/" to
    // <root>/settings/. The profile name is reset because the active name set by one test would
    // otherwise carry into the next.
    void SetUp() override {
        fs::create_directories(bin_);
        fs::create_directories(root_ / "run");
        platform::SetProgramDirOverride(bin_);
        SetSettingsProfileName(kDefaultProfile);
    }
    // The empty override and the reset name leave no state for later tests in the same process.
    void TearDown() override {
        platform::SetProgramDirOverride("");
        SetSettingsProfileName(kDefaultProfile);
    }
    // GetSettingsName accepts a name only when this folder exists, so the choice tests create the
    // folders they expect to be found.
    void MakeProfile(const std::string& name) { fs::create_directories(root_ / ("settings/" + name)); }

    TempFolder root_;
    // Members are initialised in declaration order, so root_ exists before bin_ and runtime_ use
    // it. The trailing '/' is needed because file names are appended directly.
    std::string bin_ = root_ / "bin/";
    // Points XDG_RUNTIME_DIR at <root>/run for the fixture's lifetime; SetUp creates that folder.
    platform::test::ScopedEnvironmentVariable runtime_{"XDG_RUNTIME_DIR", root_ / "run"};
};

// With bin_ = <root>/bin/, the root <root>/bin/../settings/ is expected normalised to
// <root>/settings/.
TEST_F(SettingsTree, FoldersFollowTheProgramFolder) {
    EXPECT_EQ(SettingsRoot(), root_ / "settings/");
    EXPECT_EQ(SettingsDir(), root_ / "settings/default/");
    EXPECT_EQ(ProfileFileName(), bin_ + "Vorlix.Settings.ini");
    SetSettingsProfileName("lab2");
    EXPECT_EQ(SettingsProfileName(), "lab2");
    EXPECT_EQ(SettingsDir(), root_ / "settings/lab2/");
    // Each rejected name, the empty one included, must give "default" rather than keep the
    // previous "lab2".
    for (const char* unsafe : {"../x", "a/b", ".hidden", "a;b", "a##b", "", "tab\t"}) {
        SetSettingsProfileName(unsafe);
        EXPECT_EQ(SettingsProfileName(), "default") << unsafe;
    }
}

// Only Vorlix.ini and filters.ini exist in the program folder, so calibration.ini must get neither
// a copy nor an ".obsolete" rename.
TEST_F(SettingsTree, FirstStartMovesOldIniFilesOnce) {
    TempFolder::WriteFile(bin_ + "Vorlix.ini", "[Settings]\nMulipleInstanceAllowed=1\n");
    TempFolder::WriteFile(bin_ + "filters.ini", "[Out 1 - HIPASS]\nLin=1\n");
    MigrateSettingsFolder();
    const std::string profile = root_ / "settings/default/";
    EXPECT_EQ(ModeOf(profile), 0700u);
    // The settings root itself must be 0700, not only the profile folder below it.
    EXPECT_EQ(ModeOf(root_ / "settings"), 0700u);
    EXPECT_EQ(TempFolder::Read(profile + "Vorlix.ini"), "[Settings]\nMulipleInstanceAllowed=1\n");
    EXPECT_EQ(TempFolder::Read(profile + "filters.ini"), "[Out 1 - HIPASS]\nLin=1\n");
    EXPECT_EQ(ModeOf(profile + "filters.ini"), 0600u);
    EXPECT_FALSE(fs::exists(profile + "calibration.ini"));
    EXPECT_TRUE(fs::exists(bin_ + "Vorlix.ini.obsolete"));
    EXPECT_TRUE(fs::exists(bin_ + "filters.ini.obsolete"));
    EXPECT_FALSE(fs::exists(bin_ + "Vorlix.ini"));
    EXPECT_FALSE(fs::exists(bin_ + "calibration.ini.obsolete"));

    // A second start while "default" exists changes nothing in the program folder.
    TempFolder::WriteFile(bin_ + "calibration.ini", "[Cal]\n");
    // "default" now exists, so this call must not touch the calibration.ini written just before.
    MigrateSettingsFolder();
    EXPECT_TRUE(fs::exists(bin_ + "calibration.ini"));
    EXPECT_FALSE(fs::exists(profile + "calibration.ini"));
}

// Caps the size of files this process writes (root included) for its lifetime, as a full disk would, with
// the signal of an oversized write ignored so that the write fails instead.
class FileSizeLimit {
public:
    // Only the soft limit changes, so the destructor can restore it without privileges. With
    // SIGXFSZ ignored, a write past the limit returns an error instead of ending the test process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &savedAction_);
    }
    // Restores the signal action and then the limit saved by the constructor.
    ~FileSizeLimit() {
        ::sigaction(SIGXFSZ, &savedAction_, nullptr);
        ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    // A copy would restore the saved limit and action a second time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    struct sigaction savedAction_ {};
};

// Vorlix.ini holds more than 8192 bytes and cannot be copied under the 4096-byte limit. The small
// calibration.ini can be copied, which shows that one failed file neither stops the others nor
// gets renamed.
TEST_F(SettingsTree, FailedCopyKeepsTheOldFile) {
    TempFolder::WriteFile(bin_ + "Vorlix.ini", "[A]\nKey=" + std::string(8192, 'x') + "\n");
    TempFolder::WriteFile(bin_ + "calibration.ini", "[B]\n");
    {
        // The inner scope lifts the limit before the checks read files.
        const FileSizeLimit full(4096);
        MigrateSettingsFolder();
    }
    const std::string profile = root_ / "settings/default/";
    EXPECT_TRUE(fs::exists(bin_ + "Vorlix.ini"));
    EXPECT_FALSE(fs::exists(bin_ + "Vorlix.ini.obsolete"));
    // A failed copy must leave no partial file in the profile.
    EXPECT_FALSE(fs::exists(profile + "Vorlix.ini"));
    EXPECT_TRUE(fs::exists(bin_ + "calibration.ini.obsolete"));
    EXPECT_EQ(TempFolder::Read(profile + "calibration.ini"), "[B]\n");
}

// Worked cases: "settings=Lab2" with folder lab2 gives "default", because only the key is matched
// without case and the value is looked up as written. "lab2/../lab2" is rejected even though it
// would resolve to an existing folder.
TEST_F(SettingsTree, ProfileChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* profileFile;  // content of Vorlix.Settings.ini, nullptr for none
        std::vector<std::string> folders;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"argument names a missing folder", {"settings=lab2"}, nullptr, {}, "default"},
        {"name matched without case", {"command=measure", "Settings=lab2"}, nullptr, {"lab2"}, "lab2"},
        {"value keeps its case", {"settings=Lab2"}, nullptr, {"lab2"}, "default"},
        {"empty value falls back to the profile file", {"settings="}, "[Global]\nSettings=lab3\n", {"lab3"}, "lab3"},
        {"argument wins over the profile file", {"SETTINGS=lab2"}, "[global]\nsettings=lab3\n", {"lab2", "lab3"},
         "lab2"},
        {"profile file names a missing folder", {}, "[Global]\nSettings=gone\n", {}, "default"},
        {"no argument, no profile file", {}, nullptr, {"lab2"}, "default"},
        {"path in the argument", {"settings=../bin"}, nullptr, {}, "default"},
        {"path in the profile file", {}, "[Global]\nSettings=lab2/../lab2\n", {"lab2"}, "default"},
        {"hidden folder", {"settings=.x"}, nullptr, {".x"}, "default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one tree, so each case starts without settings folders and without a
        // profile file.
        fs::remove_all(root_ / "settings");
        fs::remove(ProfileFileName());
        for (const auto& folder : c.folders) {
            MakeProfile(folder);
        }
        if (c.profileFile != nullptr) {
            TempFolder::WriteFile(ProfileFileName(), c.profileFile);
        }
        EXPECT_EQ(GetSettingsName(c.arguments), c.expected);
    }
}

TEST_F(SettingsTree, MultipleInstancesOnlyWhenTheProfileAllowsThem) {
    MakeProfile("default");
    EXPECT_FALSE(IsMultipleInstanceAllowed());
    // This writes into the "default" profile, which is active at this point.
    IniFile(SettingsDir() + kMainIniName).WriteBool("Settings", "MulipleInstanceAllowed", true);
    EXPECT_TRUE(IsMultipleInstanceAllowed());
    MakeProfile("lab2");
    SetSettingsProfileName("lab2");
    // lab2 has no main ini, so the flag falls back to false. This shows the flag is read from the
    // active profile only.
    EXPECT_FALSE(IsMultipleInstanceAllowed());
}

// The second hand-over writes ParamCount=2 and Param1–Param2 but leaves the first hand-over's
// Param3. A reader must therefore go by ParamCount.
TEST_F(SettingsTree, IpcParametersKeepLaterKeysOfEarlierHandOvers) {
    MakeProfile("default");
    WriteIPCParameters({"command=measure", "file=a.xml", "subpath=x"});
    WriteIPCParameters({"command=result", "file=b.xml"});
    IniFile ini(SettingsDir() + kMainIniName);
    EXPECT_THAT(ini.ReadSectionValues("IPC"),
                ElementsAre("ParamCount=2", "Param1=command=result", "Param2=file=b.xml", "Param3=subpath=x"));
    EXPECT_EQ(ModeOf(SettingsDir() + kMainIniName), 0600u);
}

// A running instance stand-in: accepts hand-over connections on its own thread and records them;
// a busy one listens but never gets round to accepting (its GUI thread is blocked).
class RunningInstance {
public:
    // The zero-initialised address plus strncpy with size - 1 keeps sun_path NUL-terminated. The
    // backlog of 4 lets a client connect to a busy instance that never accepts.
    explicit RunningInstance(bool busy = false) : busy_(busy) {
        const std::string path = platform::HandoverSocketPath();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 4) != 0) {
            ADD_FAILURE() << "cannot listen on " << path;
        }
        thread_ = std::thread([this] { Serve(); });
    }
    // Serve polls in 10 ms steps, so it sees stop_ quickly. The socket is closed only after join,
    // so the thread never polls a closed descriptor.
    ~RunningInstance() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // Returns a copy taken under the lock, since Serve may append at the same time.
    std::vector<HandoverMessage> Messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    // A busy instance only sleeps and never accepts, so its queued connections get no answer.
    void Serve() {
        while (!stop_) {
            pollfd entry{fd_, POLLIN, 0};
            if (busy_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // The 10 ms timeout lets the loop recheck stop_ even when no client connects.
            if (::poll(&entry, 1, 10) <= 0) {
                continue;
            }
            const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            platform::HandoverParser parser;
            char buffer[4096];
            ssize_t n = 0;
            // Reads until the client closes. Feed may yield no message or several per chunk,
            // because a message may be split across reads.
            while ((n = ::read(connection, buffer, sizeof buffer)) > 0) {
                for (auto& message : parser.Feed(std::string_view(buffer, static_cast<std::size_t>(n)))) {
                    {
                        std::lock_guard lock(mutex_);
                        messages_.push_back(std::move(message));
                    }
                    // Each parsed message is answered with the single byte kHandoverAck.
                    if (::write(connection, &platform::kHandoverAck, 1) != 1) {
                        ADD_FAILURE() << "cannot answer";
                    }
                }
            }
            ::close(connection);
        }
    }

    const bool busy_;
    int fd_ = -1;
    // Atomic because the destructor writes it on another thread than the one running Serve.
    std::atomic<bool> stop_{false};
    // Guards messages_ between Serve and Messages.
    std::mutex mutex_;
    std::vector<HandoverMessage> messages_;
    std::thread thread_;
};

// "One argument only activates" expects ACTIVATE alone and no [IPC] keys. "Two arguments" expects
// ACTIVATE then EXTERNAL_CALL carrying profile "lab2". With no running instance, nothing is
// written to [IPC].
TEST_F(SettingsTree, SecondStartHandsOverToTheRunningInstance) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool multipleAllowed;
        bool running;
        bool busy;
        bool handedOver;
        std::size_t messages;  // ACTIVATE, then EXTERNAL_CALL
        const char* paramCount;
    };
    const std::vector<Case> cases = {
        {"no instance runs", {"command=measure", "file=x.xml"}, false, false, false, false, 0, "-"},
        {"one argument only activates", {"command=measure"}, false, true, false, true, 1, "-"},
        {"two arguments are handed over", {"command=measure", "file=x.xml"}, false, true, false, true, 2, "2"},
        {"multiple instances allowed", {"command=measure", "file=x.xml"}, true, true, false, false, 0, "-"},
        {"a busy instance still counts as running", {"command=measure"}, false, true, true, true, 0, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_ / "settings");
        MakeProfile("lab2");
        SetSettingsProfileName("lab2");
        IniFile ini(SettingsDir() + kMainIniName);
        // The flag is written in every case, false included, so no value is inherited from an
        // earlier case.
        ini.WriteBool("Settings", "MulipleInstanceAllowed", c.multipleAllowed);
        std::optional<RunningInstance> instance;
        if (c.running) {
            instance.emplace(c.busy);
        }
        EXPECT_EQ(HandOverToRunningInstance(c.arguments), c.handedOver);
        // "-" stands for a missing key: only a completed two-argument hand-over writes ParamCount.
        EXPECT_EQ(ini.ReadString("IPC", "ParamCount", "-"), c.paramCount);
        if (!instance) {
            continue;
        }
        const auto messages = instance->Messages();
        ASSERT_EQ(messages.size(), c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(messages[0], HandoverMessage::Activate());
        }
        if (c.messages > 1) {
            EXPECT_EQ(messages[1].profile, "lab2");
            EXPECT_EQ(messages[1].arguments, c.arguments);
            EXPECT_EQ(ini.ReadString("IPC", "Param1", ""), "command=measure");
            EXPECT_EQ(ini.ReadString("IPC", "Param2", ""), "file=x.xml");
        }
        // Resetting joins the thread and closes the socket before its path is unlinked. Otherwise
        // the next case could not bind the same path again.
        instance.reset();
        ::unlink(platform::HandoverSocketPath().c_str());
    }
}

}  // namespace
}  // namespace vorlix::common
