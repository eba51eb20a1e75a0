// The main window's status message: shown for three seconds; a second message does not extend the time.
#pragma once

#include <functional>
#include <string>

namespace vorlix::app {

class ITimer;

/// Keeps the status message of the status bar's message panel.
class StatusLine {
public:
    /// How long a message stays.
    static constexpr int kDurationMs = 3000;

    /// Uses timer (which must outlive the line) to clear the message.
    explicit StatusLine(ITimer& timer);

    /// Shows the text; starts the timer unless it already runs (so an earlier message's time holds).
    void Show(const std::string& text);
    /// The message shown now ("" when none).
    const std::string& Text() const;
    /// Called with the new text whenever it changes.
    std::function<void(const std::string&)> onChange;

private:
    void Expire();

    ITimer& timer_;
    std::string text_;
};

}  // namespace vorlix::app
