// Clip flags handed from an engine thread to the GUI timer: OR-ed while pending, never dropped.
#include "windows/core/ClipFlagMailbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vorlix::windows {
namespace {

TEST(ClipFlagMailboxTest, FlagsOfSeveralBlocksAreOredUntilTaken) {
    ClipFlagMailbox mailbox;
    mailbox.Resize(70);
    std::vector<bool> flags;
    EXPECT_FALSE(mailbox.Take(flags)) << "nothing pending";

    mailbox.Publish();  // a first block without clipping
    mailbox.Raise(1);   // a second block clips on electrode 1 while the first is pending
    mailbox.Raise(65);
    mailbox.Raise(70);  // outside: ignored
    mailbox.Raise(-1);
    mailbox.Publish();
    ASSERT_TRUE(mailbox.Take(flags));
    ASSERT_EQ(flags.size(), 70u);
    for (int e = 0; e < 70; ++e) EXPECT_EQ(flags[e], e == 1 || e == 65) << e;

    EXPECT_FALSE(mailbox.Take(flags)) << "taken once";
    mailbox.Publish();
    ASSERT_TRUE(mailbox.Take(flags));
    EXPECT_EQ(flags, std::vector<bool>(70, false)) << "a block without clips shows every lamp lime";
}

TEST(ClipFlagMailboxTest, NoRaisedFlagIsLostBetweenThreads) {
    // Each electrode clips in exactly one block among many quiet ones; the GUI side must see every one.
    constexpr int kElectrodes = 200;
    constexpr int kQuietBlocks = 50;
    ClipFlagMailbox mailbox;
    mailbox.Resize(kElectrodes);
    std::atomic<bool> done{false};
    std::thread engine([&] {
        for (int e = 0; e < kElectrodes; ++e) {
            mailbox.Raise(e);
            mailbox.Publish();
            for (int quiet = 0; quiet < kQuietBlocks; ++quiet) mailbox.Publish();
        }
        done = true;
    });
    std::vector<int> seen(kElectrodes, 0);
    std::vector<bool> flags;
    for (;;) {
        const bool finished = done.load();
        if (mailbox.Take(flags)) {
            for (int e = 0; e < kElectrodes; ++e) seen[e] += flags[e] ? 1 : 0;
        } else if (finished) {
            break;
        }
    }
    engine.join();
    for (int e = 0; e < kElectrodes; ++e) EXPECT_EQ(seen[e], 1) << e;
}

}  // namespace
}  // namespace vorlix::windows
