// The FIFO of one output track: queued entries on the sample clock, loops and notifications.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

namespace vorlix::soundengine {

/// One output track's queue of entries placed on the engine's sample clock.
class TrackQueue {
public:
    static constexpr int64_t kEndless = std::numeric_limits<int64_t>::max();
    /// Entries must end before this sample, so that clock arithmetic never overflows.
    static constexpr int64_t kLastSample = int64_t{1} << 62;

    /// Appends an entry `offset` samples after the write cursor (never before `nextUnpulled`); passes 0 loops
    /// for ever. It plays float(x·gain) for every x of `samples`, which it shares. `passes`·size and `offset`
    /// must each be at most 2^60; false when the entry would end at or beyond kLastSample.
    bool load(std::shared_ptr<const std::vector<double>> samples, double gain, int64_t offset, int64_t passes,
              int64_t nextUnpulled);
    /// Adds the due samples of [blockStart, blockStart + frames) to `out`.
    void render(int64_t blockStart, int32_t frames, float* out) const;
    /// Entry passes whose last sample lies before blockEnd; drops completed entries and returns the count.
    int completeUpTo(int64_t blockEnd);
    /// Drops every entry; the write cursor moves to `nextUnpulled`.
    void clear(int64_t nextUnpulled);
    /// Entries not completely played (the playing one and loops count 1).
    int64_t load() const { return static_cast<int64_t>(entries_.size()); }
    /// True when nothing is queued.
    bool empty() const { return entries_.empty(); }
    /// True when an endless loop is queued.
    bool hasLoop() const;

private:
    struct Entry {
        int64_t lead = 0;   // first sample of the entry including its offset
        int64_t start = 0;  // first sample of pass 0
        int64_t length = 0;
        int64_t passes = 1;     // 0: endless
        int64_t notified = 0;   // passes already reported complete
        std::shared_ptr<const std::vector<double>> samples;
        double gain = 1;
        int64_t end() const;
    };
    std::deque<Entry> entries_;
    int64_t cursor_ = 0;
};

}  // namespace vorlix::soundengine
