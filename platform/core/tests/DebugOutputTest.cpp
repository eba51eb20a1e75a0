// Tests of the debug output: capture, once-only reports from many threads, file output.
#include "platform/core/DebugOutput.h"

#include "platform/testsupport/TempFolder.h"

#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

// Eight threads make 100 attempts each, so 800 calls race on one flag: DebugOutputOnce must return
// true to exactly one caller and write its text once, while every one of the 800 plain tick
// outputs is kept.
TEST(DebugOutput, OnceOnlyReportsAppearOnceFromManyThreads) {
    DebugCapture capture;
    std::atomic<bool> reported{false};
    std::atomic<int> writers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                if (DebugOutputOnce(reported, "error 1 TQDEpoches::SoundProc")) {
                    ++writers;
                }
                DebugOutput("TformQuandor::RNVPreVSTProc: tick\n");
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(writers.load(), 1);
    EXPECT_EQ(capture.Count("error 1 TQDEpoches::SoundProc"), 1);
    EXPECT_EQ(capture.Count("TformQuandor::RNVPreVSTProc: tick"), 800);
    // The tick text ends in LF, yet the last captured line ends in 'k', so the capture stores
    // lines without their line end.
    EXPECT_EQ(capture.Lines().back().back(), 'k') << "line ends are not kept";
}

TEST(DebugOutput, WritesToAFile) {
    test::TempFolder dir;
    const std::string file = dir / "debug.log";
    // Output goes to the file until the name is set back to empty; "first" gets a LF added while
    // "second\n" keeps its single one, so the file holds exactly two lines. Naming a file in a
    // folder that does not exist makes the call throw.
    SetDebugOutputFile(file);
    DebugOutput("first");
    DebugOutput("second\n");
    SetDebugOutputFile("");
    EXPECT_EQ(test::TempFolder::Read(file), "first\nsecond\n");
    EXPECT_ANY_THROW(SetDebugOutputFile(dir / "missing/debug.log"));
}

}  // namespace
}  // namespace vorlix::platform
