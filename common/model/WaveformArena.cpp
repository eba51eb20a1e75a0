// The storage of detected spike waveforms: chunks filled pass after pass, never moved.
#include "common/model/WaveformArena.h"

#include <algorithm>
#include <chrono>

namespace vorlix::common {

WaveformArena::Chunk WaveformArena::NewChunk(std::size_t capacity) {
    // The chunk made ready ahead is taken when it is ready; a detection never waits for it (on a busy
    // machine that thread may not have run yet), it makes one itself then.
    const bool ready = ahead_.valid() && ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    Chunk chunk = capacity == kLargestChunk && ready ? ahead_.get()
                                                      : Chunk{platform::PageBlock(capacity * sizeof(double)), capacity};
    if (capacity == kLargestChunk && !ahead_.valid()) {
        ahead_ = std::async(std::launch::async, [] {
            Chunk next{platform::PageBlock(kLargestChunk * sizeof(double)), kLargestChunk};
            next.block.Prefault();
            return next;
        });
    }
    return chunk;
}

double* WaveformArena::Allocate(std::size_t n) {
    if (n == 0) return nullptr;
    if (current_ < chunks_.size() && chunks_[current_].capacity - filled_ >= n) {
        double* first = static_cast<double*>(chunks_[current_].block.data()) + filled_;
        filled_ += n;
        return first;
    }
    // The next chunk: a free one after a Rewind when it is large enough, otherwise a new one in its place.
    if (current_ < chunks_.size()) {
        before_ += chunks_[current_].capacity;
        ++current_;
    }
    if (current_ == chunks_.size() || chunks_[current_].capacity < n) {
        const std::size_t grown = chunks_.empty() ? kFirstChunk : std::min(2 * chunks_.back().capacity, kLargestChunk);
        chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(current_), NewChunk(std::max(grown, n)));
    }
    filled_ = n;
    return static_cast<double*>(chunks_[current_].block.data());
}

void WaveformArena::Rewind() {
    current_ = 0;
    filled_ = 0;
    before_ = 0;
}

std::size_t WaveformArena::HandedOut() const { return before_ + filled_; }

}  // namespace vorlix::common
