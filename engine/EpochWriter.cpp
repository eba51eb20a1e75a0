// The storing thread of cut epochs and its spare buffers.
#include "engine/EpochWriter.h"

#include <algorithm>
#include <utility>

namespace vorlix::engine {

void ZeroSamples(std::vector<common::vaf>& buffers) {
    for (auto& buffer : buffers) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    }
}

// Run starts at once and reads the other members; this is sound only because thread_ is declared
// after them and is therefore built last.
EpochWriter::EpochWriter(StoreFunction store) : store_(std::move(store)), thread_([this] { Run(); }) {}

// quit_ is set under the lock so that Run's wait predicate cannot miss it. Since quit_ overrides
// held_, the queue is still drained before join returns.
EpochWriter::~EpochWriter() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Only the buffer count and each pair's length are compared; the sample values are ignored.
bool EpochWriter::SameShape(const std::vector<common::vaf>& a, const std::vector<common::vaf>& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) { return x.size() == y.size(); });
}

std::vector<common::vaf> EpochWriter::ZeroedLike(const std::vector<common::vaf>& shape) {
    std::vector<common::vaf> buffers;
    buffers.reserve(shape.size());
    for (const auto& buffer : shape) {
        buffers.emplace_back(buffer.size(), 0.0f);
    }
    return buffers;
}

// The lock covers only the search for a spare and the queueing. Any allocation happens outside it,
// so the engine thread holds the mutex briefly. The spare is erased from the list so that no other
// cut can take it.
void EpochWriter::Post(std::vector<common::vaf>& electrodes, std::vector<common::vaf>& probeMics, CutEpoch epoch) {
    Spare spare;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        const auto fits = std::find_if(spares_.begin(), spares_.end(), [&](const Spare& s) {
            return SameShape(s.Electrodes, electrodes) && SameShape(s.ProbeMics, probeMics);
        });
        if (fits != spares_.end()) {
            spare = std::move(*fits);
            spares_.erase(fits);
            found = true;
        }
    }
    if (!found) {
        // The storing thread is behind (or nothing was reserved): the cut pays for fresh buffers once.
        spare.Electrodes = ZeroedLike(electrodes);
        spare.ProbeMics = ZeroedLike(probeMics);
    }
    // exchange hands the filled vectors to the epoch and leaves the zeroed ones with the caller,
    // so no samples are copied.
    epoch.Electrodes = std::exchange(electrodes, std::move(spare.Electrodes));
    epoch.ProbeMics = std::exchange(probeMics, std::move(spare.ProbeMics));
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(epoch));
    }
    // wake_ is waited on only by Run, so a single notify is enough.
    wake_.notify_one();
}

// wantedSpares_ is set first so that Run starts keeping buffers at once. Spares of another shape
// are dropped, and for sets=4 with 1 fitting spare ready, 3 are allocated outside the lock; spares
// beyond sets are not trimmed.
void EpochWriter::Reserve(std::size_t sets, const std::vector<common::vaf>& electrodes,
                          const std::vector<common::vaf>& probeMics) {
    std::size_t ready = 0;
    {
        std::lock_guard lock(mutex_);
        wantedSpares_ = sets;
        std::erase_if(spares_, [&](const Spare& s) {
            return !SameShape(s.Electrodes, electrodes) || !SameShape(s.ProbeMics, probeMics);
        });
        ready = spares_.size();
    }
    std::vector<Spare> added;
    for (; ready + added.size() < sets;) {
        added.push_back(Spare{ZeroedLike(electrodes), ZeroedLike(probeMics)});
    }
    // Run may add spares between the two locked sections, so the list can briefly hold more than
    // sets.
    std::lock_guard lock(mutex_);
    for (auto& spare : added) {
        spares_.push_back(std::move(spare));
    }
}

void EpochWriter::Flush() {
    std::unique_lock lock(mutex_);
    // A counter rather than a flag, so that several waiting flushers each keep Run storing while
    // the writer is held.
    ++flushing_;
    wake_.notify_all();
    // storing_ is checked because an epoch leaves the queue before it is stored, so an empty queue
    // alone does not mean it is on disk.
    stored_.wait(lock, [&] { return queue_.empty() && !storing_; });
    --flushing_;
}

void EpochWriter::Hold(bool held) {
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    wake_.notify_all();
}

void EpochWriter::SetBeforeStore(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeStore_ = std::move(hook);
}

std::size_t EpochWriter::Pending() const {
    std::lock_guard lock(mutex_);
    // The epoch being stored counts as well, matching what Flush waits for.
    return queue_.size() + (storing_ ? 1 : 0);
}

void EpochWriter::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return quit_ || (!queue_.empty() && (!held_ || flushing_ > 0)); });
        if (queue_.empty()) {
            return;  // asked to quit and nothing left to store
        }
        CutEpoch epoch = std::move(queue_.front());
        queue_.pop_front();
        storing_ = true;
        // The hook is copied under the lock and called without it, so a slow hook or store never
        // blocks Post, and SetBeforeStore during a store does not affect the call in progress.
        const std::function<void()> beforeStore = beforeStore_;
        lock.unlock();
        if (beforeStore) {
            beforeStore();
        }
        store_(epoch);
        // The buffers serve a later cut while spares are wanted; others are freed here, not on the engine thread.
        Spare spare{std::move(epoch.Electrodes), std::move(epoch.ProbeMics)};
        lock.lock();
        // The decision is taken under the lock, but the zeroing runs outside it; Reserve may add
        // spares in the meantime, so the count can go past wantedSpares_.
        const bool keep = spares_.size() < wantedSpares_;
        lock.unlock();
        if (keep) {
            ZeroSamples(spare.Electrodes);
            ZeroSamples(spare.ProbeMics);
        } else {
            // Assigning an empty Spare frees the buffers here, on the storing thread.
            spare = Spare{};
        }
        lock.lock();
        if (keep) {
            spares_.push_back(std::move(spare));
        }
        // storing_ is cleared only after the spare is back in the list, so a Flush that returns
        // finds those buffers already available to Post.
        storing_ = false;
        stored_.notify_all();
    }
}

}  // namespace vorlix::engine
