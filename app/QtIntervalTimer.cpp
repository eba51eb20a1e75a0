// The main window's timers on a QTimer.
#include "app/QtIntervalTimer.h"

namespace vorlix::app {

// The handler is checked at each timeout, so a timer started before SetTimeout fires without
// calling an empty function.
QtIntervalTimer::QtIntervalTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (handler_) {
            handler_();
        }
    });
}

void QtIntervalTimer::Start(int intervalMs) { timer_.start(intervalMs); }

void QtIntervalTimer::Stop() { timer_.stop(); }

bool QtIntervalTimer::IsActive() const { return timer_.isActive(); }

// The new handler is used from the next timeout on.
void QtIntervalTimer::SetTimeout(std::function<void()> handler) { handler_ = std::move(handler); }

}  // namespace vorlix::app
