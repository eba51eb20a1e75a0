// Table of the enable rules: state x batch x undone epochs x active document → enabled controls.
#include "app/core/EnableRules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorlix::app {
namespace {

using Names = std::set<std::string>;

// These are the groups of controls that the rule table enables or disables together.
const Names kLoad = {"btnLoadTemplate", "btnLoadResult", "btnBatch", "miLoadTemplate", "miLoadResult"};
const Names kSave = {"btnSave", "miSave"};
const Names kAnalysis = {"btnCluster", "miCluster", "btnParam", "miParameter"};
const Names kFree = {"btnFreeSearch", "miSettings"};
const Names kReview = {"btnRescanSpikes", "btnReloadEpoches"};

// Returns the union of the given groups; duplicates collapse because Names is a std::set.
Names Join(std::initializer_list<Names> parts) {
    Names all;
    for (const Names& part : parts) {
        all.insert(part.begin(), part.end());
    }
    return all;
}

// The expected set, written out per state from the rule table.
Names Expected(int s, bool batch, bool undone, bool document) {
    // States 3 to 7 are the running states, which the last test checks against IsRunningState.
    const bool running = s >= 3 && s <= 7;
    Names e;
    // Load controls need a state that is not running and no batch. Append is also limited to state
    // 2. Save is limited to states 2 and 8 and needs an active document.
    if (!running && !batch) {
        e = Join({e, kLoad});
        if (s == 2) {
            e = Join({e, {"btnAppend", "miAppend"}});
        }
        if (document && (s == 2 || s == 8)) {
            e = Join({e, kSave});
        }
    }
    // The analysis controls follow the state alone, even during a batch: states 1, 2 and 5 to 8.
    if (s == 1 || s == 2 || s >= 5) {
        e = Join({e, kAnalysis});
    }
    // Every run and free-search control is off during a batch. Run is on in state 1, or in states
    // 2 and 8 only while some epoch is still undone.
    if (!batch) {
        if (s == 1) {
            e.insert("btnSearch");
        }
        if (s >= 5 && s <= 7) {
            e.insert("btnStop");
        }
        if (s == 6 || s == 7) {
            e.insert("btnPause");
        }
        if (s <= 2) {
            e = Join({e, kFree});
        }
        if (s == 1 || ((s == 2 || s == 8) && undone)) {
            e.insert("btnRun");
        }
    }
    // These also hold during a batch: spike-length adjustment in state 2, rescan and reload in
    // states 2 and 8, and the in-situ control only in state 0.
    if (s == 2) {
        e.insert("miAdjustSpikeLength");
    }
    if (s == 2 || s == 8) {
        e = Join({e, kReview});
    }
    if (s == 0) {
        e.insert("btnInSitu");
    }
    return e;
}

// The three bools come from the low bits of a counter: bit 0 is batch, bit 1 is undone epochs and
// bit 2 is document. Counting 0 to 7 covers all eight combinations for each of the nine states.
TEST(EnableRulesTest, EveryStateBatchUndoneAndDocumentCombination) {
    for (int s = 0; s <= 8; ++s) {
        for (int bits = 0; bits < 8; ++bits) {
            const EnableInput in{s, (bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
            EXPECT_EQ(EnabledControls(in), Expected(s, in.batchActive, in.epochsUndone, in.documentActive))
                << "state " << s << " batch " << in.batchActive << " undone " << in.epochsUndone << " document "
                << in.documentActive;
        }
    }
}

// Hand-written rows: the cases the rules are known for, independent of the generator above.
TEST(EnableRulesTest, KnownRows) {
    // These rows are written by hand, so a mistake shared by Expected and EnabledControls still
    // shows up. For example, states 3 and 4 leave every control disabled.
    struct Row {
        EnableInput in;
        Names enabled;
    };
    const Row rows[] = {
        {{0, false, false, false}, Join({kLoad, kFree, {"btnInSitu"}})},
        // A template holds no result: nothing to save.
        {{1, false, false, true}, Join({kLoad, kAnalysis, kFree, {"btnSearch", "btnRun"}})},
        // State 2 with all epochs done: Run disabled; with one undone: enabled.
        {{2, false, false, true},
         Join({kLoad, kSave, kAnalysis, kFree, kReview, {"btnAppend", "miAppend", "miAdjustSpikeLength"}})},
        {{2, false, true, true},
         Join({kLoad, kSave, kAnalysis, kFree, kReview, {"btnAppend", "miAppend", "miAdjustSpikeLength", "btnRun"}})},
        // Batch: no load, save, run, stop, pause, search, free-search or settings control; analysis follows the state.
        {{2, true, true, true}, Join({kAnalysis, kReview, {"miAdjustSpikeLength"}})},
        {{6, true, true, true}, kAnalysis},
        {{6, false, true, true}, Join({kAnalysis, {"btnStop", "btnPause"}})},
        {{5, false, false, false}, Join({kAnalysis, {"btnStop"}})},
        {{3, false, false, true}, {}},
        {{4, false, false, true}, {}},
        {{8, false, false, true}, Join({kLoad, kSave, kAnalysis, kReview})},
        {{8, false, true, false}, Join({kLoad, kAnalysis, kReview, {"btnRun"}})},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(EnabledControls(row.in), row.enabled) << "state " << row.in.state << " batch " << row.in.batchActive;
    }
}

// RuleControls must hold no duplicate names, since its set must be as large as the list. Every
// enabled name must come from it.
TEST(EnableRulesTest, EnabledControlsAreAmongTheRuleControlsAndRunningStatesAreThreeToSeven) {
    const Names all(RuleControls().begin(), RuleControls().end());
    EXPECT_EQ(all.size(), RuleControls().size());
    for (int s = 0; s <= 8; ++s) {
        for (const std::string& name : EnabledControls({s, false, true, true})) {
            EXPECT_TRUE(all.count(name)) << name;
        }
        EXPECT_EQ(IsRunningState(s), s >= 3 && s <= 7) << s;
    }
}

}  // namespace
}  // namespace vorlix::app
