// The Prompter on Qt widgets: message boxes, task dialogs, text queries and file dialogs.
#pragma once

#include "platform/core/Prompter.h"

namespace vorlix::platform {

/// Shows prompts with QMessageBox (plain text, a check box for task dialogs), QInputDialog and the
/// non-native QFileDialog, owned by the top-most modal window (else a window kept on top, else the
/// active one) and kept above it. GUI thread only.
class QtPrompter : public Prompter {
public:
    /// Shows a modal QMessageBox and returns the chosen button.
    int ShowMessage(const MessageRequest& request) override;
    /// Shows a warning QMessageBox with an OK button and the check box.
    TaskResult ShowTask(const TaskRequest& request) override;
    /// Shows a QInputDialog for one line of text.
    std::optional<std::string> InputQuery(const InputRequest& request) override;
    /// Shows a non-native open QFileDialog.
    std::vector<std::string> OpenFiles(const FileRequest& request) override;
    /// Shows a non-native save QFileDialog.
    std::optional<std::string> SaveFile(const FileRequest& request) override;
    /// Shows the non-native folder browser with a new-folder button and an edit line.
    std::optional<std::string> SelectFolder(const FolderRequest& request) override;

    /// Turns a "Caption|*.a;*.b|..." filter into the name filters of QFileDialog.
    static std::vector<std::string> NameFilters(const std::string& filter);
};

}  // namespace vorlix::platform
