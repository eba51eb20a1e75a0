// Ends a collection of recorded blocks when none has arrived for a while.
#pragma once

#include <chrono>
#include <cstddef>

namespace vorlix::dialogs {

/// The message of a collection that received no block for the time limit.
inline constexpr const char* kAveragingErrorMessage = "Unexpected averaging error 1";

/// Watches a running count of received blocks against a clock the caller passes in.
class AveragingWatchdog {
public:
    using Clock = std::chrono::steady_clock;

    /// A watchdog with the given time limit (3000 ms by default).
    explicit AveragingWatchdog(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    /// Starts watching at the given time and block count.
    void Start(Clock::time_point now, std::size_t blocksSeen);
    /// True when the block count has not changed for the time limit.
    bool Expired(Clock::time_point now, std::size_t blocksSeen);

private:
    std::chrono::milliseconds limit_;
    Clock::time_point lastChange_{};
    std::size_t lastCount_ = 0;
};

}  // namespace vorlix::dialogs
