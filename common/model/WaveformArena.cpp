// The storage of detected spike waveforms: chunks filled pass after pass, never moved.
#include "common/model/WaveformArena.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

namespace vorlix::common {

WaveformArena::Chunk WaveformArena::NewChunk(std::size_t n) {
    if (n <= kChunk && reserve_ != nullptr) {
        std::lock_guard<std::mutex> guard(reserve_->lock);
        if (!reserve_->chunks.empty()) {
            Chunk chunk = std::move(reserve_->chunks.back());
            reserve_->chunks.pop_back();
            return chunk;
        }
    }
    return Chunk{platform::PageBlock(n * sizeof(double)), n};
}

void WaveformArena::PrepareAhead() {
    if (reserve_ == nullptr) reserve_ = std::make_shared<Reserve>();
    {
        std::lock_guard<std::mutex> guard(reserve_->lock);
        reserve_->wanted = std::min(kReady, 1 + HandedOut() / kChunk);
        if (reserve_->chunks.size() >= reserve_->wanted) return;
    }
    if (ahead_.valid() && ahead_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    try {
        ahead_ = std::async(std::launch::async, [reserve = reserve_] {
            for (;;) {
                {
                    std::lock_guard<std::mutex> guard(reserve->lock);
                    if (reserve->chunks.size() >= reserve->wanted) return;
                }
                Chunk next{platform::PageBlock(kChunk * sizeof(double)), kChunk};
                next.block.Prefault();
                std::lock_guard<std::mutex> guard(reserve->lock);
                reserve->chunks.push_back(std::move(next));
            }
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
