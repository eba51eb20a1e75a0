// The engine threads: a leased thread runs its owner's jobs one after another and parks between owners.
#include "soundengine/EngineThreads.h"

#include <gtest/gtest.h>

#include <future>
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

}  // namespace
}  // namespace vorlix::soundengine
