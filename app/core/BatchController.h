// The batch list and its run: items, statuses, stop modes, the pause and in-situ marks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/core/IBatchRunner.h"
#include "app/core/IBatchView.h"

namespace vorlix::app {

/// The status of a batch item.
enum class BatchStatus { Pending, Running, Paused, Done, Aborted };

/// The status text shown in the list ("pending", "running", "paused", "done", "aborted").
const char* BatchStatusText(BatchStatus status);

/// One template of the list.
struct BatchItem {
    std::string path;
    BatchStatus status = BatchStatus::Pending;
    bool selected = false;
};

/// Which batch-window buttons are enabled.
struct BatchButtons {
    bool load = false;
    bool save = false;
    bool add = false;
    bool remove = false;
    bool up = false;
    bool down = false;
    bool run = false;
    bool pause = false;
    bool stopBeforeNext = false;
    bool stopRejectRepeat = false;
    bool stopSaveStep = false;

    bool operator==(const BatchButtons&) const = default;
};

/// The batch window's enable rules from the main window running, the batch running, the number of
/// selected items and whether any item is pending.
BatchButtons BatchButtonStates(bool mainRunning, bool batchRunning, std::size_t selected, bool anyPending);

/// Moves the single selected pending item one up or down (down onto any item, up only onto a
/// pending one); false when the move is refused.
bool MoveBatchItem(std::vector<BatchItem>& items, std::size_t item, bool up);
/// Deletes the selected pending items, last to first; false when nothing was selected.
bool DeleteSelectedBatchItems(std::vector<BatchItem>& items);

/// The batch list with its run; the widget mirrors the items and forwards its buttons here.
class BatchController {
public:
    /// Stop modes: before the first item, an item runs, reject and repeat, save and step.
    static constexpr int kStopNone = 0;
    static constexpr int kStopRunning = 1;
    static constexpr int kStopRejectRepeat = 3;
    static constexpr int kStopSaveStep = 4;

    /// A controller driving the runner (the measurements) and the view (pause wait, list mirror).
    BatchController(IBatchRunner& runner, IBatchView& view);

    /// The items in list order.
    const std::vector<BatchItem>& Items() const { return items_; }
    /// Appends a pending item; the list is unsaved.
    void AddItem(const std::string& path);
    /// Replaces the list by loaded paths, all pending; resets the sub path and the in-situ marks.
    void LoadList(const std::vector<std::string>& paths);
    /// The paths of all items, whatever their status.
    std::vector<std::string> Paths() const;
    /// Marks the list saved.
    void MarkSaved() { listSaved_ = true; }
    /// True when the list has no unsaved changes.
    bool ListSaved() const { return listSaved_; }
    /// Selects or deselects an item (out-of-range indices are ignored).
    void SetSelected(std::size_t index, bool selected);
    /// The number of selected items.
    std::size_t SelectedCount() const;
    /// Deletes the selected pending items; false when nothing was selected.
    bool DeleteSelected();
    /// Moves the single selected pending item one up or down; false when the move is refused.
    bool MoveItem(std::size_t item, bool up);
    /// True when item n is pending; throws VxError when n is beyond the list.
    bool ItemIsPending(std::size_t n) const;
    /// True when some item is pending.
    bool AnyPending() const;

    /// Runs the pending items in list order (inside the Run button's event).
    void Run();
    /// True while Run is on the stack.
    bool Running() const { return running_; }
    /// The current stop mode.
    int StopMode() const { return stopMode_; }
    /// Save and step: the current item is stopped, saved and marked "aborted".
    void RequestStopSaveStep() { stopMode_ = kStopSaveStep; }
    /// Reject and repeat: the current item is stopped, its folder removed, and it stays pending.
    void RequestStopRejectRepeat() { stopMode_ = kStopRejectRepeat; }
    /// The "stop after current measurement" check button.
    void SetStopBeforeNext(bool down) { stopBeforeNext_ = down; }
    /// True when the "stop after current measurement" button is down.
    bool StopBeforeNext() const { return stopBeforeNext_; }
    /// The "repeat in-situ calibration before next measurement" check button.
    void SetInSituCheck(bool down) { inSituCheck_ = down; }
    /// True when the in-situ check button is down.
    bool InSituCheck() const { return inSituCheck_; }
    /// Toggles the batch pause mark and returns it.
    bool TogglePause() { return pauseMark_ = !pauseMark_; }
    /// The batch pause mark.
    bool PauseMark() const { return pauseMark_; }
    /// True when the next measurement must repeat the in-situ calibration.
    bool InSituCalibrationRequired() const { return inSituRequired_; }
    /// The result sub path of the list (empty: asked at the next run).
    const std::string& ResultSubPath() const { return resultSubPath_; }

private:
    void SetStatus(std::size_t index, BatchStatus status);
    bool CheckPendingTemplates();
    bool EnsureResultSubPath();
    bool RunItem(std::size_t index);
    void UpdateInSituMark();

    IBatchRunner& runner_;
    IBatchView& view_;
    std::vector<BatchItem> items_;
    bool listSaved_ = true;
    bool running_ = false;
    int stopMode_ = kStopNone;
    std::string resultSubPath_;
    bool inSituRequired_ = true;
    std::vector<int> lastInSituChannels_;
    bool inSituMark_ = true;
    bool inSituCheck_ = false;
    bool stopBeforeNext_ = false;
    bool pauseMark_ = false;
};

}  // namespace vorlix::app
