// The block lock: held by the engine thread for each block, taken by commands with a time bound.
#pragma once

#include "platform/core/PriorityCondition.h"
#include "platform/core/PriorityMutex.h"

#include <chrono>
#include <mutex>

namespace vorlix::soundengine {

/// A lock that can be waited for with a deadline; built on a mutex and a condition variable so that
/// thread checkers see every acquisition. Waiters with a deadline (the commands) go first: an unbounded
/// `lock()` (the engine's threads, which take it again right after each block) steps aside while one of
/// them waits, so a command never runs out of time behind an engine that runs flat out.
class BlockLock {
public:
    /// Waits without bound, and also while a waiter with a deadline is waiting.
    void lock()
    {
        std::unique_lock guard(mutex_);
        ++waiters_;
        released_.wait(guard, [this] { return !held_ && timedWaiters_ == 0; });
        --waiters_;
        held_ = true;
    }
    /// Takes the lock when free; never waits.
    bool try_lock()
    {
        std::lock_guard guard(mutex_);
        if (held_) {
            return false;
        }
        held_ = true;
        return true;
    }
    /// Waits until the deadline at most; true when taken.
    bool try_lock_until(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock guard(mutex_);
        ++waiters_;
        ++timedWaiters_;
        bool taken = released_.wait_until(guard, deadline, [this] { return !held_; });
        --waiters_;
        --timedWaiters_;
        if (!taken) {
            // Timed out with the lock held: its holder wakes any unbounded waiter at its release.
            return false;
        }
        held_ = true;
        return true;
    }
    /// Waits for a duration at most; true when taken.
    bool try_lock_for(std::chrono::milliseconds timeout)
    {
        return try_lock_until(std::chrono::steady_clock::now() + timeout);
    }
    /// Releases the lock.
    void unlock()
    {
        bool wake = false;
        {
            std::lock_guard guard(mutex_);
            held_ = false;
            wake = waiters_ > 0;
        }
        if (wake) {
            released_.notify_all();
        }
    }

private:
    platform::PriorityMutex mutex_;  // the engine thread takes it for every block
    platform::PriorityCondition released_;
    bool held_ = false;
    int waiters_ = 0;
    int timedWaiters_ = 0;
};

}  // namespace vorlix::soundengine
