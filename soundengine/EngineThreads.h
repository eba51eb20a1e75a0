// The threads that run the set-ups' block loops: between set-ups they park, so that "init" creates none.
#pragma once

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace vorlix::soundengine {

/// Threads leased to one owner each, who hands its thread one job at a time; between jobs and owners they park.
/// The destructor ends and joins them all.
class EngineThreads {
    struct Worker;

public:
    /// One job on one of the threads; ending it waits until the job has returned and parks the thread.
    class Job {
    public:
        /// No job.
        Job() = default;
        /// Takes over the other's job.
        Job(Job&& other) noexcept;
        /// Joins the own job, then takes over the other's.
        Job& operator=(Job&& other) noexcept;
        /// Joins the job.
        ~Job();
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        /// Hands the leased thread another job once the previous one has returned.
        void post(std::function<void()> job);
        /// Waits until the job handed over last has returned; the lease goes on.
        void wait();
        /// Waits for the job's return and ends the lease (the thread parks for another owner); nothing once joined.
        void join();

    private:
        friend class EngineThreads;
        Job(EngineThreads* threads, Worker* worker) : threads_(threads), worker_(worker) {}
        EngineThreads* threads_ = nullptr;
        Worker* worker_ = nullptr;
    };

    /// No threads yet.
    EngineThreads() = default;
    /// Ends every parked thread and joins it; every job must have been joined.
    ~EngineThreads();
    EngineThreads(const EngineThreads&) = delete;
    EngineThreads& operator=(const EngineThreads&) = delete;

    /// Runs `job` on a parked thread, or on a new one when none is parked.
    Job run(std::function<void()> job);
    /// Leases a parked thread, or a new one when none is parked, without a job yet.
    Job lease();

private:
    struct Worker {
        std::condition_variable wake;
        std::function<void()> job;  // handed over, not yet taken
        bool leased = false;        // from lease() until the job is joined
        bool running = false;       // from post() until the job has returned
        std::thread thread;
    };

    void workerMain(Worker& worker);
    void post(Worker& worker, std::function<void()> job);
    void awaitReturn(Worker& worker, std::unique_lock<std::mutex>& lock);
    void finish(Worker& worker);

    std::mutex mutex_;
    std::condition_variable returned_;
    std::list<Worker> workers_;  // stable addresses
    bool quit_ = false;
};

}  // namespace vorlix::soundengine
