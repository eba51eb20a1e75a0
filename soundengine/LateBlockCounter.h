// The under-runs of a paced clock: a block that starts too late counts once, not the blocks that catch up behind it.
#pragma once

#include <chrono>

namespace vorlix::soundengine {

/// Decides which late blocks are under-runs. A device that waits too long for a block plays silence once and
/// goes on; the blocks behind it run late only because they follow it. So a block that starts more than the
/// limit after it was due counts, unless the engine has been behind since an earlier one that counted; it
/// is behind until it is ready for a block before that block is due.
class LateBlockCounter {
public:
    using Duration = std::chrono::duration<double>;

    /// Counts blocks that start more than `limit` after they were due.
    explicit LateBlockCounter(Duration limit) : limit_(limit) {}

    /// Forgets an earlier under-run (at each start).
    void reset() { behind_ = false; }

    /// Takes how long after its due time the engine was ready for the block (negative: before it) and how
    /// long after it the block starts; true when the block is a new under-run.
    bool blockStarts(Duration ready, Duration started)
    {
        if (ready <= Duration::zero()) {
            behind_ = false;
        }
        if (started <= limit_ || behind_) {
            return false;
        }
        behind_ = true;
        return true;
    }

private:
    Duration limit_;
    bool behind_ = false;
};

}  // namespace vorlix::soundengine
