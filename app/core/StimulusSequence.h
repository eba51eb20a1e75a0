// The presentation order of a measurement: the stimulus rows repeated, each repetition shuffled anew.
#pragma once

#include <random>
#include <vector>

namespace vorlix::app {

/// Fills sequence with repetitions x count stimulus indices: the list first .. first + count - 1 once
/// per repetition; with random set the list is shuffled in place before each repetition, so every
/// repetition's order is a shuffle of the previous one's. Presentation k of repetition r is entry
/// r x count + k.
void BuildStimulusSequence(std::vector<int>& sequence, int count, int first, int repetitions, bool random,
                           std::mt19937& generator);

}  // namespace vorlix::app
