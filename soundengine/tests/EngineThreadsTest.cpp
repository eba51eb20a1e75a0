// The engine threads: a leased thread runs its owner's jobs one after another and parks between owners.
#include "soundengine/EngineThreads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vorlix::soundengine {
namespace {

TEST(EngineThreads, ALeaseRunsEveryJobOnOneThreadAndWaitSeesItsWork)
{
    EngineThreads threads;
    std::vector<std::thread::id> ran;  // written by the jobs, read here only after wait()
    EngineThreads::Job job = threads.lease();
    job.wait();  // nothing handed over yet: returns at once
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    job.post([&] {
        released.wait();
        ran.push_back(std::this_thread::get_id());
    });
    // The next job goes in only once the first has returned, however long it takes.
    std::thread poster([&] { job.post([&] { ran.push_back(std::this_thread::get_id()); }); });
    release.set_value();
    poster.join();
    job.wait();
    ASSERT_EQ(ran.size(), 2u);
    EXPECT_EQ(ran[0], ran[1]);
    EXPECT_NE(ran[0], std::this_thread::get_id());

    // Ending the lease of a thread without a job in flight returns at once; the thread parks and serves
    // the next owner.
    job.join();
    std::thread::id next;
    threads.run([&] { next = std::this_thread::get_id(); }).join();
    EXPECT_EQ(next, ran[0]);
}

// Whoever waits for a job frees what its captures refer to as soon as wait() or join() returns, so the
// captures must be destroyed by then. The capture's destructor holds the thread until the waiting call has
// returned (a pool that counts the thread as returned too early lets it) or, in a pool that keeps the
// order, for a while; either way the waiting call must find the capture destroyed.
TEST(EngineThreads, WaitAndJoinReturnOnlyAfterTheJobsCapturesAreDestroyed)
{
    struct Case {
        const char* name;
        std::function<void(EngineThreads::Job&)> await;
    };
    const Case cases[] = {{"wait", [](EngineThreads::Job& job) { job.wait(); }},
                          {"join", [](EngineThreads::Job& job) { job.join(); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool destroyed = false;
        struct Capture {
            std::mutex& mutex;
            std::condition_variable& changed;
            bool& returned;
            bool& destroyed;
            ~Capture()
            {
                std::unique_lock lock(mutex);
                changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return returned; });
                destroyed = true;
            }
        };
        auto capture = std::make_shared<Capture>(mutex, changed, returned, destroyed);
        EngineThreads threads;
        EngineThreads::Job job = threads.lease();
        job.post([capture = std::move(capture)] {});
        c.await(job);
        bool destroyedOnReturn = false;
        {
            std::lock_guard lock(mutex);
            returned = true;
            destroyedOnReturn = destroyed;
        }
        changed.notify_all();
        EXPECT_TRUE(destroyedOnReturn);
        job.join();
    }
}

}  // namespace
}  // namespace vorlix::soundengine
