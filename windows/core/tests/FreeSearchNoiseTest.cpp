// Preparing the free-search noise: built once, read back from the cache, damaged files replaced.
#include "windows/core/FreeSearchNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

#include "common/levels/Levels.h"
#include "platform/core/tests/ScopedEnvironment.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::windows {
namespace {

namespace fs = std::filesystem;

// Records what the preparation asked of the window and the engine; builds a sine of peak 1.
struct Recorder {
    std::vector<std::string> events;
    common::vaf installed;
    float installedLevel = 0.0f;
    NoiseServices services;

    // The build stub forces sample 0 to 1.0 so that the peak is exactly 1.0, the largest value a
    // cached file may hold. It reports the signal's RMS in dB as the level.
    Recorder() {
        services.showWait = [this](const std::string& text) { events.push_back("wait " + text); };
        services.hideWait = [this] { events.push_back("hide"); };
        services.showError = [this](const std::string& text) { events.push_back("error " + text); };
        services.build = [this](double low, double high, int length, common::vaf& signal, float& level) {
            events.push_back("build " + std::to_string(static_cast<int>(low)) + " " +
                             std::to_string(static_cast<int>(high)) + " " + std::to_string(length));
            signal.resize(static_cast<std::size_t>(length));
            for (int i = 0; i < length; ++i) {
                signal[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(0.01 * i));
            }
            signal[0] = 1.0f;
            level = static_cast<float>(common::GetRmsDb(signal));
        };
        // The installed signal and level are kept so that a cache read can be compared with the
        // original build.
        services.install = [this](const common::vaf& signal, float level) {
            events.push_back("install");
            installed = signal;
            installedLevel = level;
        };
    }
};

class FreeSearchNoiseTest : public ::testing::Test {
protected:
    // The file sits under root_/Vorlix, and its name carries low edge, high edge, sample rate and
    // length.
    std::string CacheFile() const { return (root_ / "Vorlix" / "50.000000_22000.000000_44100.000000_7497.pcm").string(); }

    platform::test::TempFolder folder_;
    // Members initialise in declaration order, so folder_ must exist before root_ is derived from
    // it. XDG_CACHE_HOME then points at root_ for the fixture's whole life.
    fs::path root_ = fs::path(folder_.Path()).parent_path();
    platform::test::ScopedEnvironmentVariable cacheHome_{"XDG_CACHE_HOME", root_.string()};
};

// The expected events are built from the class's own texts, so a change of wording does not break
// the test.
const std::string kWait = std::string("wait ") + FreeSearchNoise::kBuildText;
const std::string kInvalid = std::string("error ") + FreeSearchNoise::kInvalidCacheText;

TEST_F(FreeSearchNoiseTest, BuiltOnceThenReadFromTheCacheWithoutAWaitWindow) {
    FreeSearchNoise first;
    first.SetParameters(50, 22000, 7497);
    EXPECT_FALSE(first.Built());
    // Before any Prepare the buffer already has the requested length, filled with zeros.
    EXPECT_EQ(first.Buffer(), common::vaf(7497, 0.0f));
    Recorder built;
    first.Prepare(44100, built.services);
    // A fresh build shows the wait window around the build call. The expected list holds no
    // install call.
    EXPECT_EQ(built.events, (std::vector<std::string>{kWait, "build 50 22000 7497", "hide"}));
    ASSERT_TRUE(first.Built());
    const common::vaf builtSignal = first.Buffer();
    const float builtLevel = first.Level();
    ASSERT_TRUE(fs::exists(CacheFile()));
    // 7497 float samples at 4 bytes each make 29988 bytes, so the file holds only the samples.
    EXPECT_EQ(fs::file_size(CacheFile()), 29988u);
    // The cache folder is made readable and writable by its owner only.
    EXPECT_EQ(fs::status(root_ / "Vorlix").permissions() & fs::perms::all, fs::perms::owner_all);

    // Built: the buffer goes to the engine again as it is.
    Recorder again;
    first.Prepare(44100, again.services);
    EXPECT_EQ(again.events, std::vector<std::string>{"install"});
    // The same band and length keep it; another band clears it.
    first.SetParameters(50, 22000, 7497);
    EXPECT_TRUE(first.Built());
    // Moving the high edge from 22000 to 21000 drops the built signal. Repeating the same band and
    // length left it in place.
    first.SetParameters(50, 21000, 7497);
    EXPECT_FALSE(first.Built());

    FreeSearchNoise second;
    second.SetParameters(50, 22000, 7497);
    Recorder cached;
    // A new object finds the file written by the first one, so there is neither a wait window nor
    // a build, only the install.
    second.Prepare(44100, cached.services);
    EXPECT_EQ(cached.events, std::vector<std::string>{"install"});
    EXPECT_TRUE(second.Built());
    EXPECT_EQ(cached.installed, builtSignal);
    EXPECT_FLOAT_EQ(cached.installedLevel, builtLevel);
}

TEST_F(FreeSearchNoiseTest, DamagedCacheFilesAreReportedRemovedAndRebuilt) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::size_t at;
        float value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{"one sample short", 7496, 0, 0.5f}, Case{"a NaN", 7497, 100, nan},
                          Case{"peak 2.0", 7497, 7000, 2.0f}}) {
        SCOPED_TRACE(c.name);
        fs::create_directories(root_ / "Vorlix");
        // Every sample is a valid 0.25 except the one at c.at. In the first case the file is also
        // one sample short.
        common::vaf damaged(c.samples, 0.25f);
        damaged[c.at] = c.value;
        {
            std::ofstream file(CacheFile(), std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size() * 4));
        }
        FreeSearchNoise noise;
        noise.SetParameters(50, 22000, 7497);
        Recorder recorder;
        noise.Prepare(44100, recorder.services);
        // The refused file is reported first, then rebuilt and overwritten at full size.
        EXPECT_EQ(recorder.events, (std::vector<std::string>{kInvalid, kWait, "build 50 22000 7497", "hide"}));
        EXPECT_TRUE(noise.Built());
        EXPECT_EQ(fs::file_size(CacheFile()), 29988u);
        // The rebuilt file is accepted next time.
        FreeSearchNoise next;
        next.SetParameters(50, 22000, 7497);
        Recorder reread;
        next.Prepare(44100, reread.services);
        EXPECT_EQ(reread.events, std::vector<std::string>{"install"});
    }
}

TEST_F(FreeSearchNoiseTest, AnUnwritableCacheFolderStillLetsTheSignalPlay) {
    // A cache home below a plain file can be made by nobody, whatever the rights.
    std::ofstream(root_ / "plain") << "x";
    ::setenv("XDG_CACHE_HOME", (root_ / "plain").c_str(), 1);
    FreeSearchNoise noise;
    noise.SetParameters(50, 22000, 7497);
    Recorder recorder;
    noise.Prepare(44100, recorder.services);
    // The build still runs and the write fails without an error event, so the noise counts as
    // built and can play.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{kWait, "build 50 22000 7497", "hide"}));
    EXPECT_TRUE(noise.Built());
    EXPECT_FALSE(fs::exists(root_ / "plain" / "Vorlix"));
}

TEST_F(FreeSearchNoiseTest, AFailedBuildHidesTheWaitWindowAndLeavesTheNoiseUnbuilt) {
    FreeSearchNoise noise;
    noise.SetParameters(50, 22000, 16);
    Recorder recorder;
    // The throwing build makes Prepare pass the exception on, yet the wait window is still hidden
    // and no error text is shown.
    recorder.services.build = [](double, double, int, common::vaf&, float&) { throw std::runtime_error("empty band"); };
    EXPECT_THROW(noise.Prepare(44100, recorder.services), std::runtime_error);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{kWait, "hide"}));
    EXPECT_FALSE(noise.Built());
}

}  // namespace
}  // namespace vorlix::windows
