// The threads that run the set-ups' block loops: between set-ups they park, so that "init" creates none.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vorlix::soundengine {

/// Threads that each run one job at a time and park between jobs; the destructor ends and joins them all.
class EngineThreads {
    struct Worker;

public:
    /// One job on one of the threads; ending it waits until the job has returned and parks the thread.
    class Job {
    public:
        Job() = default;
        Job(Job&& other) noexcept;
        Job& operator=(Job&& other) noexcept;
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        /// Waits until the job has returned; the thread then parks for another job.
        void join();
        /// True until joined.
        bool joinable() const { return worker_ != nullptr; }

    private:
        friend class EngineThreads;
        Job(EngineThreads* threads, Worker* worker) : threads_(threads), worker_(worker) {}
        EngineThreads* threads_ = nullptr;
        Worker* worker_ = nullptr;
    };

    EngineThreads() = default;
    /// Ends every parked thread and joins it; every job must have been joined.
    ~EngineThreads();
    EngineThreads(const EngineThreads&) = delete;
    EngineThreads& operator=(const EngineThreads&) = delete;

    /// Runs `job` on a parked thread, or on a new one when none is parked.
    Job run(std::function<void()> job);
    /// Threads made so far and not ended.
    std::size_t size() const;

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;  // handed over, not yet taken
        bool leased = false;        // from run() until the job is joined
        bool running = false;       // from run() until the job has returned
        std::thread thread;
    };

    void workerMain(Worker& worker);
    void finish(Worker& worker);

    mutable std::mutex mutex_;
    std::condition_variable returned_;
    std::list<Worker> workers_;  // stable addresses
    bool quit_ = false;
};

}  // namespace vorlix::soundengine
