// Stores completed epochs on a thread of its own, so that the engine thread only hands their buffers over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/text/Types.h"
#include "platform/core/PriorityCondition.h"
#include "platform/core/PriorityMutex.h"

namespace vorlix::engine {

/// Sets every sample of the buffers to zero.
void ZeroSamples(std::vector<common::vaf>& buffers);

/// The recorded buffers of one completed epoch and what it is filed under.
struct CutEpoch {
    std::vector<common::vaf> Electrodes;  ///< one buffer per electrode channel
    std::vector<common::vaf> ProbeMics;   ///< one buffer per probe microphone (may be none)
    std::vector<double> Thresholds;       ///< spike thresholds when the epoch was cut
    int StimIndex = 0;                    ///< stimulus of the presentation
    int RepetitionIndex = 0;              ///< repetition of the presentation
    std::uint64_t Generation = 0;         ///< the store's generation when the epoch was cut
};

/// A first-in, first-out hand-over of cut epochs to a storing thread. The engine thread swaps its filled
/// buffers for zeroed ones of the same shape and queues the epoch; the storing thread stores the epochs in
/// the order they came, zeroes their buffers and keeps them for later cuts, so that a cut neither writes a
/// file nor allocates while spare buffers last.
class EpochWriter {
public:
    using StoreFunction = std::function<void(CutEpoch&)>;

    /// Starts the storing thread; store is called there for each epoch and must not throw.
    explicit EpochWriter(StoreFunction store);
    /// Stores every epoch already handed over, then ends the thread.
    ~EpochWriter();
    EpochWriter(const EpochWriter&) = delete;
    EpochWriter& operator=(const EpochWriter&) = delete;

    /// Engine thread: moves the filled buffers into a queued epoch and leaves zeroed buffers of the same shape
    /// in their place (spare ones when a spare of that shape is ready, else newly allocated).
    void Post(std::vector<common::vaf>& electrodes, std::vector<common::vaf>& probeMics, CutEpoch epoch);
    /// Keeps `sets` zeroed spare buffer sets of the shape of electrodes and probeMics ready; spares of
    /// another shape are dropped.
    void Reserve(std::size_t sets, const std::vector<common::vaf>& electrodes,
                 const std::vector<common::vaf>& probeMics);
    /// Waits until every epoch handed over so far is stored. Not on the storing thread.
    void Flush();

    /// Test seam, a disk that takes nothing until asked: while held, the storing thread stores only while
    /// somebody waits in Flush (or the writer ends), so that epochs stay on their way deterministically.
    void Hold(bool held);
    /// Test seam, a slow disk: called on the storing thread before each epoch is stored (none: no call).
    void SetBeforeStore(std::function<void()> hook);
    /// Number of epochs handed over and not yet stored.
    std::size_t Pending() const;

private:
    struct Spare {
        std::vector<common::vaf> Electrodes;
        std::vector<common::vaf> ProbeMics;
    };

    void Run();
    static bool SameShape(const std::vector<common::vaf>& a, const std::vector<common::vaf>& b);
    static std::vector<common::vaf> ZeroedLike(const std::vector<common::vaf>& shape);

    StoreFunction store_;
    mutable platform::PriorityMutex mutex_;  // taken by the engine thread as it hands an epoch over
    platform::PriorityCondition wake_;
    platform::PriorityCondition stored_;
    std::deque<CutEpoch> queue_;  // guarded by mutex_
    std::vector<Spare> spares_;   // guarded by mutex_
    std::size_t wantedSpares_ = 0;
    bool storing_ = false;
    bool quit_ = false;
    bool held_ = false;
    int flushing_ = 0;                      // threads waiting in Flush
    std::function<void()> beforeStore_;  // guarded by mutex_
    std::thread thread_;  // last: starts after every member above is made
};

}  // namespace vorlix::engine
