// The cluster plot: rectangles drawn and removed with the mouse, slots, the single active window, clearing and closing.
#include "windows/TformCluster.h"

#include <QApplication>
#include <QLayout>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

constexpr int kPeakPos = 3;
constexpr int kPeakNeg = 4;

class TformClusterTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.show();
        // 100 spikes on channel 0 along a line: PeakPos h in 0.55 .. 0.946, PeakNeg -h/2.
        AddEpoch(0, 100, 0.55);
        host.onUpdateClusterColors = [this] {
            for (TformCluster* w : windows) w->UpdateColors();
        };
        host.onSetActiveClusterWindow = [this](QWidget& target) {
            for (TformCluster* w : windows) w->SetSelectionActive(w == &target);
        };
    }

    // Spikes of one epoch on channel 0 with heights from base up in steps of 0.004.
    void AddEpoch(int epoch, int count, double base) {
        std::vector<int> positions;
        std::vector<double> heights;
        for (int k = 0; k < count; ++k) {
            positions.push_back(100 + 160 * k);
            heights.push_back(base + 0.004 * k);
        }
        test::AddSpikes(host.spikes, 0, positions, 0, epoch, heights);
    }

    TformCluster& Make(int x, int y) {
        auto& window = *owned.emplace_back(std::make_unique<TformCluster>(&owner, host, placement, x, y));
        window.Init(2, windows.empty());
        windows.push_back(&window);
        window.ShowChannel(0);
        window.resize(1000, 600);
        QApplication::processEvents();
        window.Chart().relayout();
        return window;
    }

    void Draw(TformCluster& w, double x0, double y0, double x1, double y1, Qt::MouseButton button = Qt::LeftButton) {
        test::Drag(w.Chart(), test::PixelOf(w.Chart(), x0, y0), test::PixelOf(w.Chart(), x1, y1), button);
    }

    std::vector<int32_t> Clusters(int channel = 0) {
        std::vector<int32_t> numbers;
        for (const common::TQDSpike& s : host.spikes.GetChannelSpikes(channel)) numbers.push_back(s.Cluster);
        return numbers;
    }

    // Cluster numbers expected when spikes with PeakPos <= edge get `low` and the rest `high`.
    std::vector<int32_t> Split(double edge, int32_t low, int32_t high) {
        std::vector<int32_t> numbers;
        for (const common::TQDSpike& s : host.spikes.GetChannelSpikes(0)) numbers.push_back(s.Max <= edge ? low : high);
        return numbers;
    }

    // True when another thread can take the main window's lock now.
    bool LockFreeForOthers() {
        bool free = false;
        std::thread other([&] {
            if (host.lock.try_lock()) {
                free = true;
                host.lock.unlock();
            }
        });
        other.join();
        return free;
    }

    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    std::vector<std::unique_ptr<TformCluster>> owned;
    std::vector<TformCluster*> windows;
};

TEST_F(TformClusterTest, ARectangleAroundAllPointsTakesSlotFiveAndARightClickRemovesJustItsCluster) {
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    EXPECT_EQ(w.objectName(), "Cluster_PeakPos_PeakNeg");
    EXPECT_TRUE(w.IsSelectionActive());
    EXPECT_EQ(w.Points().count(), 100u);
    EXPECT_EQ(Clusters(), std::vector<int32_t>(100, -1));

    Draw(w, 0.5, -0.5, 0.7, -0.2);
    EXPECT_TRUE(w.Selections()[0].Selections[5].Active);
    EXPECT_TRUE(w.Shape(5).visible());
    EXPECT_EQ(Clusters(), Split(0.7, 5, -1));
    const std::vector<int32_t> numbers = Clusters();
    const int inFive = static_cast<int>(std::count(numbers.begin(), numbers.end(), 5));
    EXPECT_EQ(w.windowTitle().toStdString(), "Clusterplot - Channel 1 (" + std::to_string(inFive) + "/100)");

    // The second one takes slot 4; where both hold a point the lower slot wins.
    Draw(w, 0.68, -0.5, 0.99, -0.2);
    EXPECT_TRUE(w.Selections()[0].Selections[4].Active);
    EXPECT_EQ(Clusters(), Split(0.68, 5, 4));
    EXPECT_EQ(w.Points().count(), 100u);

    // A right click on the second rectangle removes it alone and applies the first again.
    const QPointF inFour = test::PixelOf(w.Chart(), 0.9, -0.3);
    test::SendMouse(w.Chart(), QEvent::MouseButtonPress, inFour, Qt::RightButton, Qt::RightButton);
    test::SendMouse(w.Chart(), QEvent::MouseButtonRelease, inFour, Qt::RightButton, Qt::NoButton);
    EXPECT_FALSE(w.Selections()[0].Selections[4].Active);
    EXPECT_TRUE(w.Selections()[0].Selections[5].Active);
    EXPECT_EQ(Clusters(), Split(0.7, 5, -1));
}

// Between two refreshes the shown channel's spikes may be removed, replaced or renumbered, not only added:
// the points and their colours follow the store each time, with a rectangle numbering the spikes.
TEST_F(TformClusterTest, PointsAndColoursFollowSpikesRemovedReplacedOrRenumberedBetweenRefreshes) {
    const auto addEpoch = [this](int epoch, double base) { AddEpoch(epoch, 50, base); };
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"spikes appended", [&] { addEpoch(1, 0.6); }},
        {"the first epoch removed", [&] { host.spikes.Remove(0, 0); }},
        {"cleared and filled again as many with other heights", [&] {
             host.spikes.Clear();
             addEpoch(0, 0.75);
         }},
        {"a spike renumbered", [&] { host.spikes.SetCluster(0, 3, 2); }},
    };
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    Draw(w, 0.5, -0.5, 0.7, -0.2);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        w.ShowChannel(0);
        const common::SpikeList& list = host.spikes.GetChannelSpikes(0);
        ASSERT_EQ(w.Points().count(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(w.Points().point(i), QPointF(list[i].GetParameter(kPeakPos), list[i].GetParameter(kPeakNeg))) << i;
            ASSERT_EQ(w.Points().colorOf(i), host.GetClusterColor(list[i].Cluster).rgb()) << i;
        }
        // Every spike carries the number the rectangle gives its point, a renumbered one again too.
        std::vector<double> xs;
        std::vector<double> ys;
        for (const common::TQDSpike& spike : list) {
            xs.push_back(spike.GetParameter(kPeakPos));
            ys.push_back(spike.GetParameter(kPeakNeg));
        }
        EXPECT_EQ(Clusters(), ClusterRules::Apply(xs, ys, w.Selections()[0].Selections, false));
    }
}

// Every cluster window keeps its points from one refresh to the next while the spikes keep their values: after
// spikes are added, renumbered by the active window's rectangle or reset, removed or detected again, each window's
// points and colours are those of a window made afresh for the same spikes.
TEST_F(TformClusterTest, KeptPointsShowWhatAFreshWindowShowsAfterEveryChange) {
    const auto addEpoch = [this](int epoch, double base) { AddEpoch(epoch, 40, base); };
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    TformCluster& active = Make(kPeakPos, kPeakNeg);
    TformCluster& other = Make(kPeakNeg, kPeakPos);
    const Row rows[] = {
        {"new spikes", [&] { addEpoch(1, 0.6); }},
        {"a rectangle renumbers spikes", [&] { Draw(active, 0.5, -0.5, 0.7, -0.2); }},
        {"new spikes numbered by the rectangle", [&] { addEpoch(2, 0.65); }},
        {"numbers reset", [&] { host.spikes.ResetClusters(0); }},
        {"an epoch removed", [&] { host.spikes.Remove(0, 1); }},
        {"an epoch detected again with other heights", [&] {
             host.spikes.Remove(0, 2);
             addEpoch(2, 0.62);
         }},
        {"detected again with other heights", [&] {
             host.spikes.Clear();
             addEpoch(0, 0.7);
             addEpoch(1, 0.55);
         }},
        {"new spikes after that", [&] { addEpoch(3, 0.8); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        for (TformCluster* w : windows) w->ShowChannel(0);
        for (TformCluster* w : {&active, &other}) {
            TformCluster fresh(&owner, host, placement, w->XIndex(), w->YIndex());
            fresh.Init(2, false);
            fresh.ShowChannel(0);
            ASSERT_EQ(w->Points().count(), fresh.Points().count());
            for (std::size_t i = 0; i < fresh.Points().count(); ++i) {
                ASSERT_EQ(w->Points().point(i), fresh.Points().point(i)) << i;
                ASSERT_EQ(w->Points().colorOf(i), fresh.Points().colorOf(i)) << i;
            }
        }
    }
}

TEST_F(TformClusterTest, NarrowRectanglesAreDiscardedAndSixActiveSlotsDrawNothingMore) {
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    host.calls.clear();
    // The axes span 2: a rectangle narrower than 0.04 in either direction goes.
    Draw(w, 0.6, -0.5, 0.63, -0.2);
    Draw(w, 0.6, -0.5, 0.9, -0.47);
    for (int k = 0; k < 6; ++k) EXPECT_FALSE(w.Selections()[0].Selections[static_cast<std::size_t>(k)].Active) << k;
    EXPECT_FALSE(w.Shape(5).visible());
    EXPECT_EQ(host.Count("UpdateClusterColors"), 0);

    for (int k = 0; k < 6; ++k) Draw(w, -0.9 + 0.1 * k, 0.1, -0.85 + 0.1 * k, 0.9);
    const auto before = w.Selections()[0].Selections;
    Draw(w, 0.5, -0.5, 0.99, -0.2);
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(w.Selections()[0].Selections[static_cast<std::size_t>(k)].Active);
        EXPECT_EQ(w.Selections()[0].Selections[static_cast<std::size_t>(k)].X0, before[static_cast<std::size_t>(k)].X0);
    }
    EXPECT_EQ(Clusters(), std::vector<int32_t>(100, -1));
}

TEST_F(TformClusterTest, SelectAllOnNoSelectionGivesZeroUntilARectangleIsActive) {
    host.GetIni().WriteString("Settings", "SelectAllOnNoSelection", "1");
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    EXPECT_EQ(Clusters(), std::vector<int32_t>(100, 0));
    Draw(w, 0.5, -0.5, 0.7, -0.2);
    EXPECT_EQ(Clusters(), Split(0.7, 5, -1));
}

TEST_F(TformClusterTest, SwitchingOffKeepsNumbersClosingResetsTheChannelsWhoseSelectionWasOn) {
    TformCluster& first = Make(kPeakPos, kPeakNeg);
    TformCluster& second = Make(1, 2);
    EXPECT_TRUE(first.IsSelectionActive());
    EXPECT_FALSE(second.IsSelectionActive());
    Draw(first, 0.5, -0.5, 0.7, -0.2);
    const auto numbers = Clusters();

    // Releasing the button is refused; switching the selection off elsewhere keeps the numbers.
    first.tbtnSelActive->click();
    EXPECT_TRUE(first.IsSelectionActive());
    first.SetSelectionActive(false);
    EXPECT_EQ(Clusters(), numbers);
    EXPECT_FALSE(first.Shape(5).visible());
    second.tbtnSelActive->click();
    EXPECT_TRUE(second.IsSelectionActive());
    EXPECT_FALSE(first.IsSelectionActive());

    // Closing resets the channels whose selection was on in it, with the lock free during the refresh.
    first.SetSelectionActive(true);
    test::AddSelectedSpikes(host.spikes, 1, 10, 3);
    bool lockFreeDuringRefresh = false;
    host.onUpdateClusterColors = [&] { lockFreeDuringRefresh = LockFreeForOthers(); };
    host.calls.clear();
    EXPECT_FALSE(first.close());
    EXPECT_EQ(Clusters(0), std::vector<int32_t>(100, -1));
    EXPECT_EQ(Clusters(1), std::vector<int32_t>(10, 3));
    EXPECT_TRUE(lockFreeDuringRefresh);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"UpdateClusterColors", "SetModified", "CloseClusterWindow"}));
    EXPECT_FALSE(first.isVisible());
}

TEST_F(TformClusterTest, ClearingResetsTheShownChannelUnderTheLockAndAppliesAfterIt) {
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    Draw(w, 0.5, -0.5, 0.99, -0.2);
    EXPECT_EQ(Clusters(), std::vector<int32_t>(100, 5));
    bool lockFreeDuringRefresh = false;
    host.onUpdateClusterColors = [&] {
        lockFreeDuringRefresh = LockFreeForOthers();
        w.UpdateColors();
    };
    w.tbtnSelClear->click();
    EXPECT_TRUE(lockFreeDuringRefresh);
    EXPECT_EQ(Clusters(), std::vector<int32_t>(100, -1));
    EXPECT_FALSE(w.Shape(5).visible());
    EXPECT_FALSE(w.Selections()[0].Selections[5].Active);
    EXPECT_EQ(w.windowTitle().toStdString(), "Clusterplot - Channel 1 (0/100)");

    // The ini section keeps the parameter identifiers when the window goes.
    owned.clear();
    windows.clear();
    EXPECT_EQ(host.GetIni().ReadString("Cluster_PeakPos_PeakNeg", "X", ""), "PeakPos");
    EXPECT_EQ(host.GetIni().ReadString("Cluster_PeakPos_PeakNeg", "Y", ""), "PeakNeg");
}

// Selections given back by a loaded result: the shown channel's rectangles are shown and applied when its
// selection is on; with it off the button goes up and the numbers stay; a short slot list gets six slots.
TEST_F(TformClusterTest, RestoredSelectionsAreShownAndAppliedOnlyWhenTheShownChannelsSelectionIsOn) {
    TformCluster& w = Make(kPeakPos, kPeakNeg);
    std::vector<common::ClusterChannelSelection> restored(2);
    restored[0].Active = true;
    restored[0].Selections[2] = {0.5, 0.7, -0.5, -0.2, true};
    restored[1].Active = true;
    restored[1].Selections.resize(3);
    w.SetSelections(restored);
    EXPECT_TRUE(w.IsSelectionActive());
    EXPECT_TRUE(w.Shape(2).visible());
    EXPECT_EQ(Clusters(), Split(0.7, 2, -1));
    EXPECT_EQ(w.Selections()[1].Selections.size(), 6u);

    const std::vector<int32_t> before = Clusters();
    restored[0].Active = false;
    w.SetSelections(restored);
    EXPECT_FALSE(w.IsSelectionActive());
    EXPECT_FALSE(w.Shape(2).visible());
    EXPECT_EQ(Clusters(), before);
    EXPECT_TRUE(w.Selections()[0].Selections[2].Active);
}

}  // namespace
}  // namespace vorlix::windows
