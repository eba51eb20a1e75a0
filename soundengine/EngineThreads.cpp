// The threads that run the set-ups' block loops: between set-ups they park, so that "init" creates none.
#include "soundengine/EngineThreads.h"

#include <utility>

namespace vorlix::soundengine {

EngineThreads::Job::Job(Job&& other) noexcept
    : threads_(std::exchange(other.threads_, nullptr)), worker_(std::exchange(other.worker_, nullptr))
{
}

EngineThreads::Job& EngineThreads::Job::operator=(Job&& other) noexcept
{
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
        threads_->finish(*std::exchange(worker_, nullptr));
    }
}

EngineThreads::~EngineThreads()
{
    {
        std::lock_guard lock(mutex_);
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
    std::unique_lock lock(mutex_);
    for (Worker& worker : workers_) {
        if (!worker.leased) {
            worker.leased = true;
            worker.running = true;
            worker.job = std::move(job);
            worker.wake.notify_one();
            return Job(this, &worker);
        }
    }
    Worker& worker = workers_.emplace_back();
    worker.leased = true;
    worker.running = true;
    worker.job = std::move(job);
    worker.thread = std::thread([this, &worker] { workerMain(worker); });
    return Job(this, &worker);
}

void EngineThreads::workerMain(Worker& worker)
{
    std::unique_lock lock(mutex_);
    while (true) {
        worker.wake.wait(lock, [&] { return quit_ || worker.job; });
        if (!worker.job) {
            return;
        }
        std::function<void()> job = std::exchange(worker.job, nullptr);
        lock.unlock();
        job();
        job = nullptr;  // whatever the job holds goes before it counts as returned
        lock.lock();
        worker.running = false;
        returned_.notify_all();
    }
}

void EngineThreads::finish(Worker& worker)
{
    std::unique_lock lock(mutex_);
    returned_.wait(lock, [&] { return !worker.running; });
    worker.leased = false;
}

}  // namespace vorlix::soundengine
