// Fault switches of the Simulation driver, set by SimControl "fault" or the [Faults] section.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vorlix::soundengine {

/// Active faults; blocks count from "init".
struct FaultSet {
    int64_t trigJitter = 0;
    bool trigMissFirst = false;
    bool trigMissHalf = false;
    bool trigOff = false;
    std::vector<int64_t> xrunBlocks;
    int64_t dropFirst = -1;
    int64_t dropLast = -1;
    int clipIn = -1;
    int clipOut = -1;
    int zeroIn = -1;

    /// Sets one fault from its key and value; throws CommandError on an unknown key or bad value.
    void set(std::string_view key, std::string_view value);
    /// True when block k drops its record callbacks.
    bool dropsRecord(int64_t block) const { return dropFirst >= 0 && block >= dropFirst && block <= dropLast; }
};

}  // namespace vorlix::soundengine
