// Routes the plug-in's error messages to a message box when one can be shown, else to the debug output.
#include "plugin/eq/MessageReporter.h"

#include "platform/core/DebugOutput.h"

#include <mutex>

namespace vorlix::plugin {

namespace {

std::mutex& HandlerLock() {
    static std::mutex lock;
    return lock;
}

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

void MessageReporter::ShowError(const std::string& text) {
    MessageBoxHandler handler;
    {
        std::lock_guard guard(HandlerLock());
        handler = Handler();
    }
    if (handler && handler("Error", text)) {
        return;
    }
    platform::DebugOutput(text);
}

void MessageReporter::SetBoxHandler(MessageBoxHandler handler) {
    std::lock_guard guard(HandlerLock());
    Handler() = std::move(handler);
}

}  // namespace vorlix::plugin
