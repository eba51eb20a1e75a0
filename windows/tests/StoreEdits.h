// Changes of a spike store between two refreshes of an analysis window, for windows that count on from one
// refresh to the next: new spikes, renumbered old and new ones, a removed epoch, a cleared store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/model/TQDSpikes.h"
#include "windows/tests/FakeAnalysisHost.h"

namespace vorlix::windows::test {

/// One change of the store, named for the test's messages.
struct StoreEdit {
    std::string name;
    std::function<void(common::TQDSpikes&)> apply;
};

/// The changes, in order, for channel 0 of a store with spikes of four stimuli; each leaves spikes behind.
inline std::vector<StoreEdit> StoreEdits() {
    return {
        {"selected spikes of new epochs", [](common::TQDSpikes& s) { AddSelectedSpikes(s, 0, 150, 0, 4); }},
        {"an old spike unselected", [](common::TQDSpikes& s) { s.SetCluster(0, 3, -1); }},
        {"unselected spikes of new epochs", [](common::TQDSpikes& s) { AddSelectedSpikes(s, 0, 120, -1, 4); }},
        {"the newest spike selected", [](common::TQDSpikes& s) { s.SetCluster(0, s.GetSpikeCount(0) - 1, 2); }},
        {"an epoch removed", [](common::TQDSpikes& s) { s.Remove(0, 1); }},
        {"more selected spikes", [](common::TQDSpikes& s) { AddSelectedSpikes(s, 0, 60, 1, 4); }},
        {"the store cleared and filled again",
         [](common::TQDSpikes& s) {
             s.Clear();
             AddSelectedSpikes(s, 0, 90, 0, 4);
         }},
    };
}

}  // namespace vorlix::windows::test
