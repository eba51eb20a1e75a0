// The batch window: the list of measurement templates run one after another in batch mode.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "app/core/BatchController.h"
#include "app/core/IBatchRunner.h"
#include "app/core/IBatchView.h"
#include "windows/TformVXUI.h"

class QAction;
class QEventLoop;
class QToolBar;
class QTreeWidget;

namespace vorlix::app {

class TformQuandor;

/// The batch window `formBatch` ("Batch-Mode"). The list and its run live in a BatchController; the
/// window mirrors the items, forwards its buttons and waits in a local event loop while paused. The
/// measurement side (loading, folders, measuring, saving) is the host runner's, which the controller
/// drives directly.
class TformBatch : public windows::TformVXUI, private IBatchView {
public:
    /// Makes the batch window for the main window; host does the measuring (not owned).
    TformBatch(TformQuandor& main, IBatchRunner& host);
    ~TformBatch() override;

    /// The enable rules of the batch buttons; alsoMain applies the main window's rules afterwards.
    void UpdateButtons(bool alsoMain);
    /// True when the next measurement must repeat the in-situ calibration.
    bool InSituCalibrationRequired() const;
    /// True when item n is pending; throws for n beyond the list.
    bool ItemIsPending(std::size_t n) const;
    /// True when some item is pending.
    bool AnyPending() const;
    /// Appends a pending item; the list is unsaved.
    void AddItem(const std::string& path);
    /// Moves the single selected pending item one up or down.
    void MoveItem(std::size_t item, bool up);
    /// Runs the pending items (inside the Run button's event).
    void Run();
    /// True while a batch run is in progress.
    bool Running() const;
    /// True when the list has no unsaved changes.
    bool ListSaved() const;
    /// The list and its run.
    const BatchController& Controller() const { return batch_; }

    /// A tool button by name ("btnLoad", "btnRun", ...); null for an unknown name.
    QAction* Button(const std::string& name) const;
    /// The list view.
    QTreeWidget* List() const { return lv; }

    /// Loads a list file after the unsaved-list question.
    void btnLoadClick();
    /// Saves the list under the chosen name with the extension ".vxb".
    void btnSaveClick();
    /// Appends templates chosen in the open dialog.
    void btnAddClick();
    /// Deletes the selected pending items.
    void btnDeleteClick();
    /// Moves the selected item up.
    void btnUpClick();
    /// Moves the selected item down.
    void btnDownClick();
    /// Runs the batch.
    void btnRunClick();
    /// Toggles the batch pause; setting it pauses the main window's run.
    void btnPauseClick();
    /// Stops the item, saves it and steps to the next (after a question).
    void btnStopSaveStepClick();
    /// Stops the item, rejects its data and waits (after a question).
    void btnStopRejectRepeatClick();
    /// Files dropped on the list: appended while loading is enabled, otherwise ignored.
    void DropFiles(const std::vector<std::string>& files);

protected:
    /// FormCloseQuery and FormClose: refused while running; the unsaved-list question; then the
    /// base's close and the end of batch mode.
    void closeEvent(QCloseEvent* event) override;
    /// Drops on the list, the fixed first two columns; everything else goes to the base.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The batch window as the controller sees it: the pause wait and the list mirror.
    bool WaitWhilePaused() override;
    void ItemsChanged() override;

    QAction* AddButton(const char* name, const char* hint);
    void FillList();
    void ReadSelection();
    void ResizeColumns();
    bool CloseAllowed();

    TformQuandor& main_;
    IBatchRunner& host_;
    BatchController batch_;
    QToolBar* tb = nullptr;
    QTreeWidget* lv = nullptr;
    std::vector<std::pair<std::string, QAction*>> buttons_;
    QEventLoop* pauseWait_ = nullptr;
    bool filling_ = false;
};

}  // namespace vorlix::app
