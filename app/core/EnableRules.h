// Which tool buttons and menu items of the main window are enabled in a run state.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace vorlix::app {

/// Run states of the main window (stored as int).
enum TRunState : int {
    rsIdle = 0,            ///< nothing loaded
    rsTemplate = 1,        ///< measurement template loaded
    rsResult = 2,          ///< result loaded
    rsFreeSearch = 3,      ///< free search running
    rsFreeSearchIdle = 4,  ///< free-search window open, search stopped
    rsSearch = 5,          ///< search or trigger test running
    rsMeasuring = 6,       ///< measurement running
    rsPaused = 7,          ///< measurement paused
    rsStopped = 8,         ///< measurement run ended, not yet saved
};

/// True for the states that count as running (3 to 7).
bool IsRunningState(int state);

/// What the enable rules look at.
struct EnableInput {
    int state = rsIdle;          ///< a TRunState value
    bool batchActive = false;    ///< a batch window exists
    bool epochsUndone = false;   ///< the document holds fewer epochs marked done than epochs
    bool documentActive = false; ///< the document `xml` is active
};

/// Every control the enable rules decide about, by its object name.
const std::vector<std::string>& RuleControls();

/// The object names of the controls that are enabled for the input; every other control of
/// RuleControls() is disabled.
std::set<std::string> EnabledControls(const EnableInput& input);

}  // namespace vorlix::app
