// Clip flags per electrode handed from the engine's recorded-input callback to the epoch window's timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlix::windows {

/// Flags raised on an engine thread are OR-ed into a pending mask until the GUI timer takes them, so a
/// clip is never dropped while an earlier display is pending. Lock-free; no allocation after Resize.
class ClipFlagMailbox {
public:
    /// Room for n electrodes, nothing pending (GUI thread, while no engine thread posts).
    void Resize(int electrodes);
    /// Number of electrodes.
    int Size() const { return size_; }

    /// Engine thread: marks the electrode as clipping in the pending mask; ignored outside the range.
    void Raise(int electrode);
    /// Engine thread, after the flags of one block: a display is pending (also when nothing clipped).
    void Publish();

    /// GUI timer: when a display is pending, fills one flag per electrode with the OR of everything
    /// raised since the last take, clears the mask and gives true; false when nothing is pending.
    bool Take(std::vector<bool>& flags);

private:
    int size_ = 0;
    std::unique_ptr<std::atomic<uint64_t>[]> words_;
    std::size_t wordCount_ = 0;
    std::atomic<bool> pending_{false};
};

}  // namespace vorlix::windows
