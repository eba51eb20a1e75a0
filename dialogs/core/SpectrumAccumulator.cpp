// The FFT editor's record path: N-sample blocks, the synchronous sum and the live block.
#include "dialogs/core/SpectrumAccumulator.h"

#include <algorithm>

namespace vorlix::dialogs {

// Resets every counter under the lock; a count of −1 marks that no average is running, and the
// length is published last.
void SpectrumAccumulator::Configure(std::size_t n) {
    std::lock_guard guard(lock_);
    record_.assign(n, 0.0f);
    sum_.assign(n, 0.0f);
    fillCount_ = 0;
    received_ = 0;
    lastFrames_ = 0;
    summedFrom_ = 0;
    averageTarget_ = 0;
    averageCount_.store(-1, std::memory_order_release);
    newData_.store(false, std::memory_order_release);
    length_.store(n, std::memory_order_release);
}

void SpectrumAccumulator::ProcessRecordBuffer(const float* samples, std::size_t frames) noexcept {
    // A null or empty buffer leaves everything untouched and does not raise the new-data flag.
    if (samples == nullptr || frames == 0) {
        return;
    }
    {
        std::lock_guard guard(lock_);
        const std::size_t n = record_.size();
        // Before Configure has been called, recorded samples are dropped.
        if (n == 0) {
            return;
        }
        std::size_t position = 0;
        while (position < frames) {
            // Takes at most the block's free space, so one call can complete several blocks. For
            // example, with N = 4, a fill of 3 and 6 frames, the call takes 1, then 4, then 1.
            const std::size_t take = std::min(frames - position, n - fillCount_);
            std::copy_n(samples + position, take, record_.begin() + static_cast<std::ptrdiff_t>(fillCount_));
            position += take;
            fillCount_ += take;
            if (fillCount_ == n) {
                // This is the absolute index of the completed block's first sample. For example,
                // with 100 samples received before this call, position 5 and N = 4, the block
                // starts at 101.
                const std::uint64_t blockStart = received_ + position - n;
                const int count = averageCount_.load(std::memory_order_relaxed);
                // A block is summed only while an average runs, fewer than the target have been
                // summed, and the block starts no earlier than summedFrom_.
                if (count >= 0 && count < averageTarget_ && blockStart >= summedFrom_) {
                    for (std::size_t i = 0; i < n; ++i) {
                        sum_[i] += record_[i];
                    }
                    averageCount_.store(count + 1, std::memory_order_release);
                }
                // record_ is not cleared, so until new samples overwrite it a partial block still
                // holds the previous block's tail.
                fillCount_ = 0;
            }
        }
        received_ += frames;
        lastFrames_ = frames;
    }
    // The flag is set after the lock is released, so the GUI thread's TakeNewData never waits on
    // it while the engine still holds the lock.
    newData_.store(true, std::memory_order_release);
}

void SpectrumAccumulator::StartAverage(int target, std::size_t settle) {
    std::lock_guard guard(lock_);
    // The block the engine is working on was set up before this call; it arrives after it.
    summedFrom_ = received_ + lastFrames_ + settle;
    std::fill(sum_.begin(), sum_.end(), 0.0f);
    averageTarget_ = target;
    averageCount_.store(0, std::memory_order_release);
}

common::vaf SpectrumAccumulator::Average() {
    std::lock_guard guard(lock_);
    // The sum is divided by the target, not by the blocks summed so far, so the result is the mean
    // only once AverageCount has reached the target.
    common::vaf mean(sum_);
    if (averageTarget_ > 0) {
        const float divisor = static_cast<float>(averageTarget_);
        for (float& value : mean) {
            value /= divisor;
        }
    }
    return mean;
}

bool SpectrumAccumulator::TakeNewData(common::vaf& block) {
    // The exchange clears the flag, so each arrival is reported once even if several engine blocks
    // came in between.
    if (!newData_.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    std::lock_guard guard(lock_);
    block = record_;
    return true;
}

std::size_t SpectrumAccumulator::FillCount() {
    std::lock_guard guard(lock_);
    return fillCount_;
}

}  // namespace vorlix::dialogs
