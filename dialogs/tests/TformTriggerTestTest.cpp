// The trigger test window: the counts it shows and the clean-up after closing or a failed start.
#include <QPushButton>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "dialogs/TformTriggerTest.h"
#include "platform/core/VxError.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

class TformTriggerTestTest : public test::DialogFixture {
protected:
    // Each test builds its own dialog on the fixture's host, so the host's recorded calls and
    // state reach this dialog through that reference.
    TformTriggerTest dialog{host};
};

TEST_F(TformTriggerTestTest, ShowsTheCountsAndRestoresTheStateWhenClosed) {
    // The same dialog is opened and closed once for each earlier state 0, 1 and 2, so the last
    // expected call "SetState <earlier>" shows that closing restores whatever state was set
    // before, not a fixed one.
    for (const int earlier : {0, 1, 2}) {
        SCOPED_TRACE(earlier);
        host.state = earlier;
        host.calls.clear();
        // The fake start switches to state 5, so the expected calls show that 5 is set between the
        // start and the stop.
        host.startTriggerTest = [&] { host.SetState(5); };
        // A non-zero count makes the check after closing show that closing clears the epoch store.
        store.EpochCounter = 3;
        std::vector<std::string> shown;
        bool timerRuns = false;
        windows::test::WhileModal([&] {
            // Read inside the modal run, because once Execute returns the timer is stopped and
            // Running is false again.
            timerRuns = dialog.Running && dialog.Timer->isActive();
            const auto look = [&] {
                dialog.TimerTick();
                shown.push_back(dialog.RowValue(2) + "/" + dialog.RowValue(3));
            };
            look();  // right after the start both counters are 0
            store.TriggersOut = 4;
            look();
            store.TriggersIn = 3;
            look();
            dialog.btnOk->click();
        });
        dialog.Execute("Trigger Out", "Trigger In");
        EXPECT_TRUE(timerRuns);
        // With TriggersOut 0 and then 4, the first column reads "1" and "5", one more than the
        // store's value, while the second column shows TriggersIn as it is: 0, then 3.
        EXPECT_EQ(shown, (std::vector<std::string>{"1/0", "5/0", "5/3"}));
        EXPECT_EQ(dialog.RowValue(0), "Trigger Out");
        EXPECT_EQ(dialog.RowValue(1), "Trigger In");
        EXPECT_EQ(host.calls, (std::vector<std::string>{"StartTriggerTest", "SetState 5", "btnStopClick",
                                                        "SetState " + std::to_string(earlier)}));
        EXPECT_EQ(host.state, earlier);
        EXPECT_EQ(store.EpochCounter.load(), 0);  // the epoch store was cleared
        EXPECT_FALSE(dialog.Running);
        EXPECT_FALSE(dialog.Timer->isActive());
        // Zeroing the counters lets the next round start from the same "1/0" first reading.
        store.TriggersOut = 0;
        store.TriggersIn = 0;
    }
}

TEST_F(TformTriggerTestTest, FailedStartCleansUpAndPassesTheErrorOn) {
    host.state = 2;
    host.startTriggerTest = [&] {
        host.SetState(5);
        // The throw comes after SetState(5), so the clean-up must undo a state change that has
        // already happened.
        throw platform::VxError("error preparing trigger test!");
    };
    bool shown = false;
    windows::test::WhileModal([&] {
        // A visible dialog here would mean the window opened despite the failed start; accept()
        // ends any modal run that did start.
        shown = dialog.isVisible();
        dialog.accept();
    });
    try {
        dialog.Execute("Trigger Out", "Trigger In");
        ADD_FAILURE() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "error preparing trigger test!");
    }
    QApplication::processEvents();
    EXPECT_FALSE(shown);
    // Even when the start fails, the stop runs and state 2 is restored before the error reaches
    // the caller.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"StartTriggerTest", "SetState 5", "btnStopClick", "SetState 2"}));
    EXPECT_FALSE(dialog.Running);
}

}  // namespace
}  // namespace vorlix::dialogs
