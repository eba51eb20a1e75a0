// The progress shown during a run: the stimulus window's caption and the row of the presentation.
#include "app/core/ProgressText.h"

namespace vorlix::app {

namespace {

bool Inside(int counter, std::size_t size) { return counter >= 0 && static_cast<std::size_t>(counter) < size; }

}  // namespace

std::string ProgressText(int counter, const std::vector<int>& repetitionSequence, int repetitions, int allStimuli) {
    const int repetition =
        Inside(counter, repetitionSequence.size()) ? repetitionSequence[static_cast<std::size_t>(counter)] + 1 : 0;
    const int stimulus = allStimuli > 0 && counter >= 0 ? counter % allStimuli + 1 : 0;
    return "Stimuli - Repetition " + std::to_string(repetition) + "/" + std::to_string(repetitions) + ", Stimulus " +
           std::to_string(stimulus) + "/" + std::to_string(allStimuli);
}

int ProgressRow(int counter, const std::vector<int>& stimSequence) {
    return Inside(counter, stimSequence.size()) ? stimSequence[static_cast<std::size_t>(counter)] : -1;
}

}  // namespace vorlix::app
