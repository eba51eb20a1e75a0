// Message boxes, task dialogs, text queries and file dialogs behind one injectable interface.
#include "platform/core/Prompter.h"

#include "platform/core/DebugOutput.h"

#include <mutex>

namespace vorlix::platform {

namespace {

// Holds the process-wide prompter with the mutex that guards it; it starts as a ConsolePrompter,
// and SetCurrentPrompter turns null into a new one, so the pointer is never null.
struct Current {
    std::mutex mutex;
    std::shared_ptr<Prompter> prompter = std::make_shared<ConsolePrompter>();
};

Current& TheCurrent() {
    static Current current;
    return current;
}

// The word that opens each console line; None and any value outside the enum give "message".
const char* IconName(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Information:
        return "information";
    case PromptIcon::Warning:
        return "warning";
    case PromptIcon::Error:
        return "error";
    case PromptIcon::Question:
        return "question";
    case PromptIcon::None:
        break;
    }
    return "message";
}

// The console prompter cancels every file dialog, so the log line says so and shows the filter.
void WriteFileRequest(const char* kind, const FileRequest& request) {
    DebugOutput(std::string(kind) + " [" + request.caption + "] " + request.filter + " (cancelled)");
}

}  // namespace

void Prompter::Message(const std::string& text) {
    // These wrappers go through the virtual ShowMessage, so an injected prompter sees them; the
    // default button 0 means the first button.
    ShowMessage(MessageRequest{"Vorlix", text, PromptIcon::None, PromptButtons::Ok, 0});
}

void Prompter::Warning(const std::string& text) {
    ShowMessage(MessageRequest{"Warning", text, PromptIcon::Warning, PromptButtons::Ok, 0});
}

void Prompter::Error(const std::string& text) {
    ShowMessage(MessageRequest{"Error", text, PromptIcon::Error, PromptButtons::Ok, 0});
}

// The caller's defaultButton is passed on unchanged; with 0 a ConsolePrompter answers IDYES.
int Prompter::Question(const std::string& text, bool withCancel, int defaultButton) {
    return ShowMessage(MessageRequest{"Question", text, PromptIcon::Question,
                                      withCancel ? PromptButtons::YesNoCancel : PromptButtons::YesNo,
                                      defaultButton});
}

// Information maps to Message like None, so a test cannot tell those two icons apart by kind.
PromptKind Prompter::KindOf(const MessageRequest& request) {
    switch (request.icon) {
    case PromptIcon::Warning:
        return PromptKind::Warning;
    case PromptIcon::Error:
        return PromptKind::Error;
    case PromptIcon::Question:
        return PromptKind::Question;
    case PromptIcon::None:
    case PromptIcon::Information:
        break;
    }
    return PromptKind::Message;
}

// Only the pointer read is locked; the returned reference stays valid only while some shared_ptr,
// such as the one SetCurrentPrompter hands back, keeps the prompter alive.
Prompter& CurrentPrompter() {
    Current& current = TheCurrent();
    std::lock_guard lock(current.mutex);
    return *current.prompter;
}

std::shared_ptr<Prompter> SetCurrentPrompter(std::shared_ptr<Prompter> prompter) {
    if (!prompter) {
        prompter = std::make_shared<ConsolePrompter>();
    }
    Current& current = TheCurrent();
    std::lock_guard lock(current.mutex);
    // The swap leaves the displaced prompter in the parameter, which is then returned to the
    // caller.
    current.prompter.swap(prompter);
    return prompter;
}

void ShowExceptionBox(const std::exception* error) {
    // A null error gives empty text; the text is logged before the box is shown, so it reaches the
    // debug output even when the box fails, and catch(...) keeps any exception from leaving the
    // handler.
    const std::string text = error != nullptr ? error->what() : "";
    DebugOutput("Exception: " + text);
    try {
        MessageRequest request;
        request.caption = "Vorlix";
        request.text = text;
        request.icon = PromptIcon::Error;
        CurrentPrompter().ShowMessage(request);
    } catch (...) {
        DebugOutput("Exception box failed");
    }
}

// A nonzero defaultButton wins even when it is not among the box's buttons; otherwise YesNo and
// YesNoCancel give IDYES, and Ok and OkCancel give IDOK.
int ConsolePrompter::DefaultButton(const MessageRequest& request) {
    if (request.defaultButton != 0) {
        return request.defaultButton;
    }
    switch (request.buttons) {
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        return IDYES;
    case PromptButtons::Ok:
    case PromptButtons::OkCancel:
        break;
    }
    return IDOK;
}

int ConsolePrompter::ShowMessage(const MessageRequest& request) {
    DebugOutput(std::string(IconName(request.icon)) + " [" + request.caption + "] " + request.text);
    return DefaultButton(request);
}

TaskResult ConsolePrompter::ShowTask(const TaskRequest& request) {
    DebugOutput("task [" + request.caption + "] " + request.text);
    // The answer keeps the initial check state, as if the user left the box untouched.
    return TaskResult{IDOK, request.checked};
}

std::optional<std::string> ConsolePrompter::InputQuery(const InputRequest& request) {
    DebugOutput("input [" + request.caption + "] " + request.prompt + " (cancelled)");
    return std::nullopt;
}

std::vector<std::string> ConsolePrompter::OpenFiles(const FileRequest& request) {
    WriteFileRequest("open", request);
    return {};
}

std::optional<std::string> ConsolePrompter::SaveFile(const FileRequest& request) {
    WriteFileRequest("save", request);
    return std::nullopt;
}

std::optional<std::string> ConsolePrompter::SelectFolder(const FolderRequest& request) {
    DebugOutput("folder [" + request.caption + "] " + request.folder + " (cancelled)");
    return std::nullopt;
}

ScopedPrompter::ScopedPrompter(std::shared_ptr<Prompter> prompter)
    : previous_(SetCurrentPrompter(std::move(prompter))) {}

ScopedPrompter::~ScopedPrompter() {
    // Scoped prompters nest correctly only when they are destroyed in reverse order of
    // construction, as block scopes ensure.
    SetCurrentPrompter(std::move(previous_));
}

}  // namespace vorlix::platform
