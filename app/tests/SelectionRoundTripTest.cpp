// A whole measurement with the analysis windows registered as the program registers them: a cluster
// rectangle and the PSTH windows drive the other windows, go into the saved result and come back on loading.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "MeasurementRunFixture.h"
#include "app/AnalysisWindows.h"
#include "app/BubbleWindows.h"
#include "app/EpocheWindowHooks.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformCluster.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSignalPSTH.h"
#include "windows/TformSpikes.h"
#include "windows/TformStimuli.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

constexpr double kEpochMs = 150.0;
const QRgb kBlue = qRgb(0, 0, 255);

// Counts of the times (ms) in n bins of width epoch / n: bin floor(t / width), t = epoch in the last bin.
std::vector<double> Histogram(const std::vector<double>& timesMs, int bins) {
    // One zeroed count per bin, so a bin that no spike reaches still compares equal to an empty
    // bar of the window.
    std::vector<double> counts(static_cast<std::size_t>(bins), 0.0);
    const double width = kEpochMs / bins;
    for (double t : timesMs) {
        // Times outside 0..150 ms are dropped. A time of exactly 150 ms is kept and goes to the
        // last bin.
        if (t < 0.0 || t > kEpochMs) continue;
        // With 30 bins the width is 5 ms: t = 12.3 gives floor(2.46) = 2, and t = 150 gives
        // floor(30) = 30, which the min clamps to bin 29.
        const int k = std::min(bins - 1, static_cast<int>(std::floor(t / width)));
        counts[static_cast<std::size_t>(k)] += 1.0;
    }
    return counts;
}

// The whole-run fixture, with the epoch window and the analysis windows registered inside the
// start callback, as the program does.
class SelectionRoundTripTest : public MeasurementRunTest {
protected:
    // Registration and the resize happen in the callback handed to Start. analysis keeps the
    // registered windows so the tests can reach formPSTH, formSpikes, formStimuli and
    // formSignalPSTH.
    TformQuandor& StartWithWindows() {
        return Start([this](TformQuandor& w) {
            RegisterEpocheWindow(w);
            analysis = AnalysisWindows::Register(w);
            w.resize(1400, 1000);
        });
    }

    // Returns null unless there is exactly one cluster window, so the ASSERT_NE after each call
    // catches both no window and several windows.
    windows::TformCluster* OnlyCluster(TformQuandor& w) {
        const std::vector<QWidget*> list = w.ClusterWindowList();
        return list.size() == 1 ? AnalysisWindows::Cluster(list.front()) : nullptr;
    }

    // Spike times (ms) of a channel's spikes with a cluster number; only those of one stimulus with stimulus >= 0.
    std::vector<double> SelectedTimes(TformQuandor& w, int channel, int stimulus = -1) {
        // A spike counts as selected when its cluster number is 0 or more; unselected spikes carry
        // -1, as the Clusters checks expect. SpikeTime is multiplied by 1000 to match the
        // millisecond bins of Histogram.
        std::vector<double> times;
        for (const common::TQDSpike& s : w.GetSpikes().GetChannelSpikes(channel)) {
            if (s.Cluster >= 0 && (stimulus < 0 || s.StimIndex == stimulus)) times.push_back(s.SpikeTime * 1000.0);
        }
        return times;
    }

    // One number per spike in channel order, so the whole channel can be compared with a vector
    // filled with one value.
    std::vector<int32_t> Clusters(TformQuandor& w, int channel) {
        std::vector<int32_t> numbers;
        for (const common::TQDSpike& s : w.GetSpikes().GetChannelSpikes(channel)) numbers.push_back(s.Cluster);
        return numbers;
    }

    // Sets the signal or noise window of the PSTH window through its numeric entry.
    void EnterWindow(TformQuandor& w, bool noise, const char* from, const char* to) {
        // The entry driver is armed before tbtnSelClick opens the modal entry, so that once it is
        // shown the two fields are typed and OK is pressed. noise picks the noise window instead
        // of the signal window.
        windows::TformSetParameters& entry = *w.SetParametersDialog;
        windows::test::WhileModal([&entry, from, to] {
            entry.led1->setText(from);
            entry.led2->setText(to);
            entry.btnOk->click();
        });
        analysis->formPSTH->tbtnSelClick(noise);
    }

    std::shared_ptr<AnalysisWindows> analysis;
};

// Checks channel by channel and slot by slot. The size checks are ASSERTs so the helper returns
// before indexing past a shorter vector.
void ExpectSameClusterSelections(const std::vector<common::ClusterChannelSelection>& actual,
                                 const std::vector<common::ClusterChannelSelection>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_EQ(actual[c].Active, expected[c].Active) << "channel " << c;
        ASSERT_EQ(actual[c].Selections.size(), expected[c].Selections.size());
        for (std::size_t k = 0; k < expected[c].Selections.size(); ++k) {
            const common::TQDClusterSelection& a = actual[c].Selections[k];
            const common::TQDClusterSelection& e = expected[c].Selections[k];
            EXPECT_EQ(a.Active, e.Active) << c << "/" << k;
            // Each coordinate gets a tolerance relative to the expected value, but never below
            // 1e-12: y = 250 allows 2.5e-10, while y = 0.3 allows 1e-12.
            for (auto [x, y] : {std::pair{a.X0, e.X0}, std::pair{a.X1, e.X1}, std::pair{a.Y0, e.Y0}, std::pair{a.Y1, e.Y1}}) {
                EXPECT_NEAR(x, y, 1e-12 * std::max(1.0, std::abs(y))) << c << "/" << k;
            }
        }
    }
}

TEST_F(SelectionRoundTripTest, ClusterAndPSTHSelectionsDriveTheWindowsAndSurviveSavingAndLoading) {
    TformQuandor& w = StartWithWindows();
    // The folder name given here is the one ResultFolder("selections") reads back after saving.
    LoadForRun(w, "selections");
    windows::TformCluster* cluster = OnlyCluster(w);
    ASSERT_NE(cluster, nullptr);
    // The object name carries the two parameter names, which also appear as X and Y of the saved
    // Cluster node.
    EXPECT_EQ(cluster->objectName(), "Cluster_Peak1_Peak2");
    EXPECT_TRUE(cluster->IsSelectionActive());

    // The stimulus list is filled on loading and follows the presentations during the run.
    windows::TformStimuli& stimuliWindow = *analysis->formStimuli;
    EXPECT_EQ(stimuliWindow.windowTitle(), "Stimuli");
    EXPECT_EQ(stimuliWindow.lv->rowCount(), 12);
    std::vector<std::string> captions;
    std::vector<int> rows;
    // The hook runs once per drained epoch during the run and records the caption and the selected
    // row at that moment. It is reset right after the run, so later work in the test does not
    // write into these locals.
    w.EpocheDrained = [&](int) {
        captions.push_back(stimuliWindow.windowTitle().toStdString());
        rows.push_back(stimuliWindow.SelectedRow());
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_FALSE(captions.empty());
    // rfind with position 0 only matches at the start, so this tests that the caption begins with
    // the repetition text.
    EXPECT_EQ(captions.front().rfind("Stimuli - Repetition 1/2, Stimulus ", 0), 0u) << captions.front();
    for (int row : rows) EXPECT_TRUE(row >= 0 && row < 12) << row;
    const int count0 = w.GetSpikes().GetSpikeCount(0);
    const int count1 = w.GetSpikes().GetSpikeCount(1);
    ASSERT_GT(count0, 0);
    // Keeping the count under this bound lets ShownWaveforms below equal count0.
    ASSERT_LT(count0, 2000);  // one page of the spike window
    // Channel 0 here is written as Channel 1 in the saved XML, and channel 1 as 2.
    w.SetEvaluationChannel(0);

    // A rectangle around every point of channel 1, drawn with the mouse.
    const auto [x0, x1, y0, y1] = BoundsOf(w.GetSpikes(), 0, cluster->XIndex(), cluster->YIndex());
    // The margin is 20% of the points' span, with the span taken as at least 0.01. The axes reach
    // two margins past the points and the drag one margin, so every point lies inside the
    // rectangle and the rectangle inside the plot. For x from 0.1 to 0.6: mx = 0.1, the axes run
    // from -0.1 to 0.8 and the drag from 0.0 to 0.7.
    const double mx = std::max(0.01, x1 - x0) * 0.2;
    const double my = std::max(0.01, y1 - y0) * 0.2;
    cluster->SetAxes(windows::AxisRange{x0 - 2 * mx, x1 + 2 * mx}, windows::AxisRange{y0 - 2 * my, y1 + 2 * my});
    // Resize, pending events and relayout come before PixelOf, so pixels are mapped with the
    // chart's final geometry.
    cluster->resize(1000, 600);
    QApplication::processEvents();
    cluster->Chart().relayout();
    windows::test::Drag(cluster->Chart(), windows::test::PixelOf(cluster->Chart(), x0 - mx, y0 - my),
                        windows::test::PixelOf(cluster->Chart(), x1 + mx, y1 + my), Qt::LeftButton);
    // The rectangle lands in slot 5, the sixth. Every channel-0 spike gets number 5 and every
    // channel-1 spike stays at -1.
    ASSERT_TRUE(cluster->Selections()[0].Selections[5].Active);
    EXPECT_EQ(Clusters(w, 0), std::vector<int32_t>(static_cast<std::size_t>(count0), 5));
    EXPECT_EQ(Clusters(w, 1), std::vector<int32_t>(static_cast<std::size_t>(count1), -1));

    // Blue in the cluster and spike windows; the histograms count exactly those spikes.
    ASSERT_EQ(cluster->Points().count(), static_cast<std::size_t>(count0));
    for (std::size_t i = 0; i < cluster->Points().count(); ++i) EXPECT_EQ(cluster->Points().colorOf(i), kBlue) << i;
    windows::TformSpikes& spikeWindow = *analysis->formSpikes;
    EXPECT_EQ(spikeWindow.ShownWaveforms(), count0);
    for (int i = 0; i < spikeWindow.ShownWaveforms(); ++i) EXPECT_EQ(spikeWindow.Waveform(i).color().rgb(), kBlue) << i;
    windows::TformPSTH& psth = *analysis->formPSTH;
    // Exact equality holds because both sides are whole counts stored as doubles.
    EXPECT_EQ(psth.Heights(), Histogram(SelectedTimes(w, 0), psth.Bins()));
    windows::TformSignalPSTH& stimulusPSTH = *analysis->formSignalPSTH;
    // There is one stimulus histogram per stimulus, each compared with the selected times of that
    // stimulus only.
    ASSERT_EQ(stimulusPSTH.Count(), static_cast<int>(w.GetStimuli().Stimuli.size()));
    for (int i = 0; i < stimulusPSTH.Count(); ++i) {
        EXPECT_EQ(stimulusPSTH.Histogram(i).heights(), Histogram(SelectedTimes(w, 0, i), stimulusPSTH.Bins())) << i;
    }

    // A signal window of 25..125 ms and a noise window of 130..150 ms; the same texts are expected
    // in the saved PSTH node.
    EnterWindow(w, false, "25", "125");
    EnterWindow(w, true, "130", "150");
    // Snapshots taken before saving; both passes of the reload loop are compared against them.
    const std::vector<common::ClusterChannelSelection> clustersBefore = cluster->Selections();
    const std::vector<common::PSTHChannelSelection> psthBefore = psth.Selections().Channels;
    ASSERT_EQ(psthBefore.size(), 2u);

    // Saving must answer IDYES and write result_0001.xml in the run's result folder.
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    const std::string saved = ResultFolder("selections") + "result_0001.xml";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(saved.c_str()));
    const pugi::xml_node result = doc.child("Vorlix").child("Result");
    int selected = 0;
    // Every selected spike is saved with SpikeGroup 6 for its cluster number 5 and with the
    // 1-based channel 1.
    for (pugi::xml_node spike : result.child("Spikes").children("Spike")) {
        EXPECT_STREQ(spike.child("SpikeGroup").text().get(), "6");
        EXPECT_STREQ(spike.child("Channel").text().get(), "1");
        ++selected;
    }
    EXPECT_EQ(selected, count0);
    int others = 0;
    // Spikes without a cluster go under NonSelectedSpikes, with no SpikeGroup and with channel 2.
    for (pugi::xml_node spike : result.child("NonSelectedSpikes").children("Spike")) {
        EXPECT_FALSE(spike.child("SpikeGroup"));
        EXPECT_STREQ(spike.child("Channel").text().get(), "2");
        ++others;
    }
    EXPECT_EQ(others, count1);
    const pugi::xml_node stored = result.child("Clusters").child("Cluster");
    EXPECT_STREQ(stored.child("X").text().get(), "Peak1");
    EXPECT_STREQ(stored.child("Y").text().get(), "Peak2");
    // Only one cluster window is stored.
    EXPECT_FALSE(stored.next_sibling("Cluster"));
    const pugi::xml_node channel0 = stored.child("Channels").child("Channel");
    EXPECT_STREQ(channel0.child("Active").text().get(), "1");
    std::vector<std::string> slotsActive;
    for (pugi::xml_node selection : channel0.child("Selections").children("Selection")) {
        slotsActive.emplace_back(selection.child("Active").text().get());
    }
    // Six slots with only the last active, matching slot 5 filled by the drag.
    EXPECT_EQ(slotsActive, (std::vector<std::string>{"0", "0", "0", "0", "0", "1"}));
    // last_child is slot 5, the drawn rectangle. Two of its coordinates are checked against the
    // snapshot.
    const pugi::xml_node rectangle = channel0.child("Selections").last_child();
    const common::TQDClusterSelection& drawn = clustersBefore[0].Selections[5];
    EXPECT_NEAR(rectangle.child("X0").text().as_double(), drawn.X0, 1e-12);
    EXPECT_NEAR(rectangle.child("Y1").text().as_double(), drawn.Y1, 1e-12);
    const pugi::xml_node psthChannel = result.child("PSTH").child("Channels").child("Channel");
    for (auto [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"Selection_X0", "25"}, {"Selection_X1", "125"}, {"Selection_Active", "1"},
             {"NoiseSelection_X0", "130"}, {"NoiseSelection_X1", "150"}, {"NoiseSelection_Active", "1"}}) {
        EXPECT_STREQ(psthChannel.child(name).text().get(), text) << name;
    }
    // The other electrode keeps the signal window the demo template gave it.
    const pugi::xml_node other = psthChannel.next_sibling("Channel");
    EXPECT_STREQ(other.child("Selection_Active").text().get(), "1");
    EXPECT_STREQ(other.child("Selection_X0").text().get(), "50");
    EXPECT_STREQ(other.child("Selection_X1").text().get(), "150");

    // Saving loads the result; loading the file again gives the same. The cluster numbers follow the
    // restored rectangle (the saved groups are not read back).
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load == 0 ? "after saving" : "loaded again");
        if (load == 1) {
            ASSERT_TRUE(w.LoadResult(saved)) << Failures();
        }
        // Windows scheduled for deferred deletion are removed before the cluster list is read, so
        // a window replaced by the load is not counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(w.GetState(), 2);
        // The pointer is fetched again because loading can put a new cluster window in place of
        // the old one.
        cluster = OnlyCluster(w);
        ASSERT_NE(cluster, nullptr);
        EXPECT_EQ(cluster->objectName(), "Cluster_Peak1_Peak2");
        EXPECT_TRUE(cluster->IsSelectionActive());
        ExpectSameClusterSelections(cluster->Selections(), clustersBefore);
        // The restored rectangle of slot 5 is drawn again.
        EXPECT_TRUE(cluster->Shape(5).visible());
        const std::vector<common::PSTHChannelSelection> psthAfter = analysis->formPSTH->Selections().Channels;
        ASSERT_EQ(psthAfter.size(), psthBefore.size());
        for (std::size_t c = 0; c < psthBefore.size(); ++c) {
            for (auto [a, e] : {std::pair{psthAfter[c].Signal, psthBefore[c].Signal},
                                std::pair{psthAfter[c].Noise, psthBefore[c].Noise}}) {
                // The windows were entered as whole milliseconds, so exact comparison holds.
                EXPECT_EQ(a.X0, e.X0) << c;
                EXPECT_EQ(a.X1, e.X1) << c;
                EXPECT_EQ(a.Active, e.Active) << c;
            }
        }
        EXPECT_TRUE(analysis->formPSTH->IsSignalActive());
        EXPECT_TRUE(analysis->formPSTH->IsNoiseActive());
        // The numbers come from the restored rectangle, since the saved SpikeGroup values are not
        // read back.
        EXPECT_EQ(Clusters(w, 0), std::vector<int32_t>(static_cast<std::size_t>(count0), 5));
        EXPECT_EQ(Clusters(w, 1), std::vector<int32_t>(static_cast<std::size_t>(count1), -1));
    }
}

// The demo as `make run` starts it: its profile counts every spike while no rectangle is drawn and its
// template opens a bubble plot over frequency and level and sets the PSTH signal and noise windows, so the
// first Run fills the spike, PSTH, stimulus-PSTH, cluster, bubble and stimulus-list windows.
TEST_F(SelectionRoundTripTest, AFirstRunOfTheDemoFillsEveryWindow) {
    // The profile setting is written before the program is started.
    WriteSetting("Settings", "SelectAllOnNoSelection", "1");
    TformQuandor& w = StartWithWindows();
    LoadForRun(w, "demo-first");
    ASSERT_EQ(w.ParamWindowList().size(), 1u);
    ASSERT_EQ(w.ClusterWindowList().size(), 1u);
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    QCoreApplication::processEvents();

    // Neither the spike window title nor the cluster window title may contain "(0/"; find returns
    // npos when the text is absent.
    const std::string none = "(0/";
    EXPECT_EQ(analysis->formSpikes->windowTitle().toStdString().find(none), std::string::npos)
        << analysis->formSpikes->windowTitle().toStdString();
    const QString cluster = w.ClusterWindowList().front()->windowTitle();
    EXPECT_EQ(cluster.toStdString().find(none), std::string::npos) << cluster.toStdString();
    // The PSTH must have at least one non-empty bar.
    const std::vector<double>& psth = analysis->formPSTH->Heights();
    EXPECT_GT(std::accumulate(psth.begin(), psth.end(), 0.0), 0.0);
    double stimulusBars = 0;
    // Sums the largest bar of each of the 12 stimulus rows, the same count as the stimulus list;
    // any filled row makes the sum positive.
    for (int row = 0; row < 12; ++row) {
        stimulusBars += analysis->formSignalPSTH->Histogram(row).largest();
    }
    EXPECT_GT(stimulusBars, 0.0);
    // Plot gives null when the window is not a bubble plot, which the ASSERT catches.
    const windows::TformBubblePlot* plot = BubbleWindows::Plot(w.ParamWindowList().front());
    ASSERT_NE(plot, nullptr);
    // At least one bubble value must be positive.
    EXPECT_TRUE(std::any_of(plot->Values().begin(), plot->Values().end(), [](double v) { return v > 0; }));
    EXPECT_EQ(analysis->formStimuli->lv->rowCount(), 12);
}

}  // namespace
}  // namespace vorlix::app::test
