// The threads that run the set-ups' block loops: between set-ups they park, so that "init" creates none.
#include "soundengine/EngineThreads.h"

#include <utility>

namespace vorlix::soundengine {

// Keeps a list of worker threads, each looping in workerMain on its own condition variable. lease
// marks a free worker taken, or starts a new one, and the returned Job is the handle for posting
// to it, waiting for it and giving it back. One mutex guards every worker's job, leased and
// running flags. returned_ is broadcast whenever a job finishes, and post, wait and finish each
// wait on it until their own worker's running flag clears. Threads are made only on demand and end
// only in the destructor.
EngineThreads::Job::Job(Job&& other) noexcept
    : threads_(std::exchange(other.threads_, nullptr)), worker_(std::exchange(other.worker_, nullptr))
{
}

EngineThreads::Job& EngineThreads::Job::operator=(Job&& other) noexcept
{
    // The own lease ends, waiting for its job, before the other's is taken, so the worker held
    // until now is not left leased with no handle.
    if (this != &other) {
        join();
        threads_ = std::exchange(other.threads_, nullptr);
        worker_ = std::exchange(other.worker_, nullptr);
    }
    return *this;
}

EngineThreads::Job::~Job()
{
    join();
}

void EngineThreads::Job::join()
{
    if (worker_ != nullptr) {
        // worker_ is cleared first, so a second join, or the destructor after join, does nothing.
        threads_->finish(*std::exchange(worker_, nullptr));
    }
}

EngineThreads::~EngineThreads()
{
    {
        std::lock_guard lock(mutex_);
        // quit_ is set under the mutex, so a worker between its predicate test and its sleep
        // cannot miss it.
        quit_ = true;
        for (Worker& worker : workers_) {
            worker.wake.notify_one();
        }
    }
    for (Worker& worker : workers_) {
        worker.thread.join();
    }
}

EngineThreads::Job EngineThreads::run(std::function<void()> job)
{
    Job leased = lease();
    leased.post(std::move(job));
    return leased;
}

EngineThreads::Job EngineThreads::lease()
{
    std::lock_guard lock(mutex_);
    for (Worker& worker : workers_) {
        if (!worker.leased) {
            worker.leased = true;
            return Job(this, &worker);
        }
    }
    Worker& worker = workers_.emplace_back();
    worker.leased = true;
    worker.thread = std::thread([this, &worker] { workerMain(worker); });
    return Job(this, &worker);
}

void EngineThreads::Job::post(std::function<void()> job)
{
    threads_->post(*worker_, std::move(job));
}

void EngineThreads::Job::wait()
{
    if (worker_ != nullptr) {
        std::unique_lock lock(threads_->mutex_);
        threads_->awaitReturn(*worker_, lock);
    }
}

// The wake-ups go out after the lock is released: a woken thread finds it free and need not sleep again.
void EngineThreads::post(Worker& worker, std::function<void()> job)
{
    {
        std::unique_lock lock(mutex_);
        // A new job waits until the previous one has returned, so a worker never holds more than
        // one job.
        awaitReturn(worker, lock);
        worker.running = true;
        worker.job = std::move(job);
    }
    worker.wake.notify_one();
}

void EngineThreads::workerMain(Worker& worker)
{
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            worker.wake.wait(lock, [&] { return quit_ || worker.job; });
            // A pending job still runs after quit_ is set; the thread leaves only when no job is
            // pending.
            if (!worker.job) {
                return;
            }
            job = std::exchange(worker.job, nullptr);
        }
        job();
        job = nullptr;  // whatever the job holds goes before it counts as returned
        {
            std::lock_guard lock(mutex_);
            worker.running = false;
        }
        returned_.notify_all();
    }
}

void EngineThreads::awaitReturn(Worker& worker, std::unique_lock<std::mutex>& lock)
{
    returned_.wait(lock, [&] { return !worker.running; });
}

void EngineThreads::finish(Worker& worker)
{
    std::unique_lock lock(mutex_);
    awaitReturn(worker, lock);
    worker.leased = false;
}

}  // namespace vorlix::soundengine
