// Message boxes, task dialogs, text queries and file dialogs behind one injectable interface.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::platform {

/// Button results, with the values of the Windows message box.
inline constexpr int IDOK = 1;
/// Button result Cancel.
inline constexpr int IDCANCEL = 2;
/// Button result Yes.
inline constexpr int IDYES = 6;
/// Button result No.
inline constexpr int IDNO = 7;

/// The icon of a message box.
enum class PromptIcon { None, Information, Warning, Error, Question };
/// The buttons of a message box.
enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
/// The kind of a prompt as tests see it; a message box's kind follows its icon.
enum class PromptKind { Message, Warning, Error, Question, Task, Input, OpenFile, SaveFile, SelectFolder };

/// A modal message box.
struct MessageRequest {
    std::string caption;  ///< title bar text (may be empty)
    std::string text;     ///< plain text, never interpreted as markup
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    int defaultButton = 0;  ///< IDYES, IDNO, ...; 0 means the first button
};

/// A task dialog: caption, text, warning icon, an OK button and a check box.
struct TaskRequest {
    std::string caption;
    std::string text;
    std::string checkBoxText = "Don't show this again";
    bool checked = false;  ///< initial state of the check box
};

/// The answer of a task dialog.
struct TaskResult {
    int button = IDOK;
    bool checked = false;
};

/// A text query (one line of text, OK and Cancel).
struct InputRequest {
    std::string caption;
    std::string prompt;
    std::string value;  ///< initial text
};

/// An open or save file dialog. The filter uses the "Caption|*.ext|Caption|*.a;*.b" form.
struct FileRequest {
    std::string caption;
    std::string filter;
    std::string folder;            ///< start folder
    std::string fileName;          ///< proposed file name
    std::string defaultExtension;  ///< appended when the chosen name has none (without dot)
    bool multiSelect = false;      ///< open dialog: several files may be chosen
    bool overwritePrompt = true;   ///< save dialog: ask before an existing file is replaced
};

/// A folder browser with a new-folder button and an edit line.
struct FolderRequest {
    std::string caption;
    std::string folder;  ///< start folder
};

/// Everything a prompt showed, for logs and scripted tests.
struct PromptRecord {
    PromptKind kind = PromptKind::Message;
    std::string caption;
    std::string text;  ///< message text, prompt of a query, or filter of a file dialog
};

/// Shows prompts to the user. Only the GUI thread may call it; engine and audio threads never do
/// (they write to the debug output instead).
class Prompter {
public:
    /// Destroys the prompter.
    virtual ~Prompter() = default;

    /// Shows a modal message box and returns the chosen button (IDOK, IDCANCEL, IDYES or IDNO).
    virtual int ShowMessage(const MessageRequest& request) = 0;
    /// Shows a task dialog with a check box; falls back to a message box when it cannot be shown.
    virtual TaskResult ShowTask(const TaskRequest& request) = 0;
    /// Asks for a line of text; nothing when the user cancels.
    virtual std::optional<std::string> InputQuery(const InputRequest& request) = 0;
    /// Asks for files to open; empty when the user cancels.
    virtual std::vector<std::string> OpenFiles(const FileRequest& request) = 0;
    /// Asks for a file to save into; nothing when the user cancels.
    virtual std::optional<std::string> SaveFile(const FileRequest& request) = 0;
    /// Asks for a folder; nothing when the user cancels.
    virtual std::optional<std::string> SelectFolder(const FolderRequest& request) = 0;

    /// A plain message box with the caption "Vorlix" and an OK button.
    void Message(const std::string& text);
    /// A message box titled "Warning" with the warning icon and an OK button.
    void Warning(const std::string& text);
    /// A message box titled "Error" with the error icon and an OK button.
    void Error(const std::string& text);
    /// A message box titled "Question" with the question icon; Yes/No, or Yes/No/Cancel with withCancel.
    int Question(const std::string& text, bool withCancel = false, int defaultButton = 0);

    /// The kind under which a message box is seen (its icon decides).
    static PromptKind KindOf(const MessageRequest& request);
};

/// The process-wide prompter; by default a ConsolePrompter.
Prompter& CurrentPrompter();
/// Replaces the process-wide prompter (nullptr restores the default) and returns the previous one.
std::shared_ptr<Prompter> SetCurrentPrompter(std::shared_ptr<Prompter> prompter);
/// The program's exception box: the error's text (empty for an unknown error) in a box titled "Vorlix"
/// with the error icon, also written to the debug output; a failing box is only logged.
void ShowExceptionBox(const std::exception* error);

/// Writes every prompt to stderr and answers the default: the default button, OK with the box
/// unchecked, Cancel for queries and file dialogs.
class ConsolePrompter : public Prompter {
public:
    /// Writes the box and returns its default button.
    int ShowMessage(const MessageRequest& request) override;
    /// Writes the dialog and returns OK with the initial check state.
    TaskResult ShowTask(const TaskRequest& request) override;
    /// Writes the query and cancels it.
    std::optional<std::string> InputQuery(const InputRequest& request) override;
    /// Writes the dialog and cancels it.
    std::vector<std::string> OpenFiles(const FileRequest& request) override;
    /// Writes the dialog and cancels it.
    std::optional<std::string> SaveFile(const FileRequest& request) override;
    /// Writes the browser and cancels it.
    std::optional<std::string> SelectFolder(const FolderRequest& request) override;

    /// The button a message box answers by default (its defaultButton, else its first button).
    static int DefaultButton(const MessageRequest& request);
};

/// Installs a prompter for one scope and restores the previous one afterwards.
class ScopedPrompter {
public:
    /// Makes prompter the current one.
    explicit ScopedPrompter(std::shared_ptr<Prompter> prompter);
    /// Restores the previous prompter.
    ~ScopedPrompter();
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    std::shared_ptr<Prompter> previous_;
};

}  // namespace vorlix::platform
