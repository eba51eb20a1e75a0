// The FFT editor's record path: N-sample blocks, the synchronous sum and the live block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "common/text/Types.h"

namespace vorlix::dialogs {

/// Cuts recorded samples into consecutive N-sample blocks and sums a number of them; the engine
/// thread adds, the GUI thread starts averages and copies the live block. Everything under one lock.
class SpectrumAccumulator {
public:
    /// Sizes the buffers for N samples and clears them; no average runs afterwards (GUI thread).
    void Configure(std::size_t n);
    /// The block length N (0 before Configure).
    std::size_t Length() const { return length_.load(std::memory_order_acquire); }
    /// One recorded block of any length (engine thread: copies and adds under the lock, never allocates).
    void ProcessRecordBuffer(const float* samples, std::size_t frames) noexcept;
    /// Starts summing: the sum cleared, the target and the count set together under the lock. Only
    /// blocks that begin after the engine block in progress plus settle more samples are summed: what
    /// the GUI changed before (volume, filter, signal, start) needs that long to reach the recording.
    void StartAverage(int target, std::size_t settle = 0);
    /// The number of blocks summed since StartAverage (−1 when no average was started).
    int AverageCount() const { return averageCount_.load(std::memory_order_acquire); }
    /// The mean of the summed blocks (sum / target, in single precision).
    common::vaf Average();
    /// Copies the current record block (complete or partial) when new data arrived; false otherwise.
    bool TakeNewData(common::vaf& block);
    /// The number of samples in the current record block.
    std::size_t FillCount();

private:
    std::mutex lock_;
    std::atomic<std::size_t> length_{0};
    common::vaf record_;
    common::vaf sum_;
    std::size_t fillCount_ = 0;
    std::uint64_t received_ = 0;     ///< samples recorded since Configure
    std::uint64_t lastFrames_ = 0;   ///< the length of the last recorded block
    std::uint64_t summedFrom_ = 0;   ///< the first sample a summed block may begin at
    int averageTarget_ = 0;
    std::atomic<int> averageCount_{-1};
    std::atomic<bool> newData_{false};
};

}  // namespace vorlix::dialogs
