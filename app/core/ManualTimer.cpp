// A timer driven by hand: time passes only when Advance is called.
#include "app/core/ManualTimer.h"

namespace vorlix::app {

void ManualTimer::Start(int intervalMs) {
    interval_ = intervalMs > 0 ? intervalMs : 1;
    due_ = now_ + interval_;
    active_ = true;
}

void ManualTimer::Stop() { active_ = false; }

bool ManualTimer::IsActive() const { return active_; }

void ManualTimer::SetTimeout(std::function<void()> handler) { handler_ = std::move(handler); }

void ManualTimer::Advance(int ms) {
    const long long end = now_ + ms;
    while (active_ && due_ <= end) {
        now_ = due_;
        due_ += interval_;
        if (handler_) {
            handler_();
        }
    }
    now_ = end;
}

long long ManualTimer::Now() const { return now_; }

}  // namespace vorlix::app
