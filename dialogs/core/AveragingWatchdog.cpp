// Ends a collection of recorded blocks when none has arrived for a while.
#include "dialogs/core/AveragingWatchdog.h"

namespace vorlix::dialogs {

AveragingWatchdog::AveragingWatchdog(std::chrono::milliseconds limit) : limit_(limit) {}

void AveragingWatchdog::Start(Clock::time_point now, std::size_t blocksSeen) {
    lastChange_ = now;
    lastCount_ = blocksSeen;
}

bool AveragingWatchdog::Expired(Clock::time_point now, std::size_t blocksSeen) {
    if (blocksSeen != lastCount_) {
        Start(now, blocksSeen);
        return false;
    }
    return now - lastChange_ >= limit_;
}

}  // namespace vorlix::dialogs
