// The engine's command log keeps its ring within a line count and a byte budget, oldest lines first out.
#include "soundengine/CommandLog.h"
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vorlix::soundengine {
namespace {

constexpr std::size_t kAll = std::numeric_limits<std::size_t>::max();

// Sequence numbers of the lines in the ring, read from the start of each line.
std::vector<uint64_t> sequences(const CommandLog& log)
{
    std::vector<uint64_t> out;
    const std::string text = log.lines(0, kAll);
    for (std::size_t pos = 0; pos < text.size();) {
        out.push_back(std::stoull(text.substr(pos, text.find(' ', pos) - pos)));
        std::size_t end = text.find('\n', pos);
        pos = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

TEST(EngineCommandLog, HugeCommandsAreDroppedOldestFirstOnceTheBytesAreSpent)
{
    CommandLog log;
    const std::string huge(1 << 20, 'x');  // a refused command of 1 MB is logged whole
    std::vector<uint64_t> seqs;
    for (int i = 0; i < 10; ++i) {
        seqs.push_back(log.add(0, 0, "cmd", "command=nosuch;k=" + huge));
    }
    const std::vector<uint64_t> kept = sequences(log);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), seqs.back());
    EXPECT_EQ(kept.size(), 7u);  // lines of just over 1 MB each within 8 MB
    EXPECT_LE(log.lines(0, kAll).size(), CommandLog::kMaxBytes);
    EXPECT_EQ(kept, std::vector<uint64_t>(seqs.end() - static_cast<std::ptrdiff_t>(kept.size()), seqs.end()));

    // Kept samples count too: a "loadmem" of the whole budget leaves only itself.
    const uint64_t load = log.add(0, 0, "cmd", "loadmem track=0");
    log.keepData(load, std::vector<double>(CommandLog::kMaxBytes / sizeof(double), 0.5));
    EXPECT_EQ(sequences(log), std::vector<uint64_t>{load});
    const auto file = std::filesystem::path(test::EngineHost::tempDir()) / ("data_" + std::to_string(load));
    EXPECT_TRUE(log.writeData(load, file.string()));
    EXPECT_EQ(std::filesystem::file_size(file), CommandLog::kMaxBytes);
    std::filesystem::remove(file);

    // A single line above the budget stays as the newest.
    const std::string larger(CommandLog::kMaxBytes + 1, 'y');
    const uint64_t last = log.add(0, 0, "cmd", larger);
    EXPECT_EQ(sequences(log), std::vector<uint64_t>{last});
}

TEST(EngineCommandLog, SmallLinesFollowTheCountRule)
{
    CommandLog log;
    log.setCapacity(3);
    std::vector<uint64_t> seqs;
    for (int i = 0; i < 5; ++i) {
        seqs.push_back(log.add(0, 0, "cmd", "command=trackload"));
        if (i == 1) {
            log.keepData(seqs.back(), {1.0, 2.0});
        }
    }
    EXPECT_EQ(sequences(log), std::vector<uint64_t>(seqs.begin() + 2, seqs.end()));
    const auto file = std::filesystem::path(test::EngineHost::tempDir()) / ("data_" + std::to_string(seqs[1]));
    EXPECT_FALSE(log.writeData(seqs[1], file.string()));  // gone with its line
    EXPECT_FALSE(std::filesystem::exists(file));
    log.setCapacity(1);
    EXPECT_EQ(sequences(log), std::vector<uint64_t>{seqs.back()});
}

// A "loadmem" line ends with the FNV-1a-64 of its samples' bytes, whether it is read from the ring or was
// written to a set-up file when it was added.
TEST(EngineCommandLog, LoadLinesEndWithTheHashOfTheirSamples)
{
    const std::vector<double> samples{0.5, -1.0, 0.0};
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (double x : samples) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&x);
        for (std::size_t i = 0; i < sizeof x; ++i) {
            hash = (hash ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
    const std::string ending = "| loadmem track=1 #n=3 #hash=" + std::to_string(hash);
    const auto path = std::filesystem::path(test::EngineHost::tempDir()) / "load.log";
    std::filesystem::remove(path);
    for (const bool withFile : {false, true}) {
        CommandLog log;
        if (withFile) {
            log.openSetupFile(path.string());
        }
        log.add(0, 0, "cmd", "command=init");
        const uint64_t seq = log.addLoad(0, 0, "cmd", "loadmem track=1 #n=3",
                                         std::make_shared<const std::vector<double>>(samples));
        log.add(0, 0, "cmd", "command=start");
        const std::string text = log.lines(seq, 1);
        EXPECT_TRUE(text.ends_with(ending)) << text;
        EXPECT_EQ(text.find('\n'), std::string::npos);
        EXPECT_EQ(sequences(log).size(), 3u);
    }
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    std::getline(file, line);
    EXPECT_TRUE(line.ends_with(ending)) << line;
    file.close();
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace vorlix::soundengine
