// Draining the finished epochs of a run into the document, the spike store and the epoch window.
#pragma once

#include <memory>

#include "engine/TQDEpoche.h"

namespace vorlix::engine {
class TQDEpoches;
}  // namespace vorlix::engine

namespace vorlix::app {

/// The queue of finished epochs as the drain sees it.
class IFinishedEpochQueue {
public:
    virtual ~IFinishedEpochQueue() = default;
    /// Removes the first finished epoch (null when none); isEmpty = the queue is empty now.
    virtual std::unique_ptr<engine::TQDEpoche> PopEpoche(bool& isEmpty) = 0;
    /// True when an epoch is waiting.
    virtual bool HasFinished() const = 0;
};

/// The epoch store's queue.
class EpochStoreQueue : public IFinishedEpochQueue {
public:
    /// Reads the store's queue; the store must outlive this object.
    explicit EpochStoreQueue(engine::TQDEpoches& store) : store_(store) {}
    /// TQDEpoches::PopEpoche.
    std::unique_ptr<engine::TQDEpoche> PopEpoche(bool& isEmpty) override;
    /// TQDEpoches::GetEpocheCount() > 0.
    bool HasFinished() const override;

private:
    engine::TQDEpoches& store_;
};

/// What the main window does with each drained epoch.
class IEpochDrainHost {
public:
    virtual ~IEpochDrainHost() = default;
    /// Marks the epoch's Epoche entry done with the thresholds in force.
    virtual void MarkDone(const engine::TQDEpoche& epoch) = 0;
    /// Detects the epoch's spikes into the spike store.
    virtual void DetectSpikes(const engine::TQDEpoche& epoch) = 0;
    /// Hands the epoch that emptied the queue to the epoch window and refreshes the analysis and
    /// cluster windows once.
    virtual void ShowEpoche(std::unique_ptr<engine::TQDEpoche> epoch) = 0;
    /// Lets the framework process pending window messages.
    virtual void ProcessMessages() = 0;
    /// True once Stop was pressed.
    virtual bool StopRequested() const = 0;
    /// Called after each drained epoch (the main window's test signal).
    virtual void EpocheDrained(int epocheIndex) = 0;
};

/// Drains the queue: every epoch is marked done and scanned for spikes, only the one that empties the
/// queue is shown, so a backlog costs one refresh.
class EpochDrain {
public:
    /// Works on the queue for the host; both must outlive the drain.
    EpochDrain(IFinishedEpochQueue& queue, IEpochDrainHost& host) : queue_(queue), host_(host) {}

    /// One tick of the epoch timer: false when no epoch is waiting; otherwise drains with window
    /// messages processed between epochs until the queue is empty or Stop was requested, and returns true.
    bool ProcessFinishedEpoches();
    /// Drains the whole queue whatever Stop says, without processing window messages, so that every
    /// epoch written to the epoch file is marked done before the files are closed (after "wait" and
    /// on Stop while paused). Returns the number of epochs drained.
    int DrainAll();

private:
    // Drains one epoch; true when it emptied the queue or none was left.
    bool DrainOne(bool& drained);

    IFinishedEpochQueue& queue_;
    IEpochDrainHost& host_;
};

}  // namespace vorlix::app
