// Storage for the samples of "loadmem": blocks that the queues and the log have let go are used again.
#pragma once

#include <cstddef>
#include <new>
#include <memory>
#include <mutex>
#include <vector>

namespace vorlix::soundengine {

/// Hands out shared copies of sample arrays; once the last owner of a copy lets go, its storage waits here
/// for the next copy of about its size, so that loading again neither maps fresh pages nor unmaps old ones.
class SamplePool : public std::enable_shared_from_this<SamplePool> {
public:
    /// Bytes of storage kept waiting at most; storage beyond them is freed.
    static constexpr std::size_t kMaxSpareBytes = std::size_t{16} << 20;

    /// Makes the pool; the copies it hands out keep it alive.
    static std::shared_ptr<SamplePool> create();

    /// A copy of `count` samples from `source`: the last copy again when it holds the same bytes, else new
    /// storage or waiting storage of at least `count` and at most twice as many samples; the storage comes
    /// back here when the copy's last owner lets go (any thread). Called by one thread at a time.
    std::shared_ptr<const std::vector<double>> copy(const double* source, std::size_t count);
    /// Bytes of storage waiting.
    std::size_t spareBytes() const;

private:
    // One copy's storage on loan; it goes back to the pool with the last owner of the copy.
    struct Lease {
        Lease(std::shared_ptr<SamplePool> p, std::unique_ptr<std::vector<double>> s)
            : pool(std::move(p)), storage(std::move(s))
        {
        }
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::shared_ptr<SamplePool> pool;
        std::unique_ptr<std::vector<double>> storage;
    };

    SamplePool() = default;
    void giveBack(std::unique_ptr<std::vector<double>> storage) noexcept;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<std::vector<double>>> spares_;
    std::size_t spareBytes_ = 0;
    std::weak_ptr<const std::vector<double>> last_;  // the command thread's alone
};

}  // namespace vorlix::soundengine
