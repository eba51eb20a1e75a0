// The spike window: paging and captions, run-state enabling, free-search colours, no stale waveforms.
#include "windows/TformSpikes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"
#include "windows/tests/StoreEdits.h"
#include "windows/core/SpikePaging.h"

namespace vorlix::windows {
namespace {

class TformSpikesTest : public ::testing::Test {
protected:
    void SetUp() override { owner.show(); }

    // The window shows channel 0 and its title.
    std::string Show(TformSpikes& window) {
        window.ShowChannel(0);
        return window.windowTitle().toStdString();
    }

    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    QAction item{"Spikes"};
};

TEST_F(TformSpikesTest, PagesThroughFiveThousandSpikesAndDrawsTheNewestFirst) {
    test::AddSelectedSpikes(host.spikes, 0, 5000);
    TformSpikes window(&owner, host, placement, &item);
    ASSERT_EQ(window.MaxNumSpikes(), 2000);
    EXPECT_EQ(Show(window), "Spikes - Channel 1 (2000/5000)");
    EXPECT_EQ(window.ShownWaveforms(), 1999);
    EXPECT_EQ(window.Waveform(0).yValues(), host.spikes.GetSpikeData(0, 4999));
    EXPECT_EQ(window.Waveform(1998).yValues(), host.spikes.GetSpikeData(0, 3001));

    window.tbtnSpikesBack->click();
    EXPECT_EQ(window.Page(), 1);
    EXPECT_EQ(window.windowTitle().toStdString(), "Spikes - Channel 1 (2000/3000)");
    EXPECT_EQ(window.Waveform(0).yValues(), host.spikes.GetSpikeData(0, 2999));

    // On page 2, 5000 - 2 x 2000 is not above the limit: the newest spikes show again, and back is refused.
    window.tbtnSpikesBack->click();
    EXPECT_EQ(window.Page(), 2);
    EXPECT_EQ(window.windowTitle().toStdString(), "Spikes - Channel 1 (2000/5000)");
    window.tbtnSpikesBack->click();
    EXPECT_EQ(window.Page(), 2);
    window.tbtnSpikesForward->click();
    EXPECT_EQ(window.Page(), 1);
}

// The selected spikes are noted from one refresh to the next: after every change of the store the window
// draws what a visit of all the channel's spikes draws.
TEST_F(TformSpikesTest, DrawnSpikesFollowEveryChangeOfTheStoreBetweenRefreshes) {
    test::AddSelectedSpikes(host.spikes, 0, 300, 0, 4);
    TformSpikes window(&owner, host, placement, &item);
    Show(window);
    for (const test::StoreEdit& edit : test::StoreEdits()) {
        edit.apply(host.spikes);
        const SpikePage all = SpikePaging::Visit(host.spikes.GetChannelSpikes(0), {.Channel = 0});
        EXPECT_EQ(Show(window), all.Caption) << edit.name;
        ASSERT_EQ(window.ShownWaveforms(), static_cast<int>(all.Drawn.size())) << edit.name;
        for (std::size_t k = 0; k < all.Drawn.size(); ++k) {
            EXPECT_EQ(window.Waveform(static_cast<int>(k)).yValues(), host.spikes.GetSpikeData(0, all.Drawn[k].Index))
                << edit.name << ", waveform " << k;
        }
    }
}

// A host whose colour of cluster 1 changes as the colour settings change it, without an edit of the store.
class RecolouringHost : public test::FakeAnalysisHost {
public:
    QColor GetClusterColor(int cluster) const override {
        return cluster == 1 ? colorOfOne : FakeAnalysisHost::GetClusterColor(cluster);
    }
    QColor colorOfOne = Qt::green;
};

// Spikes of one epoch on channel 0, each of another height from base up, in cluster 1.
void AddEpoch(common::TQDSpikes& spikes, int epoch, int count, double base) {
    std::vector<int> positions;
    std::vector<double> heights;
    for (int k = 0; k < count; ++k) {
        positions.push_back(100 + 160 * k);
        heights.push_back(base + 0.01 * k);
    }
    const int first = spikes.GetSpikeCount(0);
    test::AddSpikes(spikes, 0, positions, 0, epoch, heights);
    for (int i = first; i < spikes.GetSpikeCount(0); ++i) spikes.SetCluster(0, i, 1);
}

// The window keeps the waveforms it drew from one refresh to the next: after every change of the spikes or of
// their colours its waveforms and its picture are those of a window made afresh for the same spikes.
TEST_F(TformSpikesTest, KeptWaveformsShowWhatAFreshWindowShowsAfterEveryChange) {
    RecolouringHost recolouring;
    common::TQDSpikes& spikes = recolouring.spikes;
    recolouring.GetIni().WriteInteger("Settings", "MaxNumSpikes", 60);
    AddEpoch(spikes, 0, 25, 0.6);
    AddEpoch(spikes, 1, 25, 0.9);
    TformSpikes window(&owner, recolouring, placement, &item);
    int channel = 0;
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"new spikes", [&] { AddEpoch(spikes, 2, 20, 1.2); }},
        // As many spikes in the same colours as before, other ones at the same places.
        {"an epoch detected again with other heights", [&] {
             spikes.Remove(0, 1);
             AddEpoch(spikes, 1, 25, 0.85);
         }},
        {"spikes renumbered", [&] {
             spikes.SetCluster(0, spikes.GetSpikeCount(0) - 3, 0);
             spikes.SetCluster(0, 31, 0);
         }},
        {"a cluster's colour changed", [&] { recolouring.colorOfOne = Qt::blue; }},
        // As many spikes at the same indexes on the other channel, each in the colour of its twin here, other heights.
        {"the other channel shown", [&] {
             std::vector<int> positions;
             std::vector<double> heights;
             for (int k = 0; k < spikes.GetSpikeCount(0); ++k) {
                 positions.push_back(100 + 160 * (k % 100));
                 heights.push_back(0.5 + 0.005 * k);
             }
             test::AddSpikes(spikes, 1, positions, 0, 5, heights);
             for (int i = 0; i < spikes.GetSpikeCount(1); ++i) spikes.SetCluster(1, i, spikes.GetCluster(0, i));
             channel = 1;
         }},
        {"the first channel shown again", [&] { channel = 0; }},
        {"more spikes than shown: the oldest leave", [&] {
             AddEpoch(spikes, 3, 15, 0.7);
             AddEpoch(spikes, 4, 10, 1.1);
         }},
        {"an epoch removed", [&] { spikes.Remove(0, 3); }},
        {"the newest epoch removed", [&] { spikes.Remove(0, 4); }},
        {"the store cleared and detected again with other heights", [&] {
             spikes.Clear();
             AddEpoch(spikes, 0, 25, 0.65);
             AddEpoch(spikes, 1, 25, 0.95);
             AddEpoch(spikes, 2, 20, 1.25);
         }},
        {"new spikes after that", [&] { AddEpoch(spikes, 3, 12, 0.8); }},
    };
    const auto show = [&channel](TformSpikes& window) {
        window.resize(500, 400);
        window.ShowChannel(channel);
        QApplication::processEvents();
    };
    show(window);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        show(window);
        QAction freshItem{"Spikes"};
        TformSpikes fresh(&owner, recolouring, placement, &freshItem);
        show(fresh);
        EXPECT_EQ(window.windowTitle(), fresh.windowTitle());
        ASSERT_EQ(window.ShownWaveforms(), fresh.ShownWaveforms());
        for (int k = 0; k < fresh.ShownWaveforms(); ++k) {
            ASSERT_EQ(window.Waveform(k).yValues(), fresh.Waveform(k).yValues()) << "waveform " << k;
            ASSERT_EQ(window.Waveform(k).color(), fresh.Waveform(k).color()) << "waveform " << k;
        }
        EXPECT_TRUE(window.Chart().grab().toImage() == fresh.Chart().grab().toImage());
    }
}

TEST_F(TformSpikesTest, DuringARunPagingAndPlotAreDisabledAndClicksIgnored) {
    test::AddSelectedSpikes(host.spikes, 0, 5000);
    TformSpikes window(&owner, host, placement, &item);
    host.engineStarted = true;
    Show(window);
    EXPECT_FALSE(window.btnPlot->isEnabled());
    EXPECT_FALSE(window.tbtnSpikesBack->isEnabled());
    EXPECT_FALSE(window.tbtnSpikesForward->isEnabled());
    window.tbtnSpikesClick(true);
    EXPECT_EQ(window.Page(), 0);
    host.engineStarted = false;
    Show(window);
    EXPECT_TRUE(window.btnPlot->isEnabled());
    EXPECT_TRUE(window.tbtnSpikesBack->isEnabled());
}

TEST_F(TformSpikesTest, FreeSearchDrawsUnselectedSpikesGreyWithASingleCount) {
    test::AddSelectedSpikes(host.spikes, 0, 10, 5);
    for (int i = 0; i < 10; i += 2) host.spikes.SetCluster(0, i, -1);
    host.freeSearch = true;
    TformSpikes window(&owner, host, placement, &item);
    EXPECT_EQ(Show(window), "Spikes - Channel 1 (10)");
    ASSERT_EQ(window.ShownWaveforms(), 10);
    for (int k = 0; k < 10; ++k) {
        const int spike = 9 - k;
        EXPECT_EQ(window.Waveform(k).color(), spike % 2 == 0 ? QColor("#808080") : QColor("#0000FF")) << spike;
    }
    host.freeSearch = false;
    EXPECT_EQ(Show(window), "Spikes - Channel 1 (5/10)");
    EXPECT_EQ(window.ShownWaveforms(), 5);
}

TEST_F(TformSpikesTest, OnlyTheSeriesOfThisPassStayVisible) {
    test::AddSelectedSpikes(host.spikes, 0, 3000);
    TformSpikes window(&owner, host, placement, &item);
    Show(window);
    ASSERT_EQ(window.ShownWaveforms(), 1999);

    // "Plot current epoche only" after a full page: only the reviewed epoch's spikes remain.
    int review = 29;
    window.SetReviewEpoch([&] { return review; });
    window.SetReviewAvailable(true);
    window.cbPlotEpocheSpikesOnly->click();
    EXPECT_EQ(window.ShownWaveforms(), 100);
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(window.Waveform(k).yValues(), host.spikes.GetSpikeData(0, 2999 - k));
    }
    review = 5;  // outside the page: nothing is drawn
    window.btnPlot->click();
    EXPECT_EQ(window.ShownWaveforms(), 0);

    // A cluster change that leaves fewer spikes hides the rest.
    window.cbPlotEpocheSpikesOnly->click();
    for (int i = 0; i < 3000; ++i) host.spikes.SetCluster(0, i, i < 10 ? 0 : -1);
    EXPECT_EQ(Show(window), "Spikes - Channel 1 (10/3000)");
    EXPECT_EQ(window.ShownWaveforms(), 10);

    // Another channel without spikes: an empty chart.
    window.ShowChannel(1);
    EXPECT_EQ(window.ShownWaveforms(), 0);
    EXPECT_EQ(window.windowTitle().toStdString(), "Spikes - Channel 2 (0/0)");
    EXPECT_DOUBLE_EQ(window.Threshold(), 0.2);
}

TEST_F(TformSpikesTest, AxesFollowTheSpikeWindowAndNothingDrawsWhileHidden) {
    TformSpikes window(&owner, host, placement, &item);
    window.InitAxes();
    const auto& model = window.Chart().model();
    EXPECT_DOUBLE_EQ(model.axis(platform::chart::TopAxis).maximum(), 119.0);
    EXPECT_DOUBLE_EQ(model.axis(platform::chart::BottomAxis).maximum(), 2.5);
    EXPECT_EQ(placement.calls.back(), "LoadAxes formSpikes");

    test::AddSelectedSpikes(host.spikes, 0, 10);
    window.hide();
    window.ShowChannel(0);
    EXPECT_EQ(window.ShownWaveforms(), 0);
}

}  // namespace
}  // namespace vorlix::windows
