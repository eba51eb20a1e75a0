// A wait-free single-producer, single-consumer ring of sample blocks that hands blocks to and from a real-time thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlix::soundengine {

/// What a block in the ring belongs to: the run ("start") and the block's index.
struct BlockTag {
    uint64_t run = 0;
    int64_t block = 0;
};

/// `slots` blocks of `channels` × `frames` floats. One thread writes and commits, one other thread reads and
/// pops; neither ever waits, locks or allocates.
class BlockRing {
public:
    /// Allocates every slot up front.
    BlockRing(std::size_t slots, std::size_t channels, std::size_t frames)
        : slots_(std::max<std::size_t>(slots, 1)),
          channels_(channels),
          frames_(frames),
          samples_(slots_ * channels * frames, 0.0f),
          tags_(slots_)
    {
    }

    /// Producer: true when no slot is free.
    bool full() const { return written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire) >= slots_; }
    /// Producer: the channel's samples in the slot to fill next (only when not full).
    float* writeChannel(std::size_t channel)
    {
        return slot(written_.load(std::memory_order_relaxed)) + channel * frames_;
    }
    /// Producer: publishes the filled slot.
    void commit(const BlockTag& tag)
    {
        const uint64_t n = written_.load(std::memory_order_relaxed);
        tags_[n % slots_] = tag;
        written_.store(n + 1, std::memory_order_release);
    }

    /// Consumer: blocks ready to read.
    std::size_t size() const
    {
        return static_cast<std::size_t>(written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed));
    }
    /// Consumer: true when nothing is ready.
    bool empty() const { return size() == 0; }
    /// Consumer: the tag of the oldest block (only when not empty).
    const BlockTag& frontTag() const { return tags_[read_.load(std::memory_order_relaxed) % slots_]; }
    /// Consumer: the channel's samples of the oldest block (only when not empty).
    const float* readChannel(std::size_t channel) const
    {
        return slot(read_.load(std::memory_order_relaxed)) + channel * frames_;
    }
    /// Consumer: frees the oldest block.
    void pop() { read_.store(read_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    /// Channels per block.
    std::size_t channels() const { return channels_; }
    /// Samples per channel.
    std::size_t frames() const { return frames_; }

private:
    float* slot(uint64_t n) { return samples_.data() + (n % slots_) * channels_ * frames_; }
    const float* slot(uint64_t n) const { return samples_.data() + (n % slots_) * channels_ * frames_; }

    std::size_t slots_;
    std::size_t channels_;
    std::size_t frames_;
    std::vector<float> samples_;
    std::vector<BlockTag> tags_;
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

}  // namespace vorlix::soundengine
