// Whether two stimulus parameters can choose the stimulus of a search.
#pragma once

#include <vector>

#include "common/model/TQDStimulus.h"

namespace vorlix::app {

/// Message when two stimuli share their values of the two search parameters.
inline constexpr const char* kSearchPairRefused =
    "Parameter combination cannot be used for search stimulus selection, because a parameter contains doublette "
    "values";

/// True when no two stimuli have the same (x, y) value pair (exact equality), so every point of the search
/// plot names one stimulus; a single parameter may repeat its values. x and y index the stimuli's values.
bool IsSearchPairUsable(const std::vector<common::TQDStimulus>& stimuli, int x, int y);

}  // namespace vorlix::app
