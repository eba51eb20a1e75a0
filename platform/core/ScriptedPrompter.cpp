// A prompter for tests: answers a queue of expected prompts and records anything unexpected.
#include "platform/core/ScriptedPrompter.h"

#include "platform/core/VxError.h"

namespace vorlix::platform {

// Used in failure lines; "?" stands for a value outside the enum.
const char* PromptKindName(PromptKind kind) {
    switch (kind) {
    case PromptKind::Message:
        return "Message";
    case PromptKind::Warning:
        return "Warning";
    case PromptKind::Error:
        return "Error";
    case PromptKind::Question:
        return "Question";
    case PromptKind::Task:
        return "Task";
    case PromptKind::Input:
        return "Input";
    case PromptKind::OpenFile:
        return "OpenFile";
    case PromptKind::SaveFile:
        return "SaveFile";
    case PromptKind::SelectFolder:
        return "SelectFolder";
    }
    return "?";
}

ScriptedPrompter::ScriptedPrompter(bool throwOnFailure) : throwOnFailure_(throwOnFailure) {}

// Expectations go to the back, and Take consumes from the front, so they must be queued in the
// order the prompts will come; returning *this allows chains like p.Expect(...).ExpectButton(...).
ScriptedPrompter& ScriptedPrompter::Expect(PromptKind kind, std::string textPart, ScriptedAnswer answer) {
    std::lock_guard lock(mutex_);
    queue_.push_back(Expectation{kind, std::move(textPart), std::move(answer)});
    return *this;
}

// The other fields keep their defaults: unchecked, no text (Cancel for queries) and no files.
ScriptedPrompter& ScriptedPrompter::ExpectButton(PromptKind kind, std::string textPart, int button) {
    ScriptedAnswer answer;
    answer.button = button;
    return Expect(kind, std::move(textPart), std::move(answer));
}

// Shown and Failures return copies taken under the lock, so a test can read them while another
// thread is still prompting.
std::vector<PromptRecord> ScriptedPrompter::Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<std::string> ScriptedPrompter::Failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
}

std::size_t ScriptedPrompter::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

// An unmet expectation or any recorded failure makes this false.
bool ScriptedPrompter::AllMet() const {
    std::lock_guard lock(mutex_);
    return failures_.empty() && queue_.empty();
}

// Every prompt is recorded in shown_ first, even one that fails. A match needs the same kind and
// text containing textPart; an empty textPart matches because find("") returns 0. On a mismatch
// the front expectation stays queued, so the next prompt is compared against it again.
std::optional<ScriptedAnswer> ScriptedPrompter::Take(const PromptRecord& record) {
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        shown_.push_back(record);
        const std::string seen = std::string(PromptKindName(record.kind)) + " [" + record.caption + "] '" +
                                 record.text + "'";
        if (queue_.empty()) {
            failure = "unexpected prompt: " + seen;
        } else if (queue_.front().kind != record.kind ||
                   record.text.find(queue_.front().textPart) == std::string::npos) {
            failure = "expected " + std::string(PromptKindName(queue_.front().kind)) + " containing '" +
                      queue_.front().textPart + "', got " + seen;
        } else {
            ScriptedAnswer answer = std::move(queue_.front().answer);
            queue_.pop_front();
            return answer;
        }
        // The failure is stored under the lock; the throw comes only after the block has released
        // the lock.
        failures_.push_back(failure);
    }
    if (throwOnFailure_) {
        throw VxError("ScriptedPrompter: " + failure);
    }
    // Nothing tells each caller to answer as ConsolePrompter would.
    return std::nullopt;
}

int ScriptedPrompter::ShowMessage(const MessageRequest& request) {
    // KindOf takes the kind from the icon, so Question() is recorded as a Question and Message()
    // as a Message.
    const auto answer = Take(PromptRecord{KindOf(request), request.caption, request.text});
    return answer ? answer->button : ConsolePrompter::DefaultButton(request);
}

TaskResult ScriptedPrompter::ShowTask(const TaskRequest& request) {
    const auto answer = Take(PromptRecord{PromptKind::Task, request.caption, request.text});
    // On a failure the dialog answers IDOK with the initial check state, like
    // ConsolePrompter::ShowTask.
    return answer ? TaskResult{answer->button, answer->checked} : TaskResult{IDOK, request.checked};
}

std::optional<std::string> ScriptedPrompter::InputQuery(const InputRequest& request) {
    const auto answer = Take(PromptRecord{PromptKind::Input, request.caption, request.prompt});
    return answer ? answer->text : std::nullopt;
}

std::vector<std::string> ScriptedPrompter::OpenFiles(const FileRequest& request) {
    // File dialogs are recorded with their filter as the text, so an expectation's textPart is
    // matched against the filter, such as "*.xml".
    const auto answer = Take(PromptRecord{PromptKind::OpenFile, request.caption, request.filter});
    return answer ? answer->files : std::vector<std::string>{};
}

std::optional<std::string> ScriptedPrompter::SaveFile(const FileRequest& request) {
    const auto answer = Take(PromptRecord{PromptKind::SaveFile, request.caption, request.filter});
    return answer ? answer->text : std::nullopt;
}

std::optional<std::string> ScriptedPrompter::SelectFolder(const FolderRequest& request) {
    // The folder browser is recorded with its start folder as the text.
    const auto answer = Take(PromptRecord{PromptKind::SelectFolder, request.caption, request.folder});
    return answer ? answer->text : std::nullopt;
}

}  // namespace vorlix::platform
