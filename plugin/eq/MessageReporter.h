// Routes the plug-in's error messages to a message box when one can be shown, else to the debug output.
#pragma once

#include <functional>
#include <string>

namespace vorlix::plugin {

/// Shows a message box with caption and text and returns true, or returns false when it cannot show one
/// from the calling thread (a box belongs to the application's GUI thread only).
using MessageBoxHandler = std::function<bool(const std::string& caption, const std::string& text)>;

/// The one path of the plug-in's user messages. Without a handler, or when the handler declines, the text
/// goes to the debug output. A display window that lives on the GUI thread installs the box handler.
class MessageReporter {
public:
    /// Shows the text in a box titled "Error" (or writes it to the debug output).
    static void ShowError(const std::string& text);
    /// Installs the box handler for this library; an empty handler removes it.
    static void SetBoxHandler(MessageBoxHandler handler);
};

}  // namespace vorlix::plugin
