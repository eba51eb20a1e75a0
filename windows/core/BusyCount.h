// The busy count of a window's redraw: a redraw that starts while another one runs is skipped.
#pragma once

namespace vorlix::windows {

/// Holds a window's busy count raised for its lifetime when it was 0; Entered() is false otherwise
/// (a nested redraw, skipped rather than queued).
class BusyCount {
public:
    /// Raises the count when it is 0.
    explicit BusyCount(int& count) : count_(count), entered_(count == 0) {
        if (entered_) ++count_;
    }
    /// Lowers the count again on every path.
    ~BusyCount() {
        if (entered_) --count_;
    }
    BusyCount(const BusyCount&) = delete;
    BusyCount& operator=(const BusyCount&) = delete;
    /// True when this redraw runs.
    bool Entered() const { return entered_; }

private:
    int& count_;
    bool entered_;
};

}  // namespace vorlix::windows
