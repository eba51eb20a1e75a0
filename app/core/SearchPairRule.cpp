// The search parameters are usable when their value pairs tell every stimulus apart.
#include "app/core/SearchPairRule.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vorlix::app {

bool IsSearchPairUsable(const std::vector<common::TQDStimulus>& stimuli, int x, int y) {
    std::vector<std::pair<double, double>> pairs;
    pairs.reserve(stimuli.size());
    for (const common::TQDStimulus& stimulus : stimuli) {
        pairs.emplace_back(stimulus.Values.at(static_cast<std::size_t>(x)),
                           stimulus.Values.at(static_cast<std::size_t>(y)));
    }
    std::sort(pairs.begin(), pairs.end());
    return std::adjacent_find(pairs.begin(), pairs.end()) == pairs.end();
}

}  // namespace vorlix::app
