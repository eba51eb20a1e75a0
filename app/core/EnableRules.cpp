// Which tool buttons and menu items of the main window are enabled in a run state.
#include "app/core/EnableRules.h"

#include <initializer_list>

namespace vorlix::app {

// Covers free search, the free-search window, search, measuring and paused. An ended run (8) is
// not running.
bool IsRunningState(int state) { return state >= rsFreeSearch && state <= rsPaused; }

// Built once on first use. EnabledControls does not read this list; the caller disables every
// listed name that is missing from the result.
const std::vector<std::string>& RuleControls() {
    static const std::vector<std::string> controls = {
        "btnLoadTemplate", "btnLoadResult", "btnBatch",   "miLoadTemplate",  "miLoadResult",
        "btnAppend",       "miAppend",      "btnSave",    "miSave",          "btnCluster",
        "miCluster",       "btnParam",      "miParameter", "btnSearch",      "btnStop",
        "btnPause",        "btnFreeSearch", "miSettings", "miAdjustSpikeLength", "btnRescanSpikes",
        "btnReloadEpoches", "btnInSitu",    "btnRun"};
    return controls;
}

// Example: state 8 with no batch, undone epochs and an active document enables Save, Cluster and
// Parameter, Rescan, Reload and Run. Load, Stop, Pause and the in-situ button stay off.
std::set<std::string> EnabledControls(const EnableInput& input) {
    const int s = input.state;
    const bool r = IsRunningState(s);
    const bool b = input.batchActive;
    // Tests the state against raw TRunState numbers, so the lists below depend on the enum values.
    auto in = [s](std::initializer_list<int> states) {
        for (int candidate : states) {
            if (candidate == s) {
                return true;
            }
        }
        return false;
    };
    std::set<std::string> enabled;
    // Adds the names only when the condition holds, so each control is enabled by exactly the
    // conditions that list it.
    auto set = [&enabled](bool on, std::initializer_list<const char*> names) {
        if (on) {
            enabled.insert(names.begin(), names.end());
        }
    };
    set(!r && !b, {"btnLoadTemplate", "btnLoadResult", "btnBatch", "miLoadTemplate", "miLoadResult"});
    set(!r && !b && s == rsResult, {"btnAppend", "miAppend"});
    // Only a result (loaded, or recorded by a run that ended) has epochs and spikes to save.
    set(!b && (s == rsResult || s == rsStopped) && input.documentActive, {"btnSave", "miSave"});
    set(in({1, 2, 5, 6, 7, 8}), {"btnCluster", "miCluster", "btnParam", "miParameter"});
    set(s == rsTemplate && !b, {"btnSearch"});
    set(in({5, 6, 7}) && !b, {"btnStop"});
    set(in({6, 7}) && !b, {"btnPause"});
    set(in({0, 1, 2}) && !b, {"btnFreeSearch", "miSettings"});
    set(s == rsResult, {"miAdjustSpikeLength"});
    set(in({2, 8}), {"btnRescanSpikes", "btnReloadEpoches"});
    set(s == rsIdle, {"btnInSitu"});
    set(!b && (s == rsTemplate || (in({2, 8}) && input.epochsUndone)), {"btnRun"});
    // Several calls can list the same name; the set keeps one entry.
    return enabled;
}

}  // namespace vorlix::app
