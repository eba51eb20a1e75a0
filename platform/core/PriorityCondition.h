// A condition variable for PriorityMutex, with deadlines on the steady clock.
#pragma once

#include "platform/core/PriorityMutex.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <system_error>

namespace vorlix::platform {

/// What std::condition_variable is to std::mutex: waits release the PriorityMutex and take it again before
/// they return. Deadlines are std::chrono::steady_clock time points (the monotonic clock), so a change of the
/// wall clock neither shortens nor stretches a wait.
class PriorityCondition {
public:
    using Clock = std::chrono::steady_clock;

    /// Makes a condition whose timed waits run on the monotonic clock.
    PriorityCondition()
    {
        pthread_condattr_t attributes;
        pthread_condattr_init(&attributes);
        pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
        const int error = pthread_cond_init(&condition_, &attributes);
        pthread_condattr_destroy(&attributes);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_cond_init");
        }
    }
    /// Destroys the condition; no thread may wait on it.
    ~PriorityCondition() { pthread_cond_destroy(&condition_); }

    PriorityCondition(const PriorityCondition&) = delete;
    PriorityCondition& operator=(const PriorityCondition&) = delete;

    /// Wakes one waiting thread.
    void notify_one() { pthread_cond_signal(&condition_); }
    /// Wakes every waiting thread.
    void notify_all() { pthread_cond_broadcast(&condition_); }

    /// Waits for a notification (or a spurious wake-up); the lock must be held.
    void wait(std::unique_lock<PriorityMutex>& lock) { pthread_cond_wait(&condition_, lock.mutex()->native_handle()); }
    /// Waits until `ready` holds.
    template <typename Predicate>
    void wait(std::unique_lock<PriorityMutex>& lock, Predicate ready)
    {
        while (!ready()) {
            wait(lock);
        }
    }
    /// Waits for a notification or the deadline; timeout once the deadline has passed.
    template <typename Duration>
    std::cv_status wait_until(std::unique_lock<PriorityMutex>& lock, std::chrono::time_point<Clock, Duration> deadline)
    {
        const auto since = std::chrono::ceil<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
        timespec at{};
        at.tv_sec = static_cast<time_t>(since / 1000000000);
        at.tv_nsec = static_cast<long>(since % 1000000000);
        if (since < 0) {
            at = {};
        }
        const int error = pthread_cond_timedwait(&condition_, lock.mutex()->native_handle(), &at);
        return error == ETIMEDOUT ? std::cv_status::timeout : std::cv_status::no_timeout;
    }
    /// Waits until `ready` holds or the deadline has passed; returns `ready()`.
    template <typename Duration, typename Predicate>
    bool wait_until(std::unique_lock<PriorityMutex>& lock, std::chrono::time_point<Clock, Duration> deadline,
                    Predicate ready)
    {
        while (!ready()) {
            if (wait_until(lock, deadline) == std::cv_status::timeout) {
                return ready();
            }
        }
        return true;
    }
    /// Waits until `ready` holds or the time has passed; returns `ready()`.
    template <typename Rep, typename Period, typename Predicate>
    bool wait_for(std::unique_lock<PriorityMutex>& lock, std::chrono::duration<Rep, Period> time, Predicate ready)
    {
        return wait_until(lock, Clock::now() + std::chrono::ceil<Clock::duration>(time), ready);
    }

private:
    pthread_cond_t condition_;
};

}  // namespace vorlix::platform
