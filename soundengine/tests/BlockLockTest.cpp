// The block lock: a waiter with a deadline gets the lock before a thread that takes it again at once.
#include "soundengine/BlockLock.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace vorlix::soundengine {
namespace {

TEST(BlockLock, TimedWaiterGoesBeforeAThreadThatRelocksAtOnce)
{
    // The locker holds the lock almost all the time and takes it again straight after each release, as
    // the engine thread does when it runs flat out. Both share one processor and the waiter runs only when
    // the locker leaves it idle, as on a loaded machine where a woken waiter waits for a processor: every
    // timed waiter must still get the lock.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed)) {
        ++cpu;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    BlockLock lock;
    std::atomic<bool> finished{false};
    std::atomic<int> rounds{0};
    std::thread locker([&] {
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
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
    std::thread waiter([&] {
        pthread_setaffinity_np(pthread_self(), sizeof(one), &one);
        sched_param idle{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
        for (int i = 0; i < 10; ++i) {
            if (lock.try_lock_for(std::chrono::milliseconds(2000))) {
                ++taken;
                lock.unlock();
            }
        }
    });
    waiter.join();
    finished = true;
    locker.join();
    EXPECT_EQ(taken, 10);
}

}  // namespace
}  // namespace vorlix::soundengine
