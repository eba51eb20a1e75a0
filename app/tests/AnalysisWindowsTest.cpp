// The analysis windows registered with the main window: made once, toggled by their menu items in all three
// window modes, cluster windows on demand with the strip's axes and one active selection, the batch window.
#include <QAction>
#include <QCoreApplication>
#include <QToolBar>

#include "WindowModeFixture.h"
#include "app/TformBatch.h"
#include "platform/chart/ChartWidget.h"
#include "windows/TformCluster.h"
#include "windows/TformPSTH.h"
#include "windows/TformSignalPSTH.h"
#include "windows/TformSpikes.h"
#include "windows/TformStimuli.h"

namespace vorlix::app::test {
namespace {

// The suite is run once for each window mode given by AllWindowModes.
class AnalysisWindowsTest : public WindowModeTest {};

// Each of the four fixed windows starts visible with its menu item checked. One trigger unchecks
// the item and hides the frame returned by FrameOf; a second trigger shows both the frame and the
// window again.
TEST_P(AnalysisWindowsTest, FixedWindowsAreMadeOnceAndToggleWithTheirMenuItems) {
    TformQuandor& w = MakeShown();
    ASSERT_TRUE(w.WindowsExist());
    const std::vector<std::pair<QWidget*, std::string>> windows = {
        {registered->formStimuli, "miStimuli"},
        {registered->formSpikes, "miSpikes"},
        {registered->formPSTH, "miPSTH"},
        {registered->formSignalPSTH, "miSignalPSTH"}};
    for (const auto& [window, item] : windows) {
        ASSERT_NE(window, nullptr) << item;
        QAction* action = w.Action(item);
        EXPECT_TRUE(action->isChecked()) << item;
        EXPECT_TRUE(window->isVisible()) << item;
        action->trigger();
        EXPECT_FALSE(action->isChecked()) << item;
        EXPECT_FALSE(w.FrameOf(*window)->isVisible()) << item;
        action->trigger();
        EXPECT_TRUE(w.FrameOf(*window)->isVisible()) << item;
        EXPECT_TRUE(window->isVisible()) << item;
    }
    // The PSTH starts with one channel selection, and the spikes title shows channel 1 with counts
    // 0/0 before any data.
    EXPECT_EQ(registered->formPSTH->Selections().Channels.size(), 1u);
    EXPECT_EQ(registered->formSpikes->windowTitle(), "Spikes - Channel 1 (0/0)");
    // Channel index 0 is titled "Channel 1" in both PSTH windows.
    w.SetEvaluationChannel(0);
    EXPECT_EQ(registered->formPSTH->windowTitle(), "PSTH - Channel 1");
    EXPECT_EQ(registered->formSignalPSTH->windowTitle(), "Stimulus-PSTH - Channel 1");
}

TEST_P(AnalysisWindowsTest, ClusterWindowsTakeTheStripRangeAndOnlyOneHasItsSelectionOn) {
    TformQuandor& w = MakeShown();
    // The hook returns the range -0.4 .. 0.6 for every strip, whatever argument it gets.
    w.Hooks().stripRange = [](int) -> std::optional<std::pair<double, double>> { return std::make_pair(-0.4, 0.6); };
    w.CreateClusterWindow(1, 0, 2);  // Peak1 over TotalAmp
    w.CreateClusterWindow(5, 1, 2);  // PeakToPeak over Peak1
    const std::vector<QWidget*> list = w.ClusterWindowList();
    ASSERT_EQ(list.size(), 2u);
    windows::TformCluster* first = AnalysisWindows::Cluster(list[0]);
    windows::TformCluster* second = AnalysisWindows::Cluster(list[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The object name joins the two parameter names behind "Cluster_", x first.
    EXPECT_EQ(first->objectName(), "Cluster_Peak1_TotalAmp");
    EXPECT_EQ(first->windowTitle(), "Clusterplot - Channel 1 (0/0)");
    // Only the window made first has its selection on.
    EXPECT_TRUE(first->IsSelectionActive());
    EXPECT_FALSE(second->IsSelectionActive());

    // Peak1 on the bottom axis takes the strip range, while TotalAmp on the left axis spans 0..1.
    const auto& a = first->Chart().model();
    EXPECT_DOUBLE_EQ(a.axis(platform::chart::BottomAxis).minimum(), -0.4);
    EXPECT_DOUBLE_EQ(a.axis(platform::chart::BottomAxis).maximum(), 0.6);
    EXPECT_DOUBLE_EQ(a.axis(platform::chart::LeftAxis).minimum(), 0.0);
    EXPECT_DOUBLE_EQ(a.axis(platform::chart::LeftAxis).maximum(), 1.0);
    const auto& b = second->Chart().model();
    // PeakToPeak keeps its registered axis.
    EXPECT_DOUBLE_EQ(b.axis(platform::chart::BottomAxis).maximum(), w.GetSpikes().Parameters.Max[5]);
    EXPECT_DOUBLE_EQ(b.axis(platform::chart::LeftAxis).minimum(), -0.4);

    // Activating the second window turns the first one off, so only one selection is on at a time.
    w.SetActiveClusterWindow(*second);
    EXPECT_FALSE(first->IsSelectionActive());
    EXPECT_TRUE(second->IsSelectionActive());

    // The QPointer becomes null once the window is deleted. Sending the posted deferred deletes
    // shows that closing deletes the window and drops it from the list.
    QPointer<QWidget> closed(first);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(w.ClusterWindowList().size(), 1u);
}

TEST_P(AnalysisWindowsTest, TheBatchWindowShowsItselfWithEveryToolButtonOutsideTheOverflow) {
    TformQuandor& w = MakeShown();
    w.btnBatchClick();
    ASSERT_NE(w.BatchWindow, nullptr);
    TformBatch& batch = *w.BatchWindow;
    QCoreApplication::processEvents();  // the layouts
    EXPECT_TRUE(batch.isVisible());
    // The tool bar needs its whole width for every button; less moves buttons into the overflow menu.
    const auto* tools = batch.findChild<QToolBar*>("tb");
    ASSERT_NE(tools, nullptr);
    // The tool bar is at least as wide as its size hint, so no button lands in the overflow menu.
    EXPECT_GE(tools->width(), tools->sizeHint().width());
}

// WindowModeName names each mode's instance.
INSTANTIATE_TEST_SUITE_P(Modes, AnalysisWindowsTest, AllWindowModes(), WindowModeName);

}  // namespace
}  // namespace vorlix::app::test
