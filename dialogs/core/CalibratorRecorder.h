// The calibrator's record buffer: filled on an engine thread, read on the GUI thread once done.
#pragma once

#include <atomic>
#include <cstddef>

#include "common/text/Types.h"

namespace vorlix::dialogs {

/// The number of samples one collection averages: trunc(seconds × sample rate), at least 1.
std::size_t CalibratorBufferLength(int averageSeconds, double sampleRate);

/// One buffer of recorded reference-microphone samples with its fill state and clip flag.
class CalibratorRecorder {
public:
    /// Sizes the buffer and clears it (GUI thread; ends collecting and waits for a block in flight).
    void Resize(std::size_t samples);
    /// Empties the buffer (GUI thread; ends collecting and waits for a block in flight).
    void Release();
    /// Starts a new collection: fill count 0, not done, collecting (GUI thread).
    void BeginCollect();
    /// Ends collecting; the engine thread leaves the buffer alone afterwards (GUI thread).
    void EndCollect();
    /// True once the buffer is full; the samples are visible to the caller afterwards.
    bool Done() const { return done_.load(std::memory_order_acquire); }
    /// The samples (read only after Done and before the next BeginCollect).
    const common::vaf& Buffer() const { return buffer_; }
    /// The number of samples copied in this collection.
    std::size_t FillCount() const { return fillCount_.load(std::memory_order_relaxed); }
    /// The number of blocks seen while collecting since the last BeginCollect (for a watchdog).
    std::size_t BlocksSeen() const { return blocksSeen_.load(std::memory_order_relaxed); }
    /// Takes and clears the clip flag (GUI timer).
    bool TakeClip() { return clip_.exchange(false, std::memory_order_relaxed); }

    /// One recorded block of the reference microphone (engine thread: copies only, never allocates).
    void ProcessRecordBuffer(const float* samples, std::size_t frames) noexcept;

private:
    void Quiesce();
    void Append(const float* samples, std::size_t frames) noexcept;

    common::vaf buffer_;
    std::atomic<int> active_{0};
    std::atomic<std::size_t> fillCount_{0};
    std::atomic<std::size_t> blocksSeen_{0};
    std::atomic<bool> collecting_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> clip_{false};
};

}  // namespace vorlix::dialogs
