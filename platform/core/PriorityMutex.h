// A mutex that lends its holder the priority of a real-time thread waiting for it.
#pragma once

#include <pthread.h>

#include <system_error>

namespace vorlix::platform {

/// A mutex with priority inheritance: while a thread of higher priority waits for it, its holder runs at that
/// priority, so a real-time thread never waits for long behind a normal thread that busy threads keep from
/// running. Meets the standard's Lockable requirements (std::lock_guard, std::unique_lock).
class PriorityMutex {
public:
    /// Whether the holder may take the mutex again (and must release it as often).
    enum class Kind { Plain, Recursive };

    /// Makes an unlocked mutex with the priority-inheritance protocol.
    explicit PriorityMutex(Kind kind = Kind::Plain)
    {
        pthread_mutexattr_t attributes;
        pthread_mutexattr_init(&attributes);
        pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
        if (kind == Kind::Recursive) {
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
        }
        const int error = pthread_mutex_init(&mutex_, &attributes);
        pthread_mutexattr_destroy(&attributes);
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_mutex_init");
        }
    }
    /// Destroys the mutex, which must be unlocked.
    ~PriorityMutex() { pthread_mutex_destroy(&mutex_); }

    PriorityMutex(const PriorityMutex&) = delete;
    PriorityMutex& operator=(const PriorityMutex&) = delete;

    /// Waits until the mutex is free and takes it.
    void lock()
    {
        if (const int error = pthread_mutex_lock(&mutex_); error != 0) {
            throw std::system_error(error, std::generic_category(), "pthread_mutex_lock");
        }
    }
    /// Takes the mutex when free; never waits.
    bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
    /// Releases the mutex.
    void unlock() { pthread_mutex_unlock(&mutex_); }
    /// The underlying pthread mutex (for PriorityCondition).
    pthread_mutex_t* native_handle() { return &mutex_; }

private:
    pthread_mutex_t mutex_;
};

}  // namespace vorlix::platform
