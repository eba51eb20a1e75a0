// The progress shown during a run: the stimulus window's caption and the row of the presentation.
#pragma once

#include <string>
#include <vector>

namespace vorlix::app {

/// "Stimuli - Repetition " + (repetitionSequence[counter] + 1, 0 beyond its end) + "/" + repetitions +
/// ", Stimulus " + (counter mod allStimuli + 1) + "/" + allStimuli.
std::string ProgressText(int counter, const std::vector<int>& repetitionSequence, int repetitions, int allStimuli);

/// The stimulus row of the presentation counter, -1 when the counter lies outside the sequence.
int ProgressRow(int counter, const std::vector<int>& stimSequence);

}  // namespace vorlix::app
