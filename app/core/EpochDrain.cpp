// Draining the finished epochs of a run into the document, the spike store and the epoch window.
#include "app/core/EpochDrain.h"

#include "engine/TQDEpoches.h"

namespace vorlix::app {

// Forwards to the store's own queue.
std::unique_ptr<engine::TQDEpoche> EpochStoreQueue::PopEpoche(bool& isEmpty) { return store_.PopEpoche(isEmpty); }

bool EpochStoreQueue::HasFinished() const { return store_.GetEpocheCount() > 0; }

// The index is read first because ShowEpoche takes the epoch away. Marking and spike detection
// must come before showing. The reset releases the epoch when it was not handed on, before
// EpocheDrained runs. A null pop returns true, so every loop that calls this ends.
bool EpochDrain::DrainOne(bool& drained) {
    bool isEmpty = true;
    std::unique_ptr<engine::TQDEpoche> epoch = queue_.PopEpoche(isEmpty);
    drained = epoch != nullptr;
    if (!epoch) return true;
    const int index = epoch->GetEpocheIndex();
    host_.MarkDone(*epoch);
    host_.DetectSpikes(*epoch);
    if (isEmpty) host_.ShowEpoche(std::move(epoch));
    epoch.reset();
    host_.EpocheDrained(index);
    return isEmpty;
}

// An empty tick returns false without calling the host. Stop breaks the loop and leaves any
// remaining epochs queued for a later tick or DrainAll.
bool EpochDrain::ProcessFinishedEpoches() {
    if (!queue_.HasFinished()) return false;
    bool drained = false;
    while (!DrainOne(drained)) {
        host_.ProcessMessages();
        if (host_.StopRequested()) break;
    }
    return true;
}

// Counts only epochs that were actually popped, so an empty queue gives 0 after one call.
int EpochDrain::DrainAll() {
    int count = 0;
    bool drained = false;
    for (bool empty = false; !empty;) {
        empty = DrainOne(drained);
        count += drained ? 1 : 0;
    }
    return count;
}

}  // namespace vorlix::app
