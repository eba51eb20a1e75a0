// A prompter for tests: answers a queue of expected prompts and records anything unexpected.
#pragma once

#include "platform/core/Prompter.h"

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorlix::platform {

/// The answer to one expected prompt.
struct ScriptedAnswer {
    int button = IDOK;                      ///< message boxes and task dialogs
    bool checked = false;                   ///< task dialogs
    std::optional<std::string> text;        ///< queries and save dialogs; nothing = Cancel
    std::vector<std::string> files;         ///< open dialogs; empty = Cancel
};

/// Answers prompts from a queue of expectations. A prompt whose kind differs from the next
/// expectation's, whose text does not contain the expected text, or that comes when the queue is
/// empty, is a failure: it is recorded (and thrown as VxError when throwOnFailure is set), and the
/// prompt answers as ConsolePrompter would.
class ScriptedPrompter : public Prompter {
public:
    /// Makes an empty script.
    explicit ScriptedPrompter(bool throwOnFailure = false);

    /// Queues an expected prompt of this kind whose text contains textPart (empty matches any text).
    ScriptedPrompter& Expect(PromptKind kind, std::string textPart, ScriptedAnswer answer = {});
    /// Queues an expected message box of this kind answered with the button.
    ScriptedPrompter& ExpectButton(PromptKind kind, std::string textPart, int button);

    /// Every prompt shown so far, in order.
    std::vector<PromptRecord> Shown() const;
    /// The failures so far (unexpected prompts), each as a readable line.
    std::vector<std::string> Failures() const;
    /// Expectations not yet met.
    std::size_t Pending() const;
    /// True when no failure happened and every expectation was met.
    bool AllMet() const;

    /// Answers a message box from the script.
    int ShowMessage(const MessageRequest& request) override;
    /// Answers a task dialog from the script.
    TaskResult ShowTask(const TaskRequest& request) override;
    /// Answers a query from the script.
    std::optional<std::string> InputQuery(const InputRequest& request) override;
    /// Answers an open dialog from the script.
    std::vector<std::string> OpenFiles(const FileRequest& request) override;
    /// Answers a save dialog from the script.
    std::optional<std::string> SaveFile(const FileRequest& request) override;
    /// Answers a folder browser from the script (the answer's text; nothing = Cancel).
    std::optional<std::string> SelectFolder(const FolderRequest& request) override;

private:
    struct Expectation {
        PromptKind kind;
        std::string textPart;
        ScriptedAnswer answer;
    };
    std::optional<ScriptedAnswer> Take(const PromptRecord& record);

    mutable std::mutex mutex_;
    bool throwOnFailure_;
    std::deque<Expectation> queue_;
    std::vector<PromptRecord> shown_;
    std::vector<std::string> failures_;
};

/// A readable name of a prompt kind ("Warning", "Question", ...).
const char* PromptKindName(PromptKind kind);

}  // namespace vorlix::platform
