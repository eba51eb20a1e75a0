// The test host leaves no temporary folder behind, whether the test that made it passed or failed.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/testsupport/TempFolder.h"

extern char** environ;

namespace vorlix::soundengine::test {
namespace {

constexpr const char* kFailOnPurpose = "VORLIX_ENGINE_HOST_FAIL";

// Runs in a child process of the test below; fails there when asked to.
TEST(EngineHostFolders, TestWritingIntoItsFolder)
{
    EngineHost host;
    const std::string dir = EngineHost::tempDir();
    std::ofstream(dir + "/data.f32") << "data";
    EXPECT_TRUE(std::filesystem::exists(dir + "/data.f32"));
    if (std::getenv(kFailOnPurpose) != nullptr) {
        ADD_FAILURE() << "failing on purpose";
    }
}

// Runs this program's test above in a child with its own temporary folder; returns the exit code.
int runChild(const std::string& tmp, bool fail)
{
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string item = *e;
        if (item.rfind("TMPDIR=", 0) != 0 && item.rfind(std::string(kFailOnPurpose) + "=", 0) != 0) {
            env.push_back(item);
        }
    }
    env.push_back("TMPDIR=" + tmp);
    if (fail) {
        env.push_back(std::string(kFailOnPurpose) + "=1");
    }
    std::vector<char*> envp;
    for (std::string& item : env) {
        envp.push_back(item.data());
    }
    envp.push_back(nullptr);
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=EngineHostFolders.TestWritingIntoItsFolder";
    char* argv[] = {program.data(), filter.data(), nullptr};
    // The child's own report (with its failure on purpose) stays out of this test's output.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&quiet, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(EngineHostFolders, NothingIsLeftAfterAPassedOrAFailedTest)
{
    const platform::test::TempFolder tmp;
    for (bool fail : {false, true}) {
        EXPECT_EQ(runChild(tmp.Path(), fail), fail ? 1 : 0);
        EXPECT_TRUE(std::filesystem::is_empty(tmp.Path())) << (fail ? "after a failed test" : "after a passed test");
    }
}

}  // namespace
}  // namespace vorlix::soundengine::test
