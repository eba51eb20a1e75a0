// Tests of the condition variable for the priority-inheriting mutex: wake-ups, deadlines and the held lock.
#include "platform/core/PriorityCondition.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

using Clock = PriorityCondition::Clock;

// A deadline far ahead on the steady clock is far ahead: read on another clock it could lie in the past, and
// the wait would end before the notification it waits for.
TEST(PriorityCondition, AWaitWithAFarDeadlineEndsOnItsNotification) {
    PriorityMutex mutex;
    PriorityCondition condition;
    bool waiting = false;
    bool ready = false;
    bool result = false;
    bool held = false;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        waiting = true;
        result = condition.wait_until(lock, Clock::now() + std::chrono::hours(1), [&] { return ready; });
        held = lock.owns_lock();
    });
    while (true) {
        std::lock_guard lock(mutex);
        if (waiting) {
            ready = true;
            condition.notify_one();
            break;
        }
    }
    waiter.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(held);
}

TEST(PriorityCondition, APassedDeadlineOrDurationReturnsThePredicateWithTheLockHeld) {
    PriorityMutex mutex;
    PriorityCondition condition;
    for (bool ready : {false, true}) {
        std::unique_lock lock(mutex);
        EXPECT_EQ(condition.wait_until(lock, Clock::now() - std::chrono::seconds(1), [&] { return ready; }), ready);
        EXPECT_EQ(condition.wait_for(lock, std::chrono::milliseconds(0), [&] { return ready; }), ready);
        EXPECT_TRUE(lock.owns_lock());
    }
}

TEST(PriorityCondition, NotifyAllWakesEveryWaiter) {
    PriorityMutex mutex;
    PriorityCondition condition;
    int waiting = 0;
    bool go = false;
    int woken = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            std::unique_lock lock(mutex);
            ++waiting;
            condition.notify_all();
            condition.wait(lock, [&] { return go; });
            ++woken;
        });
    }
    {
        std::unique_lock lock(mutex);
        condition.wait(lock, [&] { return waiting == 3; });
        go = true;
    }
    condition.notify_all();
    for (std::thread& t : waiters) {
        t.join();
    }
    EXPECT_EQ(woken, 3);
}

}  // namespace
}  // namespace vorlix::platform
