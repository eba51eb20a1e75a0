// The calibrator's record buffer: filled on an engine thread, read on the GUI thread once done.
#include "dialogs/core/CalibratorRecorder.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vorlix::dialogs {

namespace {

// Samples beyond ±0.999999 mark a clip; a block that only touches that bound does not.
constexpr float kFullScale = 0.999999f;

}  // namespace

// Example: 3 s at 48000 Hz gives 144000; a product below one whole sample, including zero or a
// negative one, gives 1, so the buffer is never sized to nothing.
std::size_t CalibratorBufferLength(int averageSeconds, double sampleRate) {
    const double samples = std::trunc(static_cast<double>(averageSeconds) * sampleRate);
    return samples >= 1.0 ? static_cast<std::size_t>(samples) : 1;
}

// Paired with ProcessRecordBuffer, which raises active_ before it reads collecting_: once
// collecting_ is false here, any block that still passed that check is counted and waited for, so
// the buffer can be changed afterwards.
void CalibratorRecorder::Quiesce() {
    collecting_.store(false);
    while (active_.load() != 0) {
        std::this_thread::yield();
    }
}

void CalibratorRecorder::Resize(std::size_t samples) {
    Quiesce();
    buffer_.assign(samples, 0.0f);
    fillCount_.store(0, std::memory_order_relaxed);
    done_.store(false, std::memory_order_release);
}

// Swapping with a fresh empty buffer gives up the storage itself, which clearing the contents
// would keep.
void CalibratorRecorder::Release() {
    Quiesce();
    common::vaf().swap(buffer_);
}

// Collecting is off while the counters are reset and is turned on again only after them.
void CalibratorRecorder::BeginCollect() {
    collecting_.store(false, std::memory_order_release);
    fillCount_.store(0, std::memory_order_relaxed);
    blocksSeen_.store(0, std::memory_order_relaxed);
    done_.store(false, std::memory_order_release);
    collecting_.store(true, std::memory_order_release);
}

void CalibratorRecorder::EndCollect() {
    collecting_.store(false, std::memory_order_release);
}

void CalibratorRecorder::ProcessRecordBuffer(const float* samples, std::size_t frames) noexcept {
    if (samples == nullptr || frames == 0) {
        return;
    }
    // The clip check runs on every block, collecting or not, and before the block is counted as
    // active.
    const auto [lowest, highest] = std::minmax_element(samples, samples + frames);
    if (*highest > kFullScale || *lowest < -kFullScale) {
        clip_.store(true, std::memory_order_relaxed);
    }
    // Counted as active before looking at the collecting flag, so that resizing waits for us.
    active_.fetch_add(1);
    if (collecting_.load() && !done_.load(std::memory_order_acquire) && !buffer_.empty()) {
        Append(samples, frames);
    }
    active_.fetch_sub(1);
}

// Example: 1000 samples with 900 filled and a block of 256 copies 100 and marks done; a block that
// fills the buffer exactly leaves done unset until the next block, which copies nothing.
void CalibratorRecorder::Append(const float* samples, std::size_t frames) noexcept {
    blocksSeen_.fetch_add(1, std::memory_order_relaxed);
    const std::size_t fill = fillCount_.load(std::memory_order_relaxed);
    const std::size_t space = buffer_.size() - fill;
    const bool fits = frames <= space;
    const std::size_t n = fits ? frames : space;
    std::copy(samples, samples + n, buffer_.begin() + static_cast<std::ptrdiff_t>(fill));
    fillCount_.store(fill + n, std::memory_order_relaxed);
    if (!fits) {
        done_.store(true, std::memory_order_release);
    }
}

}  // namespace vorlix::dialogs
