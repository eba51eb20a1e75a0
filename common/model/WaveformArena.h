// The storage of detected spike waveforms: chunks filled pass after pass, never moved.
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/core/PageBlock.h"

namespace vorlix::common {

/// Hands out runs of samples from chunks of one huge page that it keeps until it is destroyed (a run that
/// needs more gets a chunk of its own), so that detection allocates once in many passes, takes one page
/// fault per chunk, and never copies what it stored. Once an eighth of a chunk is taken (a store that grows,
/// not one of a few spikes), chunks are made ready on another thread, one after the other, until as many
/// wait as the store holds, at most kReady: the system's cost of fresh memory (zeroing every page at its
/// first write, at times held up for milliseconds, and that thread's wait for a processor on a busy system)
/// stays off the path of the detections. A run that finds none ready is not made to wait: it gets a block
/// of just its own size, so that it pays for its own samples and not for a whole huge page.
class WaveformArena {
public:
    /// Samples of a regular chunk: one huge page.
    static constexpr std::size_t kChunk = platform::PageBlock::kHugePage / sizeof(double);
    /// Most regular chunks kept ready ahead while the store grows.
    static constexpr std::size_t kReady = 4;

    /// An arena without chunks.
    WaveformArena() = default;
    WaveformArena(const WaveformArena&) = delete;
    WaveformArena& operator=(const WaveformArena&) = delete;
    /// Takes over the other's chunks; the other is left empty.
    WaveformArena(WaveformArena&&) = default;
    /// Takes over the other's chunks after the chunk in preparation is ready; the other is left empty.
    WaveformArena& operator=(WaveformArena&&) = default;

    /// Room for n samples that stays where it is until Rewind or destruction; null for n = 0.
    double* Allocate(std::size_t n);
    /// Makes all chunks free for reuse; what was handed out before must not be used any more.
    void Rewind();
    /// Samples handed out since the last Rewind, with the unused ends of the chunks passed over.
    std::size_t HandedOut() const;

private:
    struct Chunk {
        platform::PageBlock block;
        std::size_t capacity = 0;  // samples
    };
    // The regular chunks made ready ahead, shared with the thread that makes them.
    struct Reserve {
        std::mutex lock;
        std::vector<Chunk> chunks;
        std::size_t wanted = 0;  // chunks to keep ready
    };
    // A new chunk for a run of n samples: a regular one made ready ahead when n fits it, otherwise one of n.
    Chunk NewChunk(std::size_t n);
    // Sets how many chunks to keep ready and, when fewer wait and no thread makes them, starts one.
    void PrepareAhead();

    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;  // the chunk being filled (== chunks_.size() before the first)
    std::size_t filled_ = 0;   // samples of it handed out
    std::size_t before_ = 0;   // capacity of the chunks before it
    std::shared_ptr<Reserve> reserve_;  // made once the store grows
    std::future<void> ahead_;           // the thread that makes chunks ready, while it runs
};

}  // namespace vorlix::common
