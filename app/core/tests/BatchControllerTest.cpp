// Batch runs against a scripted main window: statuses, stop modes, pause, in-situ marks and list edits.
#include "app/core/BatchController.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "platform/core/VxError.h"

namespace vorlix::app {
namespace {

// A main window and batch window that record what the batch asks and answer from a script.
class ScriptedRunner : public IBatchRunner, public IBatchView {
public:
    // Script knobs set before Run; each changes one answer of the fake window.
    std::set<std::string> missing;                 // templates that fail to load
    std::map<std::string, std::vector<int>> outputs;  // output channels per template
    // In these tests 1 makes the batch wait in WaitWhilePaused and -1 is a failed start, as the
    // pause and failure tests show.
    std::deque<int> results;                       // StartMeasurement answers in order (0 when empty)
    std::function<void(int call)> duringMeasurement;  // clicks made while a measurement runs
    // The default resumes the paused run; a test returns false to act as the main window's Stop.
    std::function<bool()> whilePaused = [] { return true; };
    bool inSitu = false;
    bool subPathAnswer = true;
    std::string subPath = "sub";
    bool subPathValid = true;
    bool saveThrows = false;

    // Records of what the batch asked; log holds each call in order and is what most tests
    // compare.
    std::vector<std::string> log;
    std::vector<bool> inSituRequired;
    std::string loaded;
    int queries = 0;
    int folders = 0;
    // Needed so StartMeasurement can read InSituCalibrationRequired at each new run; each test
    // sets it after making the controller.
    BatchController* batch = nullptr;

    // Every attempt is logged before the failure check, so a test sees how far loading went.
    bool LoadTemplate(const std::string& path) override {
        log.push_back("load " + path);
        if (missing.count(path) != 0) {
            return false;
        }
        loaded = path;
        return true;
    }
    // The answer is written even when the query is refused.
    bool QueryResultSubPath(std::string& answer) override {
        ++queries;
        answer = subPath;
        return subPathAnswer;
    }
    bool CheckResultSubPath(const std::string&) override { return subPathValid; }
    bool MakeResultFolder(const std::string&) override {
        ++folders;
        log.push_back("folder");
        return true;
    }
    bool IsInSituMode() override { return inSitu; }
    std::vector<int> TemplateOutputs() override { return outputs[loaded]; }
    // The in-situ flag is read only for a new run, before the log entry, so it reflects the state
    // at that start.
    int StartMeasurement(bool newRun) override {
        if (newRun) {
            inSituRequired.push_back(batch->InSituCalibrationRequired());
        }
        log.push_back(newRun ? "run " + loaded : "continue " + loaded);
        // call is the 1-based position of the entry just logged.
        const int call = static_cast<int>(log.size());
        // Lets a test press batch buttons while the measurement runs, as a user would mid-run.
        if (duringMeasurement) {
            duringMeasurement(call);
        }
        if (results.empty()) {
            return 0;
        }
        const int r = results.front();
        results.pop_front();
        return r;
    }
    void StopMeasurement() override { log.push_back("stop"); }
    void CloseEpochFiles() override { log.push_back("close"); }
    bool WaitWhilePaused() override { return whilePaused(); }
    // The attempt is logged before throwing, so the test can tell a failed save from no save.
    void SaveResult() override {
        log.push_back("save " + loaded);
        if (saveThrows) {
            // The message is reused by SaveExceptionLeavesItemPendingAndEnds, which expects it
            // passed on to ShowError.
            throw platform::VxError("error calling mxCreateStructArray");
        }
    }
    void DeleteUnsavedResult() override { log.push_back("delete"); }
    void MarkUnchanged() override { log.push_back("unchanged"); }
    void ShowError(const std::string& message) override { log.push_back("error " + message); }
    void ItemsChanged() override {}
};

// Joins the item statuses with commas, e.g. "done,pending,pending".
std::string Statuses(const BatchController& batch) {
    std::string text;
    for (const BatchItem& item : batch.Items()) {
        text += text.empty() ? "" : ",";
        text += BatchStatusText(item.status);
    }
    return text;
}

struct BatchFixture : ::testing::Test {
    ScriptedRunner runner;
    // The runner serves as both the runner and the view of the controller.
    BatchController batch{runner, runner};
    void SetUp() override {
        runner.batch = &batch;
        batch.LoadList({"a.xml", "b.xml", "c.xml"});
    }
};

// Only the loads are logged, and c.xml is never tried: the test expects every template to be
// loaded first, the batch stopping at the first failure with nothing asked, made or measured.
TEST_F(BatchFixture, MissingSecondTemplateMeasuresNothing) {
    runner.missing = {"b.xml"};
    batch.Run();
    EXPECT_EQ(runner.log, (std::vector<std::string>{"load a.xml", "load b.xml"}));
    EXPECT_EQ(runner.folders, 0);
    EXPECT_EQ(runner.queries, 0);
    EXPECT_EQ(Statuses(batch), "pending,pending,pending");
    EXPECT_FALSE(batch.Running());
}

TEST_F(BatchFixture, AllItemsRunSavedAndDone) {
    batch.Run();
    EXPECT_EQ(Statuses(batch), "done,done,done");
    EXPECT_EQ(runner.folders, 3);
    // One Run of the list asks the sub path once, though three folders are made.
    EXPECT_EQ(runner.queries, 1);
    batch.Run();  // nothing pending: nothing measured, no second query
    EXPECT_EQ(runner.queries, 1);
}

TEST_F(BatchFixture, StopBeforeNextSavesCurrentAndStops) {
    // Set during the first measurement, so the first item still finishes and is saved.
    runner.duringMeasurement = [&](int) { batch.SetStopBeforeNext(true); };
    batch.Run();
    EXPECT_EQ(Statuses(batch), "done,pending,pending");
    // The stop-before-next flag is expected cleared once the batch has stopped.
    EXPECT_FALSE(batch.StopBeforeNext());
    runner.duringMeasurement = nullptr;
    runner.log.clear();
    runner.missing.clear();
    batch.Run();
    EXPECT_EQ(Statuses(batch), "done,done,done");
    EXPECT_EQ(runner.queries, 1);  // the sub path is asked once per list
}

TEST_F(BatchFixture, StopModesDuringFirstItem) {
    struct Row {
        const char* name;
        int stopMode;
        const char* statuses;
        std::vector<std::string> tail;  // what follows the first measurement
    };
    const Row rows[] = {
        {"save and step", BatchController::kStopSaveStep, "aborted,pending,pending", {"save a.xml"}},
        {"reject and repeat", BatchController::kStopRejectRepeat, "pending,pending,pending",
         {"delete", "unchanged"}},
    };
    // Each row gets its own runner and controller, as the fixture's would carry state from an
    // earlier row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedRunner r;
        BatchController b(r, r);
        r.batch = &b;
        b.LoadList({"a.xml", "b.xml", "c.xml"});
        r.duringMeasurement = [&](int) {
            if (row.stopMode == BatchController::kStopSaveStep) {
                b.RequestStopSaveStep();
            } else {
                b.RequestStopRejectRepeat();
            }
        };
        b.Run();
        EXPECT_EQ(Statuses(b), row.statuses);
        const auto run = std::find(r.log.begin(), r.log.end(), "run a.xml");
        ASSERT_NE(run, r.log.end());
        // Only the entries after the first run are compared: save-and-step saves and marks the
        // item aborted, reject-and-repeat deletes the result, marks it unchanged and leaves it
        // pending; neither goes on to b.xml.
        EXPECT_EQ(std::vector<std::string>(run + 1, r.log.end()), row.tail);
    }
}

TEST_F(BatchFixture, PauseThenSaveAndStepWhilePaused) {
    // The single result 1 sends the first item into the paused state handled by whilePaused.
    runner.results = {1};
    runner.whilePaused = [&] {
        EXPECT_EQ(Statuses(batch), "paused,pending,pending");
        batch.RequestStopSaveStep();
        return false;  // the main window's Stop ended the paused run
    };
    batch.Run();
    EXPECT_EQ(Statuses(batch), "aborted,pending,pending");
    EXPECT_EQ(std::count(runner.log.begin(), runner.log.end(), "save a.xml"), 1);
}

TEST_F(BatchFixture, PauseAndResumeContinuesTheSameItem) {
    runner.results = {1, 0};
    // The pause mark is set before Run; whilePaused clears it and resumes, so the same item's next
    // start is a continuation.
    batch.TogglePause();
    runner.whilePaused = [&] {
        batch.TogglePause();
        return true;
    };
    batch.Run();
    EXPECT_EQ(Statuses(batch), "done,done,done");
    const auto run = std::find(runner.log.begin(), runner.log.end(), "run a.xml");
    ASSERT_NE(run, runner.log.end());
    EXPECT_EQ(*(run + 1), "continue a.xml");
    EXPECT_FALSE(batch.PauseMark());
}

TEST_F(BatchFixture, PauseMarkIsClearedWhenAnItemEnds) {
    runner.results = {1};
    // The mark stays set because the paused run ends without TogglePause; the test expects the end
    // of the item to clear it.
    runner.whilePaused = [] { return false; };  // stopped while paused, pause mark left set
    batch.TogglePause();
    runner.duringMeasurement = [&](int) { batch.SetStopBeforeNext(true); };
    batch.Run();
    EXPECT_FALSE(batch.PauseMark());
}

TEST_F(BatchFixture, FailedStartsEndTheBatch) {
    struct Row {
        const char* name;
        std::deque<int> results;
        const char* statuses;
        const char* last;  // last entry of the log
    };
    // A failed new run ends with deleting its result; a failed continuation leaves the item paused
    // and only closes the epoch files; neither saves.
    const Row rows[] = {
        {"new run fails", {-1}, "pending,pending,pending", "delete"},
        {"continued run fails", {1, -1}, "paused,pending,pending", "close"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedRunner r;
        BatchController b(r, r);
        r.batch = &b;
        b.LoadList({"a.xml", "b.xml", "c.xml"});
        r.results = row.results;
        b.Run();
        EXPECT_EQ(Statuses(b), row.statuses);
        EXPECT_EQ(r.log.back(), row.last);
        EXPECT_EQ(std::count(r.log.begin(), r.log.end(), "save a.xml"), 0);
        EXPECT_FALSE(b.Running());
    }
}

// The save exception reaches ShowError, the item stays pending and the batch ends.
TEST_F(BatchFixture, SaveExceptionLeavesItemPendingAndEnds) {
    runner.saveThrows = true;
    batch.Run();
    EXPECT_EQ(Statuses(batch), "pending,pending,pending");
    EXPECT_EQ(runner.log.back(), "error error calling mxCreateStructArray");
    EXPECT_FALSE(batch.Running());
}

TEST_F(BatchFixture, SubPathCancelOrRefusalEndsBeforeFirstItem) {
    runner.subPathAnswer = false;
    batch.Run();
    EXPECT_EQ(runner.folders, 0);
    runner.subPathAnswer = true;
    runner.subPathValid = false;
    batch.Run();
    EXPECT_EQ(runner.folders, 0);
    // A refused sub path is not kept, so the next Run asks again.
    EXPECT_TRUE(batch.ResultSubPath().empty());  // asked again next time
    EXPECT_EQ(Statuses(batch), "pending,pending,pending");
}

TEST_F(BatchFixture, InSituCalibrationRepeatedWhenOutputsChange) {
    runner.inSitu = true;
    // a and b share outputs and c differs, so calibration is expected for the first run, not the
    // second, then again for the third.
    runner.outputs = {{"a.xml", {1, 2}}, {"b.xml", {1, 2}}, {"c.xml", {1, 3}}};
    batch.Run();
    EXPECT_EQ(runner.inSituRequired, (std::vector<bool>{true, false, true}));

    ScriptedRunner r;
    BatchController b(r, r);
    r.batch = &b;
    r.inSitu = true;
    r.outputs = runner.outputs;
    b.LoadList({"a.xml", "b.xml", "c.xml"});
    // Pressed while the first item is paused, after its own calibration: the second repeats it.
    r.results = {1, 0};
    // Setting the in-situ check while the first item is paused forces the second item to
    // recalibrate though its outputs match.
    r.whilePaused = [&] {
        b.SetInSituCheck(true);
        return true;
    };
    b.Run();
    EXPECT_EQ(r.inSituRequired, (std::vector<bool>{true, true, true}));
}

std::vector<BatchItem> MakeItems(const std::vector<BatchStatus>& statuses,
                                 const std::vector<std::size_t>& selected) {
    std::vector<BatchItem> items;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        // Each path is its own index as text, so a test can see where an item moved.
        items.push_back({std::to_string(i), statuses[i], false});
    }
    for (std::size_t s : selected) {
        items[s].selected = true;
    }
    return items;
}

TEST(BatchListEdits, MoveItemTable) {
    struct Row {
        const char* name;
        std::vector<BatchStatus> statuses;
        std::vector<std::size_t> selected;
        std::size_t item;
        bool up;
        bool moved;
    };
    const BatchStatus P = BatchStatus::Pending;
    const BatchStatus D = BatchStatus::Done;
    // Expected outcomes: a move needs exactly one selected item that is pending and the given
    // item; moving up onto a done item is refused, down onto one allowed.
    const Row rows[] = {
        {"up onto pending", {P, P, P}, {1}, 1, true, true},
        {"up onto done", {D, P, P}, {1}, 1, true, false},
        {"down onto done", {P, D, P}, {0}, 0, false, true},
        {"up from the top", {P, P}, {0}, 0, true, false},
        {"down from the bottom", {P, P}, {1}, 1, false, false},
        {"two selected", {P, P, P}, {1, 2}, 1, true, false},
        {"item not pending", {P, D, P}, {1}, 1, false, false},
        {"item not selected", {P, P, P}, {0}, 1, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<BatchItem> items = MakeItems(row.statuses, row.selected);
        EXPECT_EQ(MoveBatchItem(items, row.item, row.up), row.moved);
        if (row.moved) {
            // After a move the target slot holds the moved path and its selection, the vacated
            // slot the neighbour's path.
            const std::size_t target = row.up ? row.item - 1 : row.item + 1;
            EXPECT_EQ(items[target].path, std::to_string(row.item));
            EXPECT_TRUE(items[target].selected);
            EXPECT_EQ(items[row.item].path, std::to_string(target));
        }
    }
}

TEST(BatchListEdits, DeleteRemovesSelectedPendingOnly) {
    const BatchStatus P = BatchStatus::Pending;
    std::vector<BatchItem> items = MakeItems({P, BatchStatus::Done, P, P}, {});
    EXPECT_FALSE(DeleteSelectedBatchItems(items));
    EXPECT_EQ(items.size(), 4u);
    // The selected done item 1 is kept, so paths "0" and "1" remain.
    items[1].selected = items[2].selected = items[3].selected = true;
    EXPECT_TRUE(DeleteSelectedBatchItems(items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].path, "0");
    EXPECT_EQ(items[1].path, "1");

    ScriptedRunner r;
    BatchController b(r, r);
    b.LoadList({"a", "b"});
    b.SetSelected(0, true);
    EXPECT_TRUE(b.DeleteSelected());
    EXPECT_EQ(b.Paths(), std::vector<std::string>{"b"});
    // Deleting through the controller marks the list unsaved.
    EXPECT_FALSE(b.ListSaved());
}

TEST(BatchListEdits, ItemIsPendingChecksIndex) {
    ScriptedRunner r;
    BatchController b(r, r);
    b.LoadList({"a"});
    EXPECT_TRUE(b.ItemIsPending(0));
    try {
        b.ItemIsPending(1);
        FAIL() << "no exception";
    } catch (const platform::VxError& e) {
        // An index past the end throws VxError with this message.
        EXPECT_STREQ(e.what(), "Invalid index passed to TformBatch::ItemIsPending");
    }
}

// Names of the enabled buttons in a fixed order, space-separated; remove shows as "delete".
std::string Enabled(const BatchButtons& b) {
    std::string text;
    const std::pair<bool, const char*> names[] = {
        {b.load, "load"}, {b.save, "save"}, {b.add, "add"}, {b.remove, "delete"}, {b.up, "up"},
        {b.down, "down"}, {b.run, "run"}, {b.pause, "pause"}, {b.stopBeforeNext, "stopBeforeNext"},
        {b.stopRejectRepeat, "reject"}, {b.stopSaveStep, "saveStep"}};
    for (const auto& [on, name] : names) {
        if (on) {
            text += text.empty() ? name : std::string(" ") + name;
        }
    }
    return text;
}

TEST(BatchButtons, EnableRules) {
    struct Row {
        bool mainRunning;
        bool batchRunning;
        std::size_t selected;
        bool anyPending;
        const char* enabled;
    };
    // Idle: load, save and add always, run only with pending items, delete with any selection, up
    // and down with exactly one; batch running with the main window idle enables nothing; a
    // running main window enables only pause and the three stops.
    const Row rows[] = {
        {false, false, 0, false, "load save add"},
        {false, false, 0, true, "load save add run"},
        {false, false, 1, true, "load save add delete up down run"},
        {false, false, 2, false, "load save add delete"},
        {false, true, 1, true, ""},
        {true, true, 1, true, "pause stopBeforeNext reject saveStep"},
        {true, false, 2, true, "pause stopBeforeNext reject saveStep"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Enabled(BatchButtonStates(row.mainRunning, row.batchRunning, row.selected, row.anyPending)),
                  row.enabled);
    }
}

}  // namespace
}  // namespace vorlix::app
