// What the epoch store reads of the running measurement, partly from engine threads.
#pragma once

#include <cstdint>

namespace vorlix::engine {

/// The measurement as the epoch store sees it. Calls marked "engine thread" come from the engine's
/// callback threads while the GUI thread runs: implementations answer from atomics or immutable data.
class IRecordingHost {
public:
    virtual ~IRecordingHost() = default;
    /// Engine thread: true while free search runs.
    virtual bool IsFreeSearchMode() const = 0;
    /// Engine thread: the stimulus counter (presentations whose trigger buffer has been played).
    virtual int StimulusCounter() const = 0;
    /// Engine thread: the stimulus of the presentation that the epoch records; -1 when the epoch lies
    /// beyond the presentation sequence.
    virtual int GetStimulusIndex(int epoch) const = 0;
    /// Engine thread: the repetition of the presentation that the epoch records; 0 beyond the sequence.
    virtual int GetRepetitionIndex(int epoch) const = 0;
    /// Engine thread: output samples played by the free-search generator since "start".
    virtual std::int64_t FreeSearchPosition() const = 0;
    /// GUI thread: the spike store's sample-rate divider (recorded samples = device samples / divider).
    virtual double SampleRateDivider() const = 0;
    /// GUI thread: the stimulus set's sample rate in Hz.
    virtual double StimulusSampleRate() const = 0;
};

}  // namespace vorlix::engine
