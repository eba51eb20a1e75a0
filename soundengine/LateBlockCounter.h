// The under-runs of a paced clock: a block that starts too late counts once, not the blocks that catch up behind it.
#pragma once

#include <chrono>

namespace vorlix::soundengine {

/// Decides which late blocks are under-runs. A device that waits too long for a block plays silence once and
/// goes on; the blocks behind it run late only because they follow it. So a block that starts more than the
/// limit after it was due counts when the block before it started within the limit; later blocks count again
/// only after one has started within the limit.
class LateBlockCounter {
public:
    using Duration = std::chrono::duration<double>;

    /// Counts blocks that start more than `limit` after they were due.
    explicit LateBlockCounter(Duration limit) : limit_(limit) {}

    /// Forgets the last block's lateness (at each start).
    void reset() { late_ = false; }

    /// Takes the lateness of the block starting now; true when the block is a new under-run.
    bool blockStarts(Duration lateness)
    {
        const bool wasLate = late_;
        late_ = lateness > limit_;
        return late_ && !wasLate;
    }

private:
    Duration limit_;
    bool late_ = false;
};

}  // namespace vorlix::soundengine
