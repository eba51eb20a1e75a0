// The presentation order of a measurement: the stimulus rows repeated, each repetition shuffled anew.
#include "app/core/StimulusSequence.h"

#include <algorithm>
#include <numeric>

namespace vorlix::app {

void BuildStimulusSequence(std::vector<int>& sequence, int count, int first, int repetitions, bool random,
                           std::mt19937& generator) {
    sequence.clear();
    std::vector<int> base(static_cast<std::size_t>(std::max(count, 0)));
    std::iota(base.begin(), base.end(), first);
    sequence.reserve(base.size() * static_cast<std::size_t>(std::max(repetitions, 0)));
    for (int r = 0; r < repetitions; ++r) {
        if (random) std::shuffle(base.begin(), base.end(), generator);
        sequence.insert(sequence.end(), base.begin(), base.end());
    }
}

}  // namespace vorlix::app
