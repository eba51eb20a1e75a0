// A timer driven by hand: time passes only when Advance is called.
#pragma once

#include "app/core/ITimer.h"

namespace vorlix::app {

/// An ITimer whose clock moves only with Advance; timeouts fire inside Advance.
class ManualTimer : public ITimer {
public:
    /// Starts the timer; the next timeout is intervalMs after the current manual time.
    void Start(int intervalMs) override;
    /// Stops the timer.
    void Stop() override;
    /// True while started.
    bool IsActive() const override;
    /// Sets the timeout handler.
    void SetTimeout(std::function<void()> handler) override;
    /// Moves the manual clock by ms, firing every timeout that falls due on the way.
    void Advance(int ms);
    /// The manual clock in milliseconds since construction.
    long long Now() const;

private:
    std::function<void()> handler_;
    long long now_ = 0;
    long long due_ = 0;
    int interval_ = 0;
    bool active_ = false;
};

}  // namespace vorlix::app
