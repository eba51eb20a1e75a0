// The storage of detected spike waveforms: chunks filled pass after pass, never moved.
#include "common/model/WaveformArena.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace vorlix::common {

WaveformArena::Chunk WaveformArena::NewChunk(std::size_t n) {
    CollectAhead();
    if (n <= kChunk && !ready_.empty()) {
        Chunk chunk = std::move(ready_.back());
        ready_.pop_back();
        return chunk;
    }
    return Chunk{platform::PageBlock(n * sizeof(double)), n};
}

void WaveformArena::CollectAhead() {
    if (ahead_.valid() && ahead_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        ready_.push_back(ahead_.get());
    }
}

void WaveformArena::PrepareAhead() {
    CollectAhead();
    if (ahead_.valid() || ready_.size() >= kReady) return;
    try {
        ahead_ = std::async(std::launch::async, [] {
            Chunk next{platform::PageBlock(kChunk * sizeof(double)), kChunk};
            next.block.Prefault();
            return next;
        });
    } catch (const std::system_error&) {
        // No thread to be had on a busy system: the detections make their blocks themselves.
    }
}

double* WaveformArena::Allocate(std::size_t n) {
    if (n == 0) return nullptr;
    if (current_ == chunks_.size() || chunks_[current_].capacity - filled_ < n) {
        // The next chunk: a free one after a Rewind when it is large enough, otherwise a new one in its place.
        if (current_ < chunks_.size()) {
            before_ += chunks_[current_].capacity;
            ++current_;
        }
        if (current_ == chunks_.size() || chunks_[current_].capacity < n) {
            chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(current_), NewChunk(n));
        }
        filled_ = 0;
    }
    double* first = static_cast<double*>(chunks_[current_].block.data()) + filled_;
    filled_ += n;
    // An eighth of a chunk taken and no free chunk left (a store that grows, not one of a few spikes): the next
    // ones are made ready meanwhile.
    if (current_ + 1 == chunks_.size() && 8 * HandedOut() > kChunk) PrepareAhead();
    return first;
}

void WaveformArena::Rewind() {
    current_ = 0;
    filled_ = 0;
    before_ = 0;
}

std::size_t WaveformArena::HandedOut() const { return before_ + filled_; }

}  // namespace vorlix::common
