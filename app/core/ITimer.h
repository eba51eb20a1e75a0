// A single interval timer as the main window's rules see it, so tests can drive time by hand.
#pragma once

#include <functional>

namespace vorlix::app {

/// An interval timer: after Start it calls its timeout handler every interval until Stop.
class ITimer {
public:
    virtual ~ITimer() = default;
    /// Starts (or restarts) the timer with the interval in milliseconds.
    virtual void Start(int intervalMs) = 0;
    /// Stops the timer.
    virtual void Stop() = 0;
    /// True while the timer runs.
    virtual bool IsActive() const = 0;
    /// Sets the handler called at every timeout.
    virtual void SetTimeout(std::function<void()> handler) = 0;
};

}  // namespace vorlix::app
