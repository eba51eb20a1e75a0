// The FIFO of one output track: queued entries on the sample clock, loops and notifications.
#include "soundengine/TrackQueue.h"

#include <algorithm>

namespace vorlix::soundengine {

int64_t TrackQueue::Entry::end() const
{
    if (passes == 0) {
        return kEndless;
    }
    return start + passes * length;
}

bool TrackQueue::hasLoop() const
{
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.passes == 0; });
}

bool TrackQueue::load(std::shared_ptr<const std::vector<double>> samples, double gain, int64_t offset, int64_t passes,
                      int64_t nextUnpulled)
{
    Entry entry;
    // The last entry may end inside the block in flight, whose samples are already pulled: an entry
    // placed there would lose its start, so it begins with the next block as on a dry track.
    int64_t lead = entries_.empty() ? nextUnpulled : std::max(cursor_, nextUnpulled);
    const auto length = samples ? static_cast<int64_t>(samples->size()) : 0;
    const int64_t span = passes == 0 ? length : passes * length;
    if (lead != kEndless && (offset > kLastSample - lead || span >= kLastSample - lead - offset)) {
        return false;
    }
    entry.lead = lead;
    entry.start = (lead == kEndless) ? kEndless : lead + offset;
    entry.length = length;
    // An empty entry has no passes to repeat: it completes once, like a single pass.
    entry.passes = entry.length == 0 ? 1 : passes;
    entry.samples = std::move(samples);
    entry.gain = gain;
    cursor_ = (entry.start == kEndless) ? kEndless : entry.end();
    entries_.push_back(std::move(entry));
    return true;
}

void TrackQueue::render(int64_t blockStart, int32_t frames, float* out) const
{
    const int64_t blockEnd = blockStart + frames;
    for (const Entry& e : entries_) {
        if (e.start >= blockEnd) {
            break;
        }
        if (e.length == 0 || e.end() <= blockStart) {
            continue;
        }
        int64_t from = std::max(blockStart, e.start);
        int64_t to = std::min(blockEnd, e.end());
        // Whole stretches of the entry's samples up to the end of a pass at a time.
        int64_t pos = (from - e.start) % e.length;
        for (int64_t t = from; t < to;) {
            const int64_t count = std::min(to - t, e.length - pos);
            float* target = out + (t - blockStart);
            const double* source = e.samples->data() + pos;
            const double gain = e.gain;
            for (int64_t k = 0; k < count; ++k) {
                target[k] += static_cast<float>(source[k] * gain);
            }
            t += count;
            pos = 0;
        }
    }
}

int TrackQueue::completeUpTo(int64_t blockEnd)
{
    int count = 0;
    while (!entries_.empty()) {
        Entry& e = entries_.front();
        if (e.start == kEndless) {
            break;
        }
        // Passes whose last sample (offset included) lies before blockEnd.
        int64_t done = 0;
        if (e.length == 0) {
            done = (e.start - 1 < blockEnd) ? 1 : 0;
        } else if (blockEnd > e.start) {
            done = (blockEnd - e.start) / e.length;
        }
        if (e.passes != 0) {
            done = std::min(done, e.passes);
        }
        count += static_cast<int>(done - e.notified);
        e.notified = done;
        if (e.passes != 0 && done == e.passes) {
            entries_.pop_front();
            continue;
        }
        break;
    }
    return count;
}

void TrackQueue::clear(int64_t nextUnpulled)
{
    entries_.clear();
    cursor_ = nextUnpulled;
}

}  // namespace vorlix::soundengine
