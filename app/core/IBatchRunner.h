// What a batch run asks of the main window: loading, result folders, measuring and saving.
#pragma once

#include <string>
#include <vector>

namespace vorlix::app {

/// The main window's side of a batch run; tests script it.
class IBatchRunner {
public:
    virtual ~IBatchRunner() = default;

    /// Loads a measurement template; false when it failed (the load has shown why).
    virtual bool LoadTemplate(const std::string& path) = 0;
    /// Asks for the result sub path of the list ("Subpath"); false on Cancel.
    virtual bool QueryResultSubPath(std::string& subPath) = 0;
    /// Checks a result sub path before anything is measured; false when refused (shown).
    virtual bool CheckResultSubPath(const std::string& subPath) = 0;
    /// Makes a new result folder below the sub path; false when it failed (shown).
    virtual bool MakeResultFolder(const std::string& subPath) = 0;
    /// True when the program runs in in-situ mode.
    virtual bool IsInSituMode() = 0;
    /// The output channels named by the loaded template.
    virtual std::vector<int> TemplateOutputs() = 0;
    /// Runs a measurement (new or continued): -1 it did not start, 0 it ended, 1 it was paused.
    virtual int StartMeasurement(bool newRun) = 0;
    /// Stops the running or paused measurement as the main window's Stop does.
    virtual void StopMeasurement() = 0;
    /// Closes the epoch files of a paused measurement that could not be continued.
    virtual void CloseEpochFiles() = 0;
    /// Saves the result with the main window's questions; throws on failure.
    virtual void SaveResult() = 0;
    /// Deletes the result folder without asking when it holds no result document.
    virtual void DeleteUnsavedResult() = 0;
    /// Marks the measurement unchanged.
    virtual void MarkUnchanged() = 0;
    /// Shows an error that ended the batch.
    virtual void ShowError(const std::string& message) = 0;
};

}  // namespace vorlix::app
