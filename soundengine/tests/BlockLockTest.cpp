// The block lock: a waiter with a deadline gets the lock before a thread that takes it again at once.
#include "soundengine/BlockLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vorlix::soundengine {
namespace {

TEST(BlockLock, TimedWaiterGoesBeforeAThreadThatRelocksAtOnce)
{
    // The locker holds the lock almost all the time and takes it again straight after each release, as
    // the engine thread does when it runs flat out. Every timed waiter must still get it.
    BlockLock lock;
    std::atomic<bool> finished{false};
    std::atomic<int> rounds{0};
    std::thread locker([&] {
        while (!finished) {
            std::lock_guard guard(lock);
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
            while (std::chrono::steady_clock::now() < until) {
            }
            ++rounds;
        }
    });
    while (rounds == 0) {
        std::this_thread::yield();
    }
    int taken = 0;
    for (int i = 0; i < 20; ++i) {
        if (lock.try_lock_for(std::chrono::milliseconds(2000))) {
            ++taken;
            lock.unlock();
        }
    }
    finished = true;
    locker.join();
    EXPECT_EQ(taken, 20);
}

}  // namespace
}  // namespace vorlix::soundengine
