// The main window's side of a batch run: loading, result folders, measuring and saving.
#pragma once

#include <string>
#include <vector>

#include "app/core/IBatchRunner.h"

namespace vorlix::app {

class TformQuandor;

/// Runs batch items with the main window's document functions, result folders and run. The pause
/// wait and the list mirror are the batch window's.
class MainBatchRunner : public IBatchRunner {
public:
    /// A runner for the main window (not owned).
    explicit MainBatchRunner(TformQuandor& main);

    /// The document function's load; false without document functions.
    bool LoadTemplate(const std::string& path) override;
    /// The input query "Subpath".
    bool QueryResultSubPath(std::string& subPath) override;
    /// The sub path must stay below the result root; the refusal is shown.
    bool CheckResultSubPath(const std::string& subPath) override;
    /// The main window makes the next result folder below the sub path, where the run records.
    bool MakeResultFolder(const std::string& subPath) override;
    /// The main window's in-situ button.
    bool IsInSituMode() override;
    /// The engine's output selection of the loaded template.
    std::vector<int> TemplateOutputs() override;
    /// The main window's measurement run, new or continued: -1 not started, 0 ended, 1 paused.
    int StartMeasurement(bool newRun) override;
    /// The main window's Stop button handler.
    void StopMeasurement() override;
    /// Closes the epoch store's files.
    void CloseEpochFiles() override;
    /// Saves with the main window's questions; throws VxError when nothing was saved.
    void SaveResult() override;
    /// The main window deletes its current result folder, without asking, when its deletion rules allow.
    void DeleteUnsavedResult() override;
    /// Marks the measurement unchanged (forced).
    void MarkUnchanged() override;
    /// The main window's error box.
    void ShowError(const std::string& message) override;

private:
    TformQuandor& main_;
};

}  // namespace vorlix::app
