// Names, acceptance, reading and writing of the free-search noise cache.
#include "windows/core/NoiseCache.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <sys/stat.h>

#include "platform/testsupport/TempFolder.h"

namespace vorlix::windows {
namespace {

namespace fs = std::filesystem;

class NoiseCacheTest : public ::testing::Test {
protected:
    // The old value is copied before setenv, because getenv's pointer may not survive a later
    // change of the environment.
    void SetUp() override {
        const char* old = std::getenv("XDG_CACHE_HOME");
        if (old != nullptr) saved_ = old;
        hadValue_ = old != nullptr;
        ::setenv("XDG_CACHE_HOME", root_.c_str(), 1);
    }
    // A variable that was unset before the test is removed again rather than set to an empty
    // value.
    void TearDown() override {
        if (hadValue_) {
            ::setenv("XDG_CACHE_HOME", saved_.c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }
    // This writes raw 4-byte floats with no header, in the same layout as Write, so the damaged
    // files differ only in their samples.
    static void WriteRaw(const std::string& path, const common::vaf& samples) {
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    }

    platform::test::TempFolder folder_;
    fs::path root_ = fs::path(folder_.Path()).parent_path();
    std::string saved_;
    bool hadValue_ = false;
};

TEST_F(NoiseCacheTest, FileNameUsesSixDecimalsWithAPointWhateverTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(NoiseCache::FileName(50, 22000, 44100, 7497), "50.000000_22000.000000_44100.000000_7497.pcm");
    EXPECT_EQ(NoiseCache::FileName(0.5, 1234.0625, 48000, 12), "0.500000_1234.062500_48000.000000_12.pcm");
    if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
    // The folder ends with a slash, so callers append FileName directly.
    EXPECT_EQ(NoiseCache::Folder(), root_.string() + "/Vorlix/");
}

// A relative XDG_CACHE_HOME is ignored in favour of HOME/.cache. The base adds a slash only when
// HOME lacks one, so the expected path never holds "//".
TEST_F(NoiseCacheTest, FolderFallsBackToHomeForAMissingOrRelativeSetting) {
    ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') GTEST_SKIP() << "no absolute HOME";
    const std::string base = std::string(home) + (std::string(home).back() == '/' ? "" : "/");
    EXPECT_EQ(NoiseCache::Folder(), base + ".cache/Vorlix/");
}

TEST_F(NoiseCacheTest, WrittenSignalIsReadBackAndTheFolderIsPrivate) {
    common::vaf signal(7497);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(std::sin(i * 0.01));
    const std::string path = NoiseCache::Folder() + NoiseCache::FileName(50, 22000, 44100, 7497);
    common::vaf read;
    // Reading before any write reports Missing, which is distinct from Invalid.
    EXPECT_EQ(NoiseCache::Read(path, 7497, read), CacheRead::Missing);
    ASSERT_TRUE(NoiseCache::Write(path, signal));
    EXPECT_EQ(fs::file_size(path), 29988u);
    struct stat info {};
    ASSERT_EQ(::stat(NoiseCache::Folder().c_str(), &info), 0);
    // The folder that Write makes is private to its owner (0700).
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(NoiseCache::Read(path, 7497, read), CacheRead::Loaded);
    EXPECT_EQ(read, signal);
    int leftovers = 0;
    // Counts directory entries other than the written file, so no other file may remain after
    // Write.
    for (const auto& entry : fs::directory_iterator(NoiseCache::Folder())) leftovers += entry.path() != path;
    EXPECT_EQ(leftovers, 0) << "no temporary file stays";
}

TEST_F(NoiseCacheTest, DamagedFilesAreRefused) {
    const int length = 100;
    const common::vaf good(length, 0.5f);
    common::vaf withNaN = good;
    withNaN[40] = std::numeric_limits<float>::quiet_NaN();
    common::vaf withInf = good;
    withInf[0] = std::numeric_limits<float>::infinity();
    common::vaf loud = good;
    loud[99] = -2.0f;
    // A peak of exactly 1.0 is accepted. The -2.0 case shows the peak limit applies to the
    // magnitude, so negative samples are caught too.
    common::vaf edge = good;
    edge[3] = 1.0f;
    struct Row {
        const char* what;
        common::vaf samples;
        CacheRead expected;
    };
    fs::create_directories(NoiseCache::Folder());
    for (const Row& r : {Row{"one sample short", common::vaf(length - 1, 0.5f), CacheRead::Invalid},
                         Row{"one sample long", common::vaf(length + 1, 0.5f), CacheRead::Invalid},
                         Row{"NaN", withNaN, CacheRead::Invalid}, Row{"infinity", withInf, CacheRead::Invalid},
                         Row{"peak 2.0", loud, CacheRead::Invalid}, Row{"peak 1.0", edge, CacheRead::Loaded}}) {
        const std::string path = NoiseCache::Folder() + "case.pcm";
        WriteRaw(path, r.samples);
        // read starts as {9.0}. On Invalid it must stay unchanged, so a refused file never partly
        // fills the output.
        common::vaf read{9.0f};
        EXPECT_EQ(NoiseCache::Read(path, length, read), r.expected) << r.what;
        if (r.expected == CacheRead::Invalid) {
            EXPECT_EQ(read, common::vaf{9.0f}) << r.what;
        }
    }
    // A folder at the path is refused as Invalid rather than reported Missing.
    EXPECT_EQ(NoiseCache::Read(NoiseCache::Folder(), length, withNaN), CacheRead::Invalid) << "a folder";
    // A peak of 1 + 5e-7 still passes, so the limit leaves a small margin above 1.0. The second
    // call, with 12 instead of 8, is refused even though all its samples are zero.
    EXPECT_TRUE(NoiseCache::Accept(common::vaf(2, 1.0f + 5e-7f), 8, 2));
    EXPECT_FALSE(NoiseCache::Accept(common::vaf(2, 0.0f), 12, 2));
}

TEST_F(NoiseCacheTest, UnwritableFolderReportsFailure) {
    // A plain file where the folder should be: no folder can be made there, not even by root.
    const fs::path blocker = root_ / "blocker";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(NoiseCache::Write((blocker / "Vorlix" / "x.pcm").string(), common::vaf(4, 0.0f)));
    EXPECT_FALSE(NoiseCache::Write((blocker / "x.pcm").string(), common::vaf(4, 0.0f)));
    // The blocking file keeps its single byte, so neither failed write touched it.
    EXPECT_EQ(fs::file_size(blocker), 1u);
}

}  // namespace
}  // namespace vorlix::windows
