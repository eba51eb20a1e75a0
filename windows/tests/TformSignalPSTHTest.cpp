// The stimulus PSTH: stacked bands, one common scale, empty channels and the stored bin count.
#include "windows/TformSignalPSTH.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/core/PSTHBins.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"
#include "windows/tests/StoreEdits.h"

namespace vorlix::windows {
namespace {

// SetUp shows the owner and adds four stimuli with no parameter values, so every test starts with
// four bands unless it removes stimuli.
class TformSignalPSTHTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.show();
        for (int i = 0; i < 4; ++i) host.stimuli.Stimuli.emplace_back("s", "s.wav", 0, std::vector<double>{}, std::vector<std::string>{});
    }

    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    QAction item{"Stimulus-PSTH"};
};

TEST_F(TformSignalPSTHTest, FourStimuliShareOneScaleInQuarterBandsFromTheTop) {
    test::AddSelectedSpikes(host.spikes, 0, 1000, 0, 4);
    TformSignalPSTH window(&owner, host, placement, &item);
    // Init builds one band per stimulus, and ShowChannel fills them and names channel 0 as Channel
    // 1 in the title.
    window.Init();
    window.ShowChannel(0);
    EXPECT_EQ(window.windowTitle().toStdString(), "Stimulus-PSTH - Channel 1");
    // 350 ms split into the default 100 bins gives 3.50 ms per bin.
    EXPECT_EQ(window.pnlBinSize->text(), "binsize: 3.50 ms");
    ASSERT_EQ(window.Count(), 4);
    const auto& model = window.Chart().model();
    double largest = 0.0;
    for (int i = 0; i < 4; ++i) {
        const auto& axis = model.axis(window.BandAxis(i));
        // With four stimuli each band takes a quarter: band 0 spans 0 to 25 and band 3 spans 75 to
        // 100.
        EXPECT_DOUBLE_EQ(axis.bandStart(), 25.0 * i);
        EXPECT_DOUBLE_EQ(axis.bandEnd(), 25.0 * (i + 1));
        // Each band counts exactly its stimulus' spikes, with the bins of the plain PSTH.
        std::vector<double> times;
        for (const common::TQDSpike& spike : host.spikes.GetChannelSpikes(0)) {
            // Spike times are scaled by 1000 to the milliseconds of the 350 window.
            if (spike.StimIndex == i) times.push_back(spike.SpikeTime * 1000.0);
        }
        EXPECT_EQ(window.Histogram(i).heights(), PSTHBins::CountTimes(times, 350.0, 100)) << i;
        largest = std::max(largest, window.Histogram(i).largest());
    }
    EXPECT_GT(largest, 0.0);
    EXPECT_EQ(window.Maximum(), largest);
    // Every band axis shares the largest count over all stimuli, so the bands compare on one
    // scale.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(model.axis(window.BandAxis(i)).maximum(), largest);
}

// The histograms are counted on from one refresh to the next: after every change of the store they equal a
// count of all the channel's spikes, and so does the common scale.
TEST_F(TformSignalPSTHTest, HistogramsFollowEveryChangeOfTheStoreBetweenRefreshes) {
    test::AddSelectedSpikes(host.spikes, 0, 300, 0, 4);
    TformSignalPSTH window(&owner, host, placement, &item);
    window.Init();
    window.ShowChannel(0);
    for (const test::StoreEdit& edit : test::StoreEdits()) {
        edit.apply(host.spikes);
        window.ShowChannel(0);
        // A fresh count over the whole channel after each edit shows whether the window's
        // carried-on counts went stale.
        const StimulusHistograms all = StimulusPSTH::Compute(host.spikes.GetChannelSpikes(0), 4, 350.0, window.Bins());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(window.Histogram(i).heights(), all.Counts[static_cast<std::size_t>(i)]) << edit.name;
        }
        EXPECT_EQ(window.Maximum(), all.Largest) << edit.name;
    }
}

TEST_F(TformSignalPSTHTest, NoSelectedSpikesGiveZeroThenOneAfterABinChangeAndEmptyChannelsEmptyEveryBand) {
    test::AddSelectedSpikes(host.spikes, 0, 200, -1, 4);
    TformSignalPSTH window(&owner, host, placement, &item);
    window.Init();
    window.ShowChannel(0);
    // With no spikes counted, the common maximum is 0 on the first show. It becomes 1 once zooming
    // in halves the bins from 100 to 50.
    EXPECT_EQ(window.Maximum(), 0.0);
    window.tbtnZoomIn->click();
    EXPECT_EQ(window.Bins(), 50);
    EXPECT_EQ(window.Maximum(), 1.0);

    test::AddSelectedSpikes(host.spikes, 0, 200, 0, 4);
    window.ShowChannel(0);
    EXPECT_GT(window.Histogram(0).total(), 0.0);
    window.ShowChannel(1);
    // Channel 1 holds no spikes, so every band is emptied rather than keeping channel 0's counts.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(window.Histogram(i).total(), 0.0);
}

TEST_F(TformSignalPSTHTest, AChangedBinCountCarriesOverToTheNextResultAndTheNextStart) {
    {
        TformSignalPSTH window(&owner, host, placement, &item);
        window.Init();
        EXPECT_EQ(window.Bins(), 100);
        // Zooming out doubles the bins from 100 to 200. A later Init and a new window for the same
        // host both keep 200, and the three remaining histograms are rebuilt with it.
        window.tbtnZoomOut->click();
        EXPECT_EQ(window.Bins(), 200);
        host.stimuli.Stimuli.pop_back();
        window.Init();
        EXPECT_EQ(window.Bins(), 200);
        EXPECT_EQ(window.Count(), 3);
        EXPECT_EQ(window.Histogram(2).function().binCount(), 200);
    }
    TformSignalPSTH again(&owner, host, placement, &item);
    again.Init();
    EXPECT_EQ(again.Bins(), 200);

    // Without stimuli nothing zooms.
    host.stimuli.Stimuli.clear();
    again.Init();
    again.tbtnZoomOut->click();
    EXPECT_EQ(again.Bins(), 200);
}

}  // namespace
}  // namespace vorlix::windows
