// Tests of the priority-inheriting mutex: the kernel knows its holder, and it excludes like a mutex.
#include "platform/core/PriorityMutex.h"

#include <linux/futex.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace vorlix::platform {
namespace {

using Kind = PriorityMutex::Kind;

// A mutex can lend its holder a waiter's priority only when the kernel knows the holder: the futex word of a
// priority-inheriting mutex holds the holder's thread id, where a plain mutex holds a flag.
TEST(PriorityMutex, TheKernelKnowsTheHolderOfEitherKind) {
    for (Kind kind : {Kind::Plain, Kind::Recursive}) {
        PriorityMutex mutex(kind);
        std::lock_guard lock(mutex);
        const auto word = static_cast<unsigned>(mutex.native_handle()->__data.__lock);
        EXPECT_EQ(word & FUTEX_TID_MASK, static_cast<unsigned>(::gettid())) << static_cast<int>(kind);
    }
}

TEST(PriorityMutex, AHeldMutexExcludesOtherThreadsAndOnlyTheRecursiveKindLetsItsHolderIn) {
    struct Case {
        Kind kind;
        bool holderRetakes;
    };
    for (const Case& c : {Case{Kind::Plain, false}, Case{Kind::Recursive, true}}) {
        PriorityMutex mutex(c.kind);
        mutex.lock();
        bool otherTook = true;
        std::thread([&] { otherTook = mutex.try_lock(); }).join();
        EXPECT_FALSE(otherTook);
        const bool retook = mutex.try_lock();
        EXPECT_EQ(retook, c.holderRetakes);
        if (retook) {
            mutex.unlock();
        }
        mutex.unlock();
        std::thread([&] {
            otherTook = mutex.try_lock();
            if (otherTook) {
                mutex.unlock();
            }
        }).join();
        EXPECT_TRUE(otherTook) << "released by its holder";
    }
}

}  // namespace
}  // namespace vorlix::platform
