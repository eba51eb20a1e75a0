// Concurrency tests: the filter function against processing and effClose, and boxes shown without locks.
#include "plugin/eq/CZbVSTEq.h"
#include "plugin/eq/FilterFunction.h"
#include "plugin/eq/MessageReporter.h"
#include "platform/testsupport/TempFolder.h"
#include "plugin/tests/TestHost.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace vorlix::plugin::test {
namespace {

// Processes blocks on one thread until told to stop, counting them in `blocks`.
void ProcessUntil(AEffect* effect, const std::atomic<bool>& stop, std::atomic<int>& blocks) {
    // Mono buffers of 512 frames with a constant input, reused for every block, so only the
    // effect's own state changes from one call to the next.
    std::vector<float> in(512, 0.25f);
    std::vector<float> out(512);
    float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    // The flag is read once per block, so after it is set at most one more block runs before the
    // thread returns.
    while (!stop.load()) {
        effect->processReplacing(effect, inputs, outputs, 512);
        // Counted only after processReplacing returns, so a nonzero count means at least one whole
        // block has finished on this thread.
        ++blocks;
    }
}

// Waits until the processing thread has run at least one block, so the calls that follow overlap it.
void AwaitFirstBlock(const std::atomic<int>& blocks) {
    // Yields rather than sleeps so the wait ends right after the first block; there is no timeout,
    // so it returns only once a block completes.
    while (blocks.load() == 0) {
        std::this_thread::yield();
    }
}

TEST(PluginThreads, FilterFunctionWhileTheEngineThreadProcesses) {
    platform::test::TempFolder folder;
    // Even rounds of the loop below load good.flt and odd rounds load bad.flt, so file loads
    // alternate while blocks are being processed.
    const std::string good = folder.Write("good.flt", "[Filter]\nLin=1\n0=0.5\n30000=0.5\n");
    const std::string bad = folder.Write("bad.flt", "[Filter]\nLin=1\n0=1\n");
    TestHost host("ZbVSTCalVX.so");
    // The parameter is found through effGetParamName, ignoring case; the value is in the
    // normalized 0 ... 1 range.
    host.SetParameter("fftlen", 0.125f);
    host.Resume();
    // The vendor call returns the address as decimal text; null means the call did not return 1 or
    // the text was not a full number.
    const auto function = host.PublishedFilterFunction();
    ASSERT_NE(function, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // std::launch::async forces a separate thread; audio.get() at the end joins it and rethrows
    // anything it threw.
    auto audio = std::async(std::launch::async, [&] { ProcessUntil(host.Effect(), stop, blocks); });
    AwaitFirstBlock(blocks);
    testing::internal::CaptureStderr();
    std::vector<float> gains(256);
    for (int i = 0; i < 200; ++i) {
        // Reset every round because each call gets its address and may change it.
        std::size_t len = gains.size();
        // The gains differ each round (0, 0.001, ..., 0.199), so no call repeats the data of the
        // one before.
        std::fill(gains.begin(), gains.end(), 0.001f * static_cast<float>(i));
        EXPECT_EQ(function(0, gains.data(), gains.size(), &len, nullptr), 1);
        EXPECT_EQ(function(1, gains.data(), gains.size(), &len, nullptr), 1);
        EXPECT_EQ(function(3, gains.data(), gains.size(), &len, nullptr), 1);
        // Both files are expected to give 1, the bad one as well as the good one.
        EXPECT_EQ(function(4, nullptr, 0, nullptr, (i % 2 == 0 ? good : bad).c_str()), 1);
    }
    testing::internal::GetCapturedStderr();
    // Must come before get(), which otherwise waits forever for the processing loop.
    stop = true;
    audio.get();
}

TEST(PluginThreads, FilterFunctionDuringEffClose) {
    // Twenty rounds, because a single close may not overlap a call from the other thread.
    for (int round = 0; round < 20; ++round) {
        TestHost host("ZbVSTCalVisVX.so");
        const auto function = host.PublishedFilterFunction();
    ASSERT_NE(function, nullptr);
        std::atomic<bool> started{false};
        std::atomic<bool> stop{false};
        auto gui = std::async(std::launch::async, [&] {
            std::vector<float> gains(256, 0.5f);
            int acted = 0;
            while (!stop.load()) {
                std::size_t len = gains.size();
                acted += function(0, gains.data(), gains.size(), &len, nullptr);
                // Set after a call has returned, so Close below starts only after at least one
                // call and while the loop is still calling.
                started = true;
            }
            return acted;
        });
        while (!started.load()) {
            std::this_thread::yield();
        }
        // effClose deletes the effect object; the function pointer stays usable because TestHost
        // never unloads the library.
        host.Close();
        std::size_t len = 0;
        std::vector<float> gains(256);
        // Once the effect is closed, the function is expected to return 0.
        EXPECT_EQ(function(1, gains.data(), gains.size(), &len, nullptr), 0);
        stop = true;
        // get() also joins the thread before host leaves scope; the host's destructor then does
        // nothing, since Close already cleared its effect.
        EXPECT_GT(gui.get(), 0);
    }
}

// Answers only the version query; every other opcode gets 0.
intptr_t Host(AEffect*, int32_t op, int32_t, intptr_t, void*, float) { return op == audioMasterVersion ? 2400 : 0; }

// While a load error's box is open, the processing thread must still get through its blocks.
TEST(PluginThreads, ErrorBoxIsShownWithNoLockHeld) {
    platform::test::TempFolder folder;
    const std::string bad = folder.Write("bad.flt", "[Filter]\nLin=1\n0=1\n5=x\n");
    CZbVSTEq eq(&Host, EqVariant{false, true});
    eq.resume();
    int boxes = 0;
    // The handler runs in place of a box: eight 1024-frame blocks on another thread must finish
    // within 10 seconds, so a lock held by the caller while the box is open makes the wait time
    // out.
    MessageReporter::SetBoxHandler([&](const std::string&, const std::string&) {
        auto audio = std::async(std::launch::async, [&] {
            std::vector<float> in(1024, 0.5f);
            std::vector<float> out(1024);
            float* inputs[] = {in.data()};
            float* outputs[] = {out.data()};
            for (int block = 0; block < 8; ++block) {
                eq.processReplacing(inputs, outputs, 1024);
            }
        });
        // On timeout the expectation fails, but the future's destructor at the end of the handler
        // still waits for the thread.
        EXPECT_EQ(audio.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        ++boxes;
        return true;
    });
    EXPECT_EQ(FilterFunction(4, nullptr, 0, nullptr, bad.c_str()), 1);
    // The program name is the file path followed by "##Filter"; this call is expected to raise the
    // second box.
    eq.setProgramName((bad + "##Filter").c_str());
    // An empty handler is set so that no later call runs this lambda, which refers to locals of
    // this test.
    MessageReporter::SetBoxHandler({});
    EXPECT_EQ(boxes, 2);
}

}  // namespace
}  // namespace vorlix::plugin::test
