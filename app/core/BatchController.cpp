// The batch list and its run: items, statuses, stop modes, the pause and in-situ marks.
#include "app/core/BatchController.h"

#include <exception>

#include "platform/core/VxError.h"

namespace vorlix::app {

// Each status maps to its list text; the trailing return handles a value outside the enumerators,
// which is then shown as "pending".
const char* BatchStatusText(BatchStatus status) {
    switch (status) {
    case BatchStatus::Pending: return "pending";
    case BatchStatus::Running: return "running";
    case BatchStatus::Paused: return "paused";
    case BatchStatus::Done: return "done";
    case BatchStatus::Aborted: return "aborted";
    }
    return "pending";
}

// Editing buttons need both the main window and the batch to be idle, while the pause and stop
// buttons follow mainRunning alone. For example, a running batch between two measurements
// (mainRunning false, batchRunning true) gets every button disabled.
BatchButtons BatchButtonStates(bool mainRunning, bool batchRunning, std::size_t selected, bool anyPending) {
    const bool idle = !mainRunning && !batchRunning;
    BatchButtons b;
    b.load = b.save = b.add = idle;
    b.remove = idle && selected > 0;
    b.up = b.down = idle && selected == 1;
    b.run = idle && anyPending;
    b.pause = b.stopBeforeNext = b.stopRejectRepeat = b.stopSaveStep = mainRunning;
    return b;
}

BatchController::BatchController(IBatchRunner& runner, IBatchView& view) : runner_(runner), view_(view) {}

void BatchController::AddItem(const std::string& path) {
    items_.push_back({path, BatchStatus::Pending, false});
    listSaved_ = false;
}

// Clearing the sub path makes the next Run ask for it again. Setting inSituMark_ makes the first
// measurement of the loaded list repeat the in-situ calibration.
void BatchController::LoadList(const std::vector<std::string>& paths) {
    resultSubPath_.clear();
    inSituMark_ = true;
    lastInSituChannels_.clear();
    items_.clear();
    for (const std::string& path : paths) {
        items_.push_back({path, BatchStatus::Pending, false});
    }
    listSaved_ = true;
}

std::vector<std::string> BatchController::Paths() const {
    std::vector<std::string> paths;
    paths.reserve(items_.size());
    for (const BatchItem& item : items_) {
        paths.push_back(item.path);
    }
    return paths;
}

void BatchController::SetSelected(std::size_t index, bool selected) {
    if (index < items_.size()) {
        items_[index].selected = selected;
    }
}

std::size_t BatchController::SelectedCount() const {
    std::size_t count = 0;
    for (const BatchItem& item : items_) {
        count += item.selected ? 1 : 0;
    }
    return count;
}

// Selection is counted over the whole list, so a move needs exactly one selected item: the one
// passed, and it must be pending. Moving down swaps with any item. Moving up needs a pending
// target, so in [Done, Pending*] the move up is refused.
bool MoveBatchItem(std::vector<BatchItem>& items, std::size_t item, bool up) {
    std::size_t selected = 0;
    for (const BatchItem& i : items) {
        selected += i.selected ? 1 : 0;
    }
    if (selected != 1 || item >= items.size() || !items[item].selected ||
        items[item].status != BatchStatus::Pending) {
        return false;
    }
    if (up ? item == 0 : item + 1 >= items.size()) {
        return false;
    }
    const std::size_t target = up ? item - 1 : item + 1;
    if (up && items[target].status != BatchStatus::Pending) {
        return false;
    }
    std::swap(items[item], items[target]);
    return true;
}

// Walking from the end means an erase never shifts indices that are still to be visited. Selected
// items that are not pending stay, yet still make the result true: [Pending*, Done*, Pending]
// becomes [Done*, Pending] and returns true.
bool DeleteSelectedBatchItems(std::vector<BatchItem>& items) {
    bool any = false;
    for (std::size_t i = items.size(); i-- > 0;) {
        any = any || items[i].selected;
        if (items[i].selected && items[i].status == BatchStatus::Pending) {
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    return any;
}

// The list counts as changed even when only non-pending items were selected and nothing was
// erased.
bool BatchController::DeleteSelected() {
    if (!DeleteSelectedBatchItems(items_)) {
        return false;
    }
    listSaved_ = false;
    return true;
}

bool BatchController::MoveItem(std::size_t item, bool up) {
    if (!MoveBatchItem(items_, item, up)) {
        return false;
    }
    listSaved_ = false;
    return true;
}

bool BatchController::ItemIsPending(std::size_t n) const {
    if (n >= items_.size()) {
        throw platform::VxError("Invalid index passed to TformBatch::ItemIsPending");
    }
    return items_[n].status == BatchStatus::Pending;
}

bool BatchController::AnyPending() const {
    for (const BatchItem& item : items_) {
        if (item.status == BatchStatus::Pending) {
            return true;
        }
    }
    return false;
}

// Every status change is pushed to the view at once, so the mirrored list follows the run step by
// step.
void BatchController::SetStatus(std::size_t index, BatchStatus status) {
    items_[index].status = status;
    view_.ItemsChanged();
}

// All pending templates are loaded before any measurement. The first one that fails to load ends
// the run before any item starts.
bool BatchController::CheckPendingTemplates() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].status == BatchStatus::Pending && !runner_.LoadTemplate(items_[i].path)) {
            return false;
        }
    }
    return true;
}

// The sub path is asked for only once per list and then reused. If the question is cancelled, the
// run ends.
bool BatchController::EnsureResultSubPath() {
    if (resultSubPath_.empty()) {
        std::string answer;
        if (!runner_.QueryResultSubPath(answer)) {
            return false;
        }
        resultSubPath_ = answer;
    }
    if (!runner_.CheckResultSubPath(resultSubPath_)) {
        // A refused sub path is asked for again at the next run.
        resultSubPath_.clear();
        return false;
    }
    return true;
}

// Outside in-situ mode the mark is left alone. Otherwise the runner's outputs are compared with
// those of the previous measured item. A change, such as [1,2] then [1,3], sets the mark so the
// calibration is repeated.
void BatchController::UpdateInSituMark() {
    if (!runner_.IsInSituMode()) {
        return;
    }
    std::vector<int> outputs = runner_.TemplateOutputs();
    if (outputs != lastInSituChannels_) {
        inSituMark_ = true;
    }
    lastInSituChannels_ = std::move(outputs);
}

// One pending item from loading to its status; false when the batch run ends here.
bool BatchController::RunItem(std::size_t index) {
    // A template that fails to load, or a result folder that cannot be made, ends the whole batch,
    // and the item stays pending.
    if (!runner_.LoadTemplate(items_[index].path) || !runner_.MakeResultFolder(resultSubPath_)) {
        return false;
    }
    for (BatchItem& item : items_) {
        item.selected = false;
    }
    items_[index].selected = true;
    // Setting running here lets the save-step and reject-repeat buttons overwrite the mode while
    // the measurement is active.
    stopMode_ = kStopRunning;
    SetStatus(index, BatchStatus::Running);
    UpdateInSituMark();
    // The requirement holds when the check button is down or the mark is set, and the runner reads
    // it through InSituCalibrationRequired.
    inSituRequired_ = inSituCheck_ || inSituMark_;

    // The code treats -1 as a failed start (the result is deleted, the item goes back to pending,
    // and the batch ends) and 1 as a pause. Any other value counts as finished.
    int r = runner_.StartMeasurement(true);
    if (r == -1) {
        runner_.DeleteUnsavedResult();
        SetStatus(index, BatchStatus::Pending);
        return false;
    }
    // Both in-situ flags are cleared only after a start that did not fail, so a failed start keeps
    // them for the next attempt.
    inSituCheck_ = false;
    inSituMark_ = false;
    // Each pause waits in the view. If the wait returns false, the item is treated as finished and
    // falls through to the stop-mode handling below.
    while (r == 1) {
        SetStatus(index, BatchStatus::Paused);
        if (!view_.WaitWhilePaused()) {
            r = 0;
            break;
        }
        SetStatus(index, BatchStatus::Running);
        r = runner_.StartMeasurement(false);
        if (r == -1) {
            // The paused run could not be continued: its data stay as they are, unsaved.
            runner_.CloseEpochFiles();
            SetStatus(index, BatchStatus::Paused);
            pauseMark_ = false;
            return false;
        }
    }
    // A pause pressed during this item must not carry over to the next one.
    pauseMark_ = false;
    view_.ItemsChanged();

    // Running saves and marks the item done, save-step saves and marks it aborted, and
    // reject-repeat deletes the result and leaves the item pending. A save that throws puts the
    // item back to pending, shows the message and ends the batch.
    if (stopMode_ == kStopRunning || stopMode_ == kStopSaveStep) {
        try {
            runner_.SaveResult();
        } catch (const std::exception& e) {
            SetStatus(index, BatchStatus::Pending);
            runner_.ShowError(e.what());
            return false;
        }
        SetStatus(index, stopMode_ == kStopRunning ? BatchStatus::Done : BatchStatus::Aborted);
    } else if (stopMode_ == kStopRejectRepeat) {
        runner_.DeleteUnsavedResult();
        runner_.MarkUnchanged();
        SetStatus(index, BatchStatus::Pending);
    }
    // The batch goes on only when the item ended in running mode and "stop after current" is up.
    // After save-step, for example, this returns false.
    return stopMode_ == kStopRunning && !stopBeforeNext_;
}

void BatchController::Run() {
    // Run executes inside the button's event, and the view's pause wait can deliver that button
    // again, so a nested call returns at once.
    if (running_) {
        return;
    }
    // Whatever ends the run, even an exception from the main window, leaves the batch idle.
    struct RunEnd {
        BatchController& batch;
        ~RunEnd() {
            batch.stopBeforeNext_ = false;
            batch.running_ = false;
            batch.view_.ItemsChanged();
        }
    } end{*this};
    running_ = true;
    stopBeforeNext_ = false;
    view_.ItemsChanged();
    if (!CheckPendingTemplates() || !EnsureResultSubPath()) {
        return;
    }
    // The mode stays none until RunItem sets it for the first item.
    stopMode_ = kStopNone;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].status == BatchStatus::Pending && !RunItem(i)) {
            return;
        }
    }
}

}  // namespace vorlix::app
