// The storage of detected spike waveforms: chunks filled pass after pass, never moved.
#pragma once

#include <cstddef>
#include <future>
#include <vector>

#include "platform/core/PageBlock.h"

namespace vorlix::common {

/// Hands out runs of samples from chunks of one huge page that it keeps until it is destroyed (a run that
/// needs more gets a chunk of its own), so that detection allocates once in many passes, takes one page
/// fault per chunk, and never copies what it stored. Once an eighth of the last chunk is taken (a store
/// that grows, not one of a few spikes), the next one is made ready on another thread: the system's cost
/// of fresh memory (zeroing every page at its first write) stays off the path of the detections. A chunk
/// not ready when it is needed is not waited for: the detection makes one itself.
class WaveformArena {
public:
    /// Samples of a regular chunk: one huge page.
    static constexpr std::size_t kChunk = platform::PageBlock::kHugePage / sizeof(double);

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
    // A new chunk of the capacity: the one made ready ahead when it fits and is ready, otherwise one made now.
    Chunk NewChunk(std::size_t capacity);

    std::vector<Chunk> chunks_;
    std::size_t current_ = 0;  // the chunk being filled (== chunks_.size() before the first)
    std::size_t filled_ = 0;   // samples of it handed out
    std::size_t before_ = 0;   // capacity of the chunks before it
    std::future<Chunk> ahead_;  // a regular chunk being made ready on another thread
};

}  // namespace vorlix::common
