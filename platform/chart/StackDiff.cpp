// Finding where the drawn stack continues in the next contents.
#include "platform/chart/StackDiff.h"

#include <algorithm>

namespace vorlix::platform::chart {

namespace {

// Identical items make many places look like a start; past this many tries everything is drawn again.
constexpr std::size_t kMaxTries = 64;

}  // namespace

StackChange StackDiff::Compare(std::size_t drawnCount, std::size_t nextCount,
                               const std::function<bool(std::size_t, std::size_t)>& equal) {
    if (drawnCount == 0) {
        return StackChange{false, nextCount, 0};
    }
    std::size_t tries = 0;
    for (std::size_t start = 0; start < nextCount && tries < kMaxTries; ++start) {
        if (!equal(0, start)) continue;
        ++tries;
        const std::size_t kept = std::min(drawnCount, nextCount - start);
        // What stays must reach the top of the next contents: nothing may be added above it.
        if (kept != nextCount - start) continue;
        bool same = true;
        for (std::size_t k = 1; k < kept && same; ++k) same = equal(k, start + k);
        if (same) return StackChange{false, start, kept};
    }
    return StackChange{true, nextCount, 0};
}

}  // namespace vorlix::platform::chart
