// The main window's status message: shown for three seconds; a second message does not extend the time.
#include "app/core/StatusLine.h"

#include "app/core/ITimer.h"

namespace vorlix::app {

StatusLine::StatusLine(ITimer& timer) : timer_(timer) {
    timer_.SetTimeout([this] { Expire(); });
}

void StatusLine::Show(const std::string& text) {
    text_ = text;
    if (onChange) {
        onChange(text_);
    }
    if (!timer_.IsActive()) {
        timer_.Start(kDurationMs);
    }
}

const std::string& StatusLine::Text() const { return text_; }

void StatusLine::Expire() {
    timer_.Stop();
    text_.clear();
    if (onChange) {
        onChange(text_);
    }
}

}  // namespace vorlix::app
