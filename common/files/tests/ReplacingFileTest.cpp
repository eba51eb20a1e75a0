// Files replaced whole: nothing left behind, mode and symbolic links kept, long names, stale names removed.
#include "common/files/ReplacingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/VxError.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::common {
namespace {

namespace fs = std::filesystem;
using Method = ReplacingFile::Method;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller reads or stats it.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the text through a ReplacingFile of the target and commits it when asked.
void Replace(const fs::path& target, const std::string& text, Method method, bool commit = true) {
    // ASSERT_EQ in a void helper returns only from Replace. A short write skips Commit, and the
    // ReplacingFile destructor then discards the file.
    ReplacingFile file(target.string(), method);
    ASSERT_EQ(::write(file.Descriptor(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // With commit false, the object goes out of scope uncommitted, which is how the tests produce
    // an abandoned write.
    if (commit) file.Commit();
}

// Every TEST_P runs once with each Method, as instantiated below.
class ReplacingFileTest : public ::testing::TestWithParam<Method> {
protected:
    void SetUp() override {
        // A fixed 022 umask makes the mode of a newly created target predictable: 0666 & ~022 =
        // 0644, as new.mat expects. TearDown puts the caller's mask back.
        previousMask_ = ::umask(022);
    }
    void TearDown() override {
        ::umask(previousMask_);
    }

    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Lists only the top-level entries of folder_, so leftover temporary names next to a
        // target show up here.
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    platform::test::TempFolder temp_;
    // temp_ is declared first, so it is constructed before this initializer reads its path. The
    // tests assume this folder starts out empty.
    fs::path folder_ = fs::path(temp_.Path()).parent_path();
    mode_t previousMask_ = 0;
};

// EXPECT rather than ASSERT lets the helper still return, yielding 0 when stat fails.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST_P(ReplacingFileTest, TargetChangesOnlyOnCommitAndNothingElseRemains) {
    const fs::path target = folder_ / "result.mat";
    WriteFile(target, "old");
    // An uncommitted write must leave both the old content and no extra name behind.
    Replace(target, "abandoned", GetParam(), false);
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"result.mat"});
    Replace(target, "new", GetParam());
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(Names(), std::vector<std::string>{"result.mat"});
    // A target that does not exist yet is created by Commit.
    Replace(folder_ / "fresh.xml", "first", GetParam());
    EXPECT_EQ(ReadFile(folder_ / "fresh.xml"), "first");
}

TEST_P(ReplacingFileTest, UnnamedFileHasNoNameBeforeCommit) {
    ReplacingFile file((folder_ / "a.mat").string(), GetParam());
    EXPECT_EQ(file.IsUnnamed(), GetParam() == Method::Unnamed);
    // An unnamed file leaves the folder empty before Commit; a named file adds exactly one
    // temporary entry.
    EXPECT_EQ(Names().size(), GetParam() == Method::Unnamed ? 0u : 1u);
    // The path opens the same file, for libraries that write by name.
    WriteFile(file.Path(), "by name");
    file.Commit();
    EXPECT_EQ(ReadFile(folder_ / "a.mat"), "by name");
}

TEST_P(ReplacingFileTest, ExistingModeIsKeptAndNewFilesFollowTheUmask) {
    struct Case {
        const char* name;
        bool exists;
        mode_t mode;
    };
    // The three existing targets must keep their chmod-set modes; new.mat must get the umask
    // default of 0644.
    const Case cases[] = {{"private.mat", true, 0600}, {"group.mat", true, 0640}, {"open.mat", true, 0666},
                          {"new.mat", false, 0644}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder_ / c.name;
        if (c.exists) {
            WriteFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        }
        Replace(target, "new", GetParam());
        EXPECT_EQ(ModeOf(target), c.mode);
        EXPECT_EQ(ReadFile(target), "new");
    }
}

TEST_P(ReplacingFileTest, LinkStaysAndTheFileItPointsToIsReplaced) {
    fs::create_directories(folder_ / "data");
    const fs::path real = folder_ / "data" / "result.mat";
    WriteFile(real, "old");
    // The file behind the links is 0600, and every replacement through a link must keep that mode.
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path pointsTo;  // relative links are read against the link's folder
    };
    // chain.mat points to absolute.mat, itself a link, so resolution needs two hops to reach real.
    const Case cases[] = {
        {"absolute.mat", real},
        {"relative.mat", fs::path("data") / "result.mat"},
        {"chain.mat", "absolute.mat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path link = folder_ / c.name;
        fs::create_symlink(c.pointsTo, link);
        Replace(link, std::string("through ") + c.name, GetParam());
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ReadFile(real), std::string("through ") + c.name);
        EXPECT_EQ(ModeOf(real), 0600u);
    }
    // A link to a file not yet there creates that file.
    fs::create_symlink(folder_ / "data" / "later.mat", folder_ / "dangling.mat");
    Replace(folder_ / "dangling.mat", "made", GetParam());
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling.mat"));
    EXPECT_EQ(ReadFile(folder_ / "data" / "later.mat"), "made");
    // Nothing but the links and the data folder remains: no temporary names, and no file was made
    // in place of a link.
    EXPECT_EQ(Names(), (std::vector<std::string>{"absolute.mat", "chain.mat", "dangling.mat", "data", "relative.mat"}));
    // A loop of links is refused.
    fs::create_symlink("loop_b", folder_ / "loop_a");
    // The two links point at each other, so following never ends and stops at the link limit with
    // VxError.
    fs::create_symlink("loop_a", folder_ / "loop_b");
    EXPECT_THROW(ReplacingFile((folder_ / "loop_a").string(), GetParam()), platform::VxError);
}

TEST_P(ReplacingFileTest, NamesUpToTheFileNameLimitWork) {
    // The temporary tail is 1 + 16 + 4 = 21 bytes, leaving 255 - 21 = 234 bytes of stem. Lengths
    // up to 234 keep the whole name, 235 and above are cut, and 255 is the longest legal name.
    for (std::size_t length : {200u, 234u, 235u, 254u, 255u}) {
        SCOPED_TRACE(length);
        const fs::path target = folder_ / (std::string(length - 4, 'n') + ".mat");
        WriteFile(target, "old");
        Replace(target, "new", GetParam());
        EXPECT_EQ(ReadFile(target), "new");
        // Removing the target makes the empty-folder check prove that each round left no temporary
        // name behind.
        fs::remove(target);
        EXPECT_TRUE(Names().empty());
    }
}

TEST_P(ReplacingFileTest, StaleTemporaryFilesOfTheTargetAreRemoved) {
    const std::string stem = "result.mat";
    const fs::path target = folder_ / stem;
    // These times are set an hour before now, earlier than the program's start, so matching names
    // count as stale.
    const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    // These times lie an hour after now, later than the program's start, so even a matching name
    // must stay.
    const timespec future[2] = {{::time(nullptr) + 3600, 0}, {::time(nullptr) + 3600, 0}};
    struct Case {
        std::string name;
        const timespec* times;
        bool removed;
    };
    // Only the first case matches fully and is old. The others fail on time, upper-case hex, 15
    // digits, an extra suffix, a different stem, or a prefix before the stem.
    const Case cases[] = {
        {stem + ".0123456789abcdef.tmp", old, true},
        {stem + ".fedcba9876543210.tmp", future, false},  // may be an export running right now
        {stem + ".0123456789ABCDEF.tmp", old, false},     // not our pattern
        {stem + ".0123456789abcde.tmp", old, false},
        {stem + ".0123456789abcdef.tmp.keep", old, false},
        {"other.mat.0123456789abcdef.tmp", old, false},
        {"x" + stem + ".0123456789abcdef.tmp", old, false},
    };
    for (const Case& c : cases) {
        WriteFile(folder_ / c.name, "debris");
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder_ / c.name).c_str(), c.times, 0), 0);
    }
    // This name matches the pattern, but it is a symbolic link rather than a regular file, so it
    // must survive.
    fs::create_symlink("/nonexistent", folder_ / (stem + ".aaaaaaaaaaaaaaaa.tmp"));
    Replace(target, "new", GetParam());
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder_ / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(folder_ / (stem + ".aaaaaaaaaaaaaaaa.tmp")));
}

TEST_P(ReplacingFileTest, MissingFolderIsAMessage) {
    // With the folder missing, both methods fail to create the file, and the constructor must
    // throw with the target in its message.
    const std::string target = (folder_ / "missing" / "a.mat").string();
    try {
        ReplacingFile file(target, GetParam());
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create a temporary file for '" + target + "'");
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, ReplacingFileTest, ::testing::Values(Method::Unnamed, Method::Named),
                         [](const auto& info) { return info.param == Method::Unnamed ? "Unnamed" : "Named"; });

TEST(ReplacingFileStem, CutsLongNamesAtACharacterBoundary) {
    EXPECT_EQ(ReplacingFile::TemporaryStem("a.mat"), "a.mat");
    // 300 bytes are cut to the 234-byte stem limit.
    EXPECT_EQ(ReplacingFile::TemporaryStem(std::string(300, 'n')), std::string(234, 'n'));
    // 233 ASCII bytes, then a two-byte character that would be cut after its first byte.
    const std::string name = std::string(233, 'n') + "\xC2\xB5" + "s.mat";
    // Cutting at 234 would land on the continuation byte 0xB5, so the stem steps back to 233 bytes
    // and drops the whole character.
    EXPECT_EQ(ReplacingFile::TemporaryStem(name), std::string(233, 'n'));
}

}  // namespace
}  // namespace vorlix::common
