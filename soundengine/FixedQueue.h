// A first-in, first-out queue of fixed capacity that never allocates after it is made.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorlix::soundengine {

/// A ring of `capacity` items for one thread: the engine thread's bookkeeping of blocks in flight, which must
/// not reach the heap once a run has begun.
template <typename T>
class FixedQueue {
public:
    /// Makes every slot up front (at least one).
    explicit FixedQueue(std::size_t capacity) : slots_(std::max<std::size_t>(capacity, 1)) {}

    /// Items queued.
    std::size_t size() const { return count_; }
    /// True without items.
    bool empty() const { return count_ == 0; }
    /// True when every slot holds an item.
    bool full() const { return count_ == slots_.size(); }
    /// Appends an item; false (and nothing queued) when full.
    bool push_back(const T& item)
    {
        if (full()) {
            return false;
        }
        slots_[(head_ + count_) % slots_.size()] = item;
        ++count_;
        return true;
    }
    /// The oldest item; the queue must not be empty.
    const T& front() const { return slots_[head_]; }
    /// Drops the oldest item, if any.
    void pop_front()
    {
        if (count_ > 0) {
            head_ = (head_ + 1) % slots_.size();
            --count_;
        }
    }
    /// Drops every item.
    void clear()
    {
        head_ = 0;
        count_ = 0;
    }

private:
    std::vector<T> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace vorlix::soundengine
