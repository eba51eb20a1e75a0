// Fault switches of the Simulation driver, set by SimControl "fault" or the [Faults] section.
#include "soundengine/FaultSet.h"

#include "soundengine/CommandParser.h"

#include <string>

namespace vorlix::soundengine {

namespace {

// Maps each fault key to one field of FaultSet after checking its value. Flags take exactly 0 or
// 1, and numbers must parse as int64 within a range set per key. Every check throws CommandError
// before the field is assigned, so a refused value leaves the earlier setting in place.
[[noreturn]] void bad(std::string_view key, std::string_view value)
{
    throw CommandError("invalid value for '" + std::string(key) + "': '" + std::string(value) + "'");
}

bool flag(std::string_view key, std::string_view value)
{
    if (value != "0" && value != "1") {
        bad(key, value);
    }
    return value == "1";
}

int64_t number(std::string_view key, std::string_view value, int64_t lo, int64_t hi)
{
    auto n = parseInt64(value);
    if (!n || *n < lo || *n > hi) {
        bad(key, value);
    }
    return *n;
}

}  // namespace

void FaultSet::set(std::string_view key, std::string_view value)
{
    // Channel faults take -1 to 1023; -1 is the value the fields start with.
    constexpr int64_t kMaxChannel = 1023;
    if (key == "trigjitter") {
        trigJitter = number(key, value, 0, 999);
    } else if (key == "trigmissfirst") {
        trigMissFirst = flag(key, value);
    } else if (key == "trigmisshalf") {
        trigMissHalf = flag(key, value);
    } else if (key == "trigoff") {
        trigOff = flag(key, value);
    } else if (key == "xrun") {
        // A new xrun list replaces the old one whole; it is built completely first, so one bad
        // element changes nothing.
        auto parts = splitList(value);
        if (!parts) {
            bad(key, value);
        }
        std::vector<int64_t> blocks;
        for (std::string_view part : *parts) {
            blocks.push_back(number(key, part, 0, INT64_MAX));
        }
        xrunBlocks = std::move(blocks);
    } else if (key == "droprec") {
        // droprec takes "first" or "first-last", and last may not be below first: "7" gives 7 to
        // 7, while "5-3" throws. A leading '-' leaves the first part empty, so "-5" is refused.
        std::size_t dash = value.find('-');
        int64_t first = number(key, value.substr(0, dash), 0, INT64_MAX);
        int64_t last = dash == value.npos ? first : number(key, value.substr(dash + 1), first, INT64_MAX);
        dropFirst = first;
        dropLast = last;
    } else if (key == "clipin") {
        clipIn = static_cast<int>(number(key, value, -1, kMaxChannel));
    } else if (key == "clipout") {
        clipOut = static_cast<int>(number(key, value, -1, kMaxChannel));
    } else if (key == "zeroin") {
        zeroIn = static_cast<int>(number(key, value, -1, kMaxChannel));
    } else {
        throw CommandError("unknown fault '" + std::string(key) + "'");
    }
}

}  // namespace vorlix::soundengine
