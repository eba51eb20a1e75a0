// Storage for the samples of "loadmem": blocks that the queues and the log have let go are used again.
#include "soundengine/SamplePool.h"

#include <algorithm>
#include <cstring>

namespace vorlix::soundengine {

std::shared_ptr<SamplePool> SamplePool::create()
{
    return std::shared_ptr<SamplePool>(new SamplePool());
}

std::shared_ptr<const std::vector<double>> SamplePool::copy(const double* source, std::size_t count)
{
    // The same samples again (one sound on several tracks) share the last copy: the bytes are compared, so
    // that -0 and NaNs stay as they were loaded.
    if (auto last = last_.lock();
        last && last->size() == count && (count == 0 || std::memcmp(last->data(), source, count * sizeof(double)) == 0)) {
        return last;
    }
    std::unique_ptr<std::vector<double>> storage;
    {
        std::lock_guard lock(mutex_);
        // The newest fitting spare: its pages are the likeliest to be in the cache still.
        const auto fits = std::find_if(spares_.rbegin(), spares_.rend(), [&](const auto& spare) {
            return spare->capacity() >= count && spare->capacity() / 2 <= count;
        });
        if (fits != spares_.rend()) {
            storage = std::move(*fits);
            spares_.erase(std::next(fits).base());
            spareBytes_ -= storage->capacity() * sizeof(double);
        }
    }
    if (!storage) {
        storage = std::make_unique<std::vector<double>>();
    }
    storage->assign(source, source + count);
    // The lease gives the storage back when the last owner of the copy lets go.
    auto lease = std::make_shared<Lease>(shared_from_this(), std::move(storage));
    const std::vector<double>* samples = lease->storage.get();
    std::shared_ptr<const std::vector<double>> copied(std::move(lease), samples);
    last_ = copied;
    return copied;
}

SamplePool::Lease::~Lease()
{
    pool->giveBack(std::move(storage));
}

void SamplePool::giveBack(std::unique_ptr<std::vector<double>> storage) noexcept
{
    const std::size_t bytes = storage->capacity() * sizeof(double);
    std::lock_guard lock(mutex_);
    if (bytes == 0 || spareBytes_ + bytes > kMaxSpareBytes) {
        return;
    }
    try {
        spares_.push_back(std::move(storage));
        spareBytes_ += bytes;
    } catch (const std::bad_alloc&) {
        // Without room in the list the storage is simply freed.
    }
}

std::size_t SamplePool::spareBytes() const
{
    std::lock_guard lock(mutex_);
    return spareBytes_;
}

}  // namespace vorlix::soundengine
