// The main window's side of a batch run.
#include "app/MainBatchRunner.h"

#include <QAction>

#include "app/TformQuandor.h"
#include "app/core/ResultFolders.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"

namespace vorlix::app {

MainBatchRunner::MainBatchRunner(TformQuandor& main) : main_(main) {}

// false when the main window has no document functions; otherwise the result of their load.
bool MainBatchRunner::LoadTemplate(const std::string& path) {
    IDocumentCommands* commands = main_.DocumentCommands();
    return commands != nullptr && commands->LoadTemplate(path);
}

// A cancelled query leaves subPath unchanged and returns false; an empty answer is still accepted.
bool MainBatchRunner::QueryResultSubPath(std::string& subPath) {
    const std::optional<std::string> answer =
        platform::CurrentPrompter().InputQuery({"Subpath", "Please enter a subdirectory for the results", ""});
    if (!answer) {
        return false;
    }
    subPath = *answer;
    return true;
}

// A refusal comes back as a VxError, which is shown and turned into false; exceptions of other
// types pass through.
bool MainBatchRunner::CheckResultSubPath(const std::string& subPath) {
    try {
        ResultFolders::CheckSubPath(main_.ResultPathRoot, subPath);
        return true;
    } catch (const platform::VxError& error) {
        main_.ShowError(error.what());
        return false;
    }
}

// Same pattern as CheckResultSubPath: a VxError is shown and becomes false.
bool MainBatchRunner::MakeResultFolder(const std::string& subPath) {
    try {
        main_.MakeResultFolder(subPath);
        return true;
    } catch (const platform::VxError& error) {
        main_.ShowError(error.what());
        return false;
    }
}

bool MainBatchRunner::IsInSituMode() { return main_.IsInSituMode(); }

std::vector<int> MainBatchRunner::TemplateOutputs() { return main_.GetEngine().TemplateOutputs; }

// The main window's flag means the opposite of newRun, so true here passes false.
int MainBatchRunner::StartMeasurement(bool newRun) { return main_.StartMeasurement(!newRun); }

void MainBatchRunner::StopMeasurement() {
    // The handler connected to the Stop button runs even though batch mode disables the button.
    if (QAction* stop = main_.Action("btnStop")) {
        // Emitting the signal directly reaches the connected handler while the action is disabled;
        // a missing action leaves the run untouched.
        emit stop->triggered(false);
    }
}

void MainBatchRunner::CloseEpochFiles() { main_.GetEpoches().CloseFiles(); }

// Either no document functions or a refused save means nothing was saved, and that ends in a
// VxError.
void MainBatchRunner::SaveResult() {
    IDocumentCommands* commands = main_.DocumentCommands();
    if (commands == nullptr || !commands->SaveResult(false)) {
        throw platform::VxError("The result was not saved");
    }
}

void MainBatchRunner::DeleteUnsavedResult() { main_.DeleteUnsavedResult(false); }

// The second argument of SetModified forces the unchanged mark.
void MainBatchRunner::MarkUnchanged() { main_.SetModified(false, true); }

void MainBatchRunner::ShowError(const std::string& message) { main_.ShowError(message); }

}  // namespace vorlix::app
