// The PSTH window: bins and labels, counts, drawing the two windows with the mouse, entry by numbers.
#include "windows/TformPSTH.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"
#include "windows/tests/StoreEdits.h"
#include "windows/core/PSTHBins.h"

namespace vorlix::windows {
namespace {

namespace chart = platform::chart;

class TformPSTHTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner.show();
        window.Init(2);
        window.resize(1000, 600);
        QApplication::processEvents();
        window.Chart().relayout();
    }

    // Enters the text in the next number entry and chooses Ok, or Escape when Ok stays disabled.
    void Enter(const QString& text) {
        test::WhileModal([this, text] {
            dialog.led1->setText(text);
            if (dialog.btnOk->isEnabled()) {
                dialog.btnOk->click();
            } else {
                dialog.reject();
            }
        });
    }

    QPointF At(double ms) { return test::PixelOf(window.Chart(), ms, 0.5); }

    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    TformSetParameters dialog{&owner};
    QAction item{"PSTH"};
    TformPSTH window{&owner, host, placement, &item, &dialog};
};

TEST_F(TformPSTHTest, BinsFromTheSettingZoomAndEnteredWidths) {
    EXPECT_EQ(window.Bins(), 350);
    EXPECT_EQ(window.lblBinSize->text(), "  binsize: 1.00 ms");
    std::vector<int> steps;
    for (int i = 0; i < 8; ++i) {
        window.tbtnZoomIn->click();
        steps.push_back(window.Bins());
    }
    EXPECT_EQ(steps, (std::vector<int>{175, 87, 43, 21, 10, 5, 2, 2}));

    Enter("2.5");
    window.tbtnBinSize->click();
    EXPECT_EQ(window.Bins(), 140);
    EXPECT_EQ(window.lblBinSize->text(), "  binsize: 2.50 ms");
    for (const QString refused : {"0", "-1", "1e9", "nan"}) {
        Enter(refused);
        window.tbtnBinSize->click();
        EXPECT_EQ(window.Bins(), 140) << refused.toStdString();
    }

    // A bin size in the settings that is no whole number above 0 counts as 1.
    host.GetIni().WriteString("Settings", "PSTHBinSize", "-2");
    window.Init(2);
    EXPECT_EQ(window.Bins(), 350);
    host.GetIni().WriteString("Settings", "PSTHBinSize", "5");
    window.Init(2);
    EXPECT_EQ(window.Bins(), 70);
}

TEST_F(TformPSTHTest, CountsEqualAnIndependentHistogramOfTheSelectedSpikes) {
    test::AddSelectedSpikes(host.spikes, 0, 700);
    for (int i = 0; i < 700; i += 3) host.spikes.SetCluster(0, i, -1);
    window.ShowChannel(0, false);
    EXPECT_EQ(window.windowTitle().toStdString(), "PSTH - Channel 1");
    std::vector<double> expected(350, 0.0);
    for (const common::TQDSpike& spike : host.spikes.GetChannelSpikes(0)) {
        if (spike.Cluster < 0) continue;
        const double ms = spike.SpikeTime * 1000.0;
        const double width = 350.0 / 350;
        expected[static_cast<std::size_t>(ms == 350.0 ? 349 : std::floor(ms / width))] += 1.0;
    }
    EXPECT_EQ(window.Heights(), expected);

    // Without selected spikes, and on a channel without spikes, the histogram is empty.
    for (int i = 0; i < 700; ++i) host.spikes.SetCluster(0, i, -1);
    window.ShowChannel(0, false);
    EXPECT_EQ(window.Heights(), std::vector<double>(350, 0.0));
    window.ShowChannel(1, false);
    EXPECT_TRUE(window.Heights().empty());
}

// The bars are counted on from one refresh to the next: after every change of the store they equal a count
// of all the channel's spikes.
TEST_F(TformPSTHTest, CountsFollowEveryChangeOfTheStoreBetweenRefreshes) {
    test::AddSelectedSpikes(host.spikes, 0, 300, 0, 4);
    window.ShowChannel(0, false);
    for (const test::StoreEdit& edit : test::StoreEdits()) {
        edit.apply(host.spikes);
        window.ShowChannel(0, false);
        const std::vector<double> all = PSTHBins::Count(host.spikes.GetChannelSpikes(0), 350.0, window.Bins());
        EXPECT_EQ(window.Heights(), all) << edit.name;
    }
    window.tbtnZoomIn->click();
    EXPECT_EQ(window.Heights(), PSTHBins::Count(host.spikes.GetChannelSpikes(0), 350.0, window.Bins()));
}

TEST_F(TformPSTHTest, DrawingWithTheLeftAndRightButtons) {
    // A right-to-left drag leaves X0 > X1; the seconds are [min, max] / 1000.
    test::Drag(window.Chart(), At(125), At(25), Qt::LeftButton);
    const chart::ShapeSeries& signal = window.Shape(false);
    EXPECT_GT(signal.x0(), signal.x1());
    EXPECT_NEAR(signal.x0(), 125, 0.5);
    EXPECT_TRUE(window.IsSignalActive());
    EXPECT_EQ(host.Count("SetModified"), 1);
    EXPECT_EQ(host.Count("UpdateParamWindows"), 1);
    const PSTHWindowsSeconds seconds = window.GetSelections();
    EXPECT_DOUBLE_EQ(seconds.SignalStart, signal.x1() / 1000.0);
    EXPECT_DOUBLE_EQ(seconds.SignalEnd, signal.x0() / 1000.0);
    EXPECT_EQ(window.Selections().Signal(0).X0, signal.x0());

    // The right button draws the noise window.
    test::Drag(window.Chart(), At(130), At(150), Qt::RightButton);
    EXPECT_TRUE(window.IsNoiseActive());
    EXPECT_NEAR(window.Selections().Noise(0).X1, 150, 0.5);

    // A click without moving: an active window of zero width; the same click again changes nothing.
    host.calls.clear();
    test::Drag(window.Chart(), At(200), At(200), Qt::LeftButton);
    EXPECT_EQ(signal.x0(), signal.x1());
    EXPECT_TRUE(window.IsSignalActive());
    EXPECT_EQ(host.Count("SetModified"), 1);
    test::Drag(window.Chart(), At(200), At(200), Qt::LeftButton);
    EXPECT_EQ(host.Count("SetModified"), 1);

    // A middle click changes nothing.
    host.calls.clear();
    const common::TQDPSTHSelection before = window.Selections().Signal(0);
    test::Drag(window.Chart(), At(10), At(300), Qt::MiddleButton);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(window.Selections().Signal(0).X0, before.X0);
    EXPECT_EQ(window.Selections().Noise(0).X0, window.Shape(true).x0());
}

TEST_F(TformPSTHTest, EntryByNumbersCancelRestoresAndEachChannelKeepsItsWindows) {
    test::WhileModal([this] {
        dialog.led1->setText("25");
        dialog.led2->setText("125");
        dialog.btnOk->click();
    });
    window.tbtnSelClick(false);
    EXPECT_TRUE(window.IsSignalActive());
    EXPECT_EQ(window.Selections().Signal(0).X0, 25.0);
    EXPECT_EQ(window.Selections().Signal(0).X1, 125.0);

    // Cancel on an inactive noise window leaves it inactive, shown and stored.
    test::WhileModal([this] { dialog.reject(); });
    window.tbtnSelClick(true);
    EXPECT_FALSE(window.IsNoiseActive());
    EXPECT_FALSE(window.Shape(true).visible());
    EXPECT_FALSE(window.Selections().Noise(0).Active);

    // Channel 2 has its own windows.
    window.ShowChannel(1, false);
    EXPECT_FALSE(window.IsSignalActive());
    test::Drag(window.Chart(), At(10), At(20), Qt::RightButton);
    window.ShowChannel(0, false);
    EXPECT_TRUE(window.IsSignalActive());
    EXPECT_FALSE(window.IsNoiseActive());
    EXPECT_EQ(window.Shape(false).x1(), 125.0);
    window.ShowChannel(1, false);
    EXPECT_TRUE(window.IsNoiseActive());

    // Clearing stores the inactive window.
    window.tbtnNoiseSelClear->click();
    EXPECT_FALSE(window.Selections().Noise(1).Active);
}

// Windows given back by a loaded result reach the shapes of the shown channel at once.
TEST_F(TformPSTHTest, RestoredWindowsAreShownForTheShownChannel) {
    std::vector<common::PSTHChannelSelection> restored(2);
    restored[0].Signal = {25.0, 125.0, true};
    restored[1].Noise = {130.0, 150.0, true};
    window.SetSelections(restored);
    EXPECT_TRUE(window.IsSignalActive());
    EXPECT_FALSE(window.IsNoiseActive());
    EXPECT_EQ(window.Shape(false).x1(), 125.0);
    EXPECT_TRUE(window.Shape(false).visible());
    window.ShowChannel(1, false);
    EXPECT_FALSE(window.IsSignalActive());
    EXPECT_TRUE(window.IsNoiseActive());
    EXPECT_DOUBLE_EQ(window.GetSelections().NoiseEnd, 0.15);
}

}  // namespace
}  // namespace vorlix::windows
