// The main window's timers on a QTimer.
#pragma once

#include <QTimer>

#include "app/core/ITimer.h"

namespace vorlix::app {

/// An ITimer on a QTimer of the GUI thread.
class QtIntervalTimer : public ITimer {
public:
    /// Makes a stopped timer.
    QtIntervalTimer();
    /// Starts (or restarts) the timer.
    void Start(int intervalMs) override;
    /// Stops the timer.
    void Stop() override;
    /// True while the timer runs.
    bool IsActive() const override;
    /// Sets the timeout handler.
    void SetTimeout(std::function<void()> handler) override;

private:
    QTimer timer_;
    std::function<void()> handler_;
};

}  // namespace vorlix::app
