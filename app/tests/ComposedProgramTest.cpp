// The program as it is composed (ApplicationObjects, the Simulation driver): the review of a loaded result
// in the epoch, stimulus and spike windows, the shared vertical axes of the spike window and the epoch
// strips, a threshold set in review, the clip lamps of free search and a search, a search of the demo from
// its plot and its list, the windows after a stopped search, the cluster numbers of channels not shown,
// when the unsaved-changes marker is shown and where Save is enabled.
#include "ComposedRunFixture.h"
#include "TuningTemplate.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include <map>
#include <set>

#include "app/ApplicationObjects.h"
#include "app/BubbleWindows.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/WaveformSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformCluster.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSelect.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSpikes.h"
#include "windows/TformStimuli.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

namespace chart = platform::chart;

// A press and release at the pixel with the modifiers, as a click of the chart does.
void Click(chart::ChartWidget& widget, QPoint pixel, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent press(QEvent::MouseButtonPress, pixel, widget.mapToGlobal(pixel), Qt::LeftButton, Qt::LeftButton,
                      modifiers);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pixel, widget.mapToGlobal(pixel), Qt::LeftButton, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(&widget, &release);
}

// The chart's vertical axis range.
std::pair<double, double> VerticalRange(const chart::ChartWidget& widget) {
    const chart::Axis& axis = widget.model().axis(chart::LeftAxis);
    return {axis.minimum(), axis.maximum()};
}

class ComposedProgramTest : public ComposedRunTest {
public:  // the rows of the tables reach these
    using MainWindowTest::Failures;
    using MeasurementRunTest::templates;
    using ComposedRunTest::objects;

    /// The program's objects with the main window shown large enough for every strip.
    TformQuandor& Open() {
        TformQuandor& w = ComposedRunTest::Open();
        w.resize(1400, 1000);
        return w;
    }

    /// The epoch window the program made.
    windows::TformEpocheWindow& EpocheWindow() {
        auto* window = objects->formQuandor().findChild<windows::TformEpocheWindow*>();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    /// The spike window the program made.
    windows::TformSpikes& Spikes() { return *objects->analysisWindows().formSpikes; }

    /// Accepts the next range entry with the texts.
    void EnterNextRange(const QString& from, const QString& to) {
        windows::TformSetParameters& entry = *objects->formQuandor().SetParametersDialog;
        windows::test::WhileModal([&entry, from, to] {
            entry.led1->setText(from);
            entry.led2->setText(to);
            entry.btnOk->click();
        });
    }

    /// Chooses the stimulus parameters x and y in the selection dialog and starts a search over them.
    void StartSearch(TformQuandor& w, const char* x, const char* y) {
        const common::QDStimParameters& parameters = w.GetStimuli().Parameters;
        windows::TformSelect& select = *w.SelectDialog;
        windows::test::WhileModal([&select, x = parameters.IndexOf(x), y = parameters.IndexOf(y)] {
            select.lbX->setCurrentRow(x);
            select.lbY->setCurrentRow(y);
            select.btnOk->click();
        });
        w.btnSearchClick();
    }

    /// The first cluster window the program made.
    windows::TformCluster& FirstCluster() {
        TformQuandor& w = objects->formQuandor();
        EXPECT_FALSE(w.ClusterWindowList().empty());
        return *AnalysisWindows::Cluster(w.ClusterWindowList().front());
    }

    /// Drags a rectangle over the lower half of the channel's x values in the cluster window, its selection
    /// switched on first, with the axes around the channel's spikes.
    void DrawLowerHalf(windows::TformCluster& window, int channel) {
        if (!window.IsSelectionActive()) {
            window.tbtnSelActive->click();
        }
        const auto [x0, x1, y0, y1] = BoundsOf(objects->formQuandor().GetSpikes(), channel, window.XIndex(), window.YIndex());
        const double mx = std::max(0.01, x1 - x0) * 0.2;
        const double my = std::max(0.01, y1 - y0) * 0.2;
        window.SetAxes(windows::AxisRange{x0 - 2 * mx, x1 + 2 * mx}, windows::AxisRange{y0 - 2 * my, y1 + 2 * my});
        window.Chart().relayout();
        windows::test::Drag(window.Chart(), windows::test::PixelOf(window.Chart(), x0 - mx, y0 - my),
                            windows::test::PixelOf(window.Chart(), (x0 + x1) / 2, y1 + my), Qt::LeftButton);
    }

    /// Clicks the vertical axis of the chart and accepts the range dialog with from .. to.
    void SetVerticalRange(chart::ChartWidget& widget, double from, double to) {
        widget.relayout();
        EnterNextRange(QString::number(from), QString::number(to));
        Click(widget, widget.model().geometry().leftZone.center());
    }
};

// Load a saved result, "Reload epoches", then scroll through every epoch: the stimulus list selects the
// epoch's stimulus, and with "Plot current epoche only" the spike window draws exactly that epoch's
// selected spikes of its channel, newest first.
TEST_F(ComposedProgramTest, ScrollingALoadedResultSelectsTheStimulusAndPlotsOnlyThatEpochsSpikes) {
    WriteSetting("Settings", "SelectAllOnNoSelection", "1");  // every spike of the shown channel is selected
    TformQuandor& w = Open();
    LoadForRun(w, "review");
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    ASSERT_TRUE(w.LoadResult(ResultFolder("review") + "result_0001.xml")) << Failures();
    windows::TformSpikes& spikes = Spikes();
    windows::TformEpocheWindow& epoches = EpocheWindow();
    EXPECT_FALSE(spikes.cbPlotEpocheSpikesOnly->isEnabled());
    EXPECT_FALSE(epoches.scEpoches->isEnabled());

    w.btnReloadEpochesClick();
    // Every recorded epoch (a run on a loaded machine may end before the last presentation).
    const int recorded = w.GetEpoches().GetEpocheCount();
    ASSERT_GT(recorded, 1) << Failures();
    EXPECT_TRUE(spikes.cbPlotEpocheSpikesOnly->isEnabled());
    EXPECT_TRUE(epoches.scEpoches->isEnabled());
    EXPECT_EQ(epoches.scEpoches->maximum(), recorded - 1);
    spikes.cbPlotEpocheSpikesOnly->click();
    ASSERT_TRUE(spikes.cbPlotEpocheSpikesOnly->isChecked());

    const int channel = spikes.Channel();
    const common::TQDSpikes& store = w.GetSpikes();
    windows::TformStimuli& stimuli = *objects->analysisWindows().formStimuli;
    int drawnInAll = 0;
    // From the last epoch down, so that every step moves the scroll bar.
    for (int k = recorded - 1; k >= 0; --k) {
        SCOPED_TRACE("epoch " + std::to_string(k));
        epoches.scEpoches->setValue(k);
        EXPECT_EQ(epoches.windowTitle().toStdString(), "Epoches - Index " + std::to_string(k + 1));
        EXPECT_EQ(stimuli.SelectedRow(), w.StimSequenceRef()[static_cast<std::size_t>(k)]);
        std::vector<int> expected;
        for (int i = store.GetSpikeCount(channel) - 1; i >= 0; --i) {
            const common::TQDSpike& spike = store.GetChannelSpikes(channel)[static_cast<std::size_t>(i)];
            if (spike.EpocheIndex == k && spike.Cluster >= 0) expected.push_back(i);
        }
        ASSERT_EQ(spikes.ShownWaveforms(), static_cast<int>(expected.size()));
        for (std::size_t d = 0; d < expected.size(); ++d) {
            const common::SpikeWaveform& data = store.GetSpikeData(channel, expected[d]);
            EXPECT_EQ(spikes.Waveform(static_cast<int>(d)).yValues(), std::vector<double>(data.begin(), data.end()));
        }
        drawnInAll += static_cast<int>(expected.size());
    }
    EXPECT_GT(drawnInAll, 0);

    // Loading switches the review off: the box is unchecked and disabled.
    ASSERT_TRUE(w.LoadMeasurement(ResultFolder("review") + "result_0001.xml", common::kLoadResult)) << Failures();
    EXPECT_FALSE(spikes.cbPlotEpocheSpikesOnly->isChecked());
    EXPECT_FALSE(spikes.cbPlotEpocheSpikesOnly->isEnabled());
}

// The spike window's axis dialog gives the shown channel's strip its vertical range; a strip's dialog
// gives the spike window its range when the spike window shows that channel or "Adjust all axis" is on.
TEST_F(ComposedProgramTest, TheSpikeWindowAndTheEpochStripsShareTheirVerticalRange) {
    TformQuandor& w = Open();
    LoadForRun(w, "axes");
    windows::TformSpikes& spikes = Spikes();
    windows::TformEpocheWindow& epoches = EpocheWindow();
    ASSERT_EQ(epoches.StripCount(), kElectrodes);
    ASSERT_EQ(spikes.Channel(), 0);
    using Range = std::pair<double, double>;
    struct Row {
        const char* what;
        int strip;  // -1: the spike window's dialog
        bool adjustAll;
        Range entered;
        Range spikeWindow;
        Range strip0;
        Range strip1;
    };
    const Row rows[] = {
        {"spike window: its channel's strip only", -1, true, {-0.5, 0.5}, {-0.5, 0.5}, {-0.5, 0.5}, {-1, 1}},
        {"strip 2 with all axes adjusted", 1, true, {-2, 2}, {-2, 2}, {-2, 2}, {-2, 2}},
        {"strip 2 alone: not the spike window's channel", 1, false, {-3, 3}, {-2, 2}, {-2, 2}, {-3, 3}},
        {"strip 1 alone: the spike window's channel", 0, false, {-0.25, 0.75}, {-0.25, 0.75}, {-0.25, 0.75}, {-3, 3}},
    };
    epoches.SetStripRange(0, -1, 1);
    epoches.SetStripRange(1, -1, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        epoches.cbAllAxis->setChecked(row.adjustAll);
        chart::ChartWidget& target = row.strip < 0 ? spikes.Chart() : epoches.Strip(row.strip).Chart();
        SetVerticalRange(target, row.entered.first, row.entered.second);
        EXPECT_EQ(VerticalRange(spikes.Chart()), row.spikeWindow);
        EXPECT_EQ(VerticalRange(epoches.Strip(0).Chart()), row.strip0);
        EXPECT_EQ(VerticalRange(epoches.Strip(1).Chart()), row.strip1);
    }
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

// Free search and a search record their electrodes: a clipping electrode input lights its own strip's
// lamp and no other.
TEST_F(ComposedProgramTest, AClippingInputLightsItsElectrodesLampInFreeSearchAndInASearch) {
    WriteTuningTones(templates);
    WriteTuningTemplate(templates, "search.xml", "[70]", true);
    struct Row {
        const char* what;
        int state;
        std::function<void(ComposedProgramTest&, TformQuandor&)> start;
        std::function<void(ComposedProgramTest&, TformQuandor&)> stop;
    };
    const Row rows[] = {
        {"free search", 3,
         [](ComposedProgramTest& t, TformQuandor& w) {
             w.btnFreeSearchClick();
             t.objects->liveOutputWindows().formSearchFree->btnStart->click();
         },
         [](ComposedProgramTest& t, TformQuandor&) { t.objects->liveOutputWindows().formSearchFree->btnStop->click(); }},
        {"search", 5,
         [](ComposedProgramTest& t, TformQuandor& w) {
             ASSERT_TRUE(w.LoadTemplate(t.templates + "search.xml")) << t.Failures();
             t.StartSearch(w, "Frequency", "Index");
         },
         [](ComposedProgramTest&, TformQuandor& w) { w.btnStopClick(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TformQuandor& w = Open();
        row.start(*this, w);
        ASSERT_EQ(w.GetState(), row.state) << Failures();
        windows::TformEpocheWindow& epoches = EpocheWindow();
        ASSERT_GE(epoches.StripCount(), 3);
        // The engine input track of the third electrode.
        const engine::QDRNVHWChannels& used = w.GetEngine().UsedChannels;
        int track = -1;
        for (int column = 0, electrode = 0; column < used.GetCount(engine::RowInputs); ++column) {
            if (used.IsElectrode(column) && electrode++ == 2) track = column;
        }
        ASSERT_GE(track, 0);
        ASSERT_TRUE(Control("command=fault;clipin=" + std::to_string(track)));
        const bool lit = platform::test::ProcessEventsUntil([&] { return epoches.Strip(2).ClipShown(); }, 20000);
        row.stop(*this, w);
        EXPECT_TRUE(lit);
        for (int i = 0; i < epoches.StripCount(); ++i) {
            EXPECT_EQ(epoches.Strip(i).ClipShown(), i == 2) << "strip " << i;
        }
        objects.reset();
    }
}

// The demo's frequency and first level column name each of its twelve stimuli, although each repeats its
// values: a search starts, every row played from the list marks a bubble of its own at its values, a
// clicked bubble plays its row, and Stop returns to the loaded template.
TEST_F(ComposedProgramTest, TheDemoSearchesOverFrequencyAndLevelOneBubblePerStimulus) {
    TformQuandor& w = Open();
    LoadForRun(w, "search");
    const common::TQDStimuli& stimuli = w.GetStimuli();
    const int x = stimuli.Parameters.IndexOf("Frequency");
    const int y = stimuli.Parameters.IndexOf("Level_1");
    ASSERT_GE(x, 0);
    ASSERT_GE(y, 0);
    ASSERT_EQ(stimuli.Stimuli.size(), 12u);
    windows::TformSelect& select = *w.SelectDialog;
    windows::test::WhileModal([&select, x, y] {
        select.lbX->setCurrentRow(x);
        select.lbY->setCurrentRow(y);
        select.btnOk->click();
    });
    w.btnSearchClick();
    ASSERT_EQ(w.GetState(), 5) << Failures();
    QPointer<windows::TformBubblePlot> plot = objects->analysisWindows().bubbleWindows->SearchPlot;
    ASSERT_FALSE(plot.isNull());
    const windows::BubbleGrid& grid = plot->Grid();
    EXPECT_EQ(grid.Count(), 12);
    ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return w.GetEpoches().GetEpocheCount() > 0; }, 20000))
        << Failures();

    QTableWidget& list = *objects->analysisWindows().formStimuli->lv;
    std::set<int> marked;
    for (int row = static_cast<int>(stimuli.Stimuli.size()) - 1; row >= 0; --row) {
        SCOPED_TRACE("row " + std::to_string(row));
        list.setCurrentCell(row, 0);
        EXPECT_EQ(w.ForcedStimulus.load(), row);
        const int b = plot->Marked();
        ASSERT_GE(b, 0);
        const common::TQDStimulus& stimulus = stimuli.Stimuli[static_cast<std::size_t>(row)];
        EXPECT_EQ(grid.BubbleX[static_cast<std::size_t>(b)], stimulus.Values[static_cast<std::size_t>(x)]);
        EXPECT_EQ(grid.BubbleY[static_cast<std::size_t>(b)], stimulus.Values[static_cast<std::size_t>(y)]);
        EXPECT_EQ(std::count(plot->Values().begin(), plot->Values().end(), 1.0), 1);
        marked.insert(b);
    }
    EXPECT_EQ(marked.size(), 12u);

    // The bubble of 2000 Hz at 60 dB plays the tone's second level row.
    const int row = 4 + 2;
    plot->show();
    plot->Chart().relayout();
    Click(plot->Chart(), windows::test::PixelOf(plot->Chart(), 2000, 60).toPoint());
    EXPECT_EQ(w.ForcedStimulus.load(), row);
    EXPECT_EQ(list.currentRow(), row);
    const int b = plot->Marked();
    ASSERT_GE(b, 0);
    EXPECT_EQ(grid.BubbleX[static_cast<std::size_t>(b)], 2000.0);
    EXPECT_EQ(grid.BubbleY[static_cast<std::size_t>(b)], 60.0);

    w.btnStopClick();
    EXPECT_EQ(w.GetState(), 1);
    EXPECT_TRUE(objects->analysisWindows().bubbleWindows->SearchPlot.isNull());
}

// In the review of a loaded result with "Adjust epoche thresholds", a Shift-click on a strip sets the
// reviewed epoch's threshold of that channel, in the store and in the document, and detects that channel's
// spikes of that epoch again: above every sample none is left there, while other epochs and the other
// channel keep theirs.
TEST_F(ComposedProgramTest, AThresholdSetInReviewDetectsOnlyThatEpochsChannelAgain) {
    TformQuandor& w = Open();
    ASSERT_TRUE(w.LoadResult(RunAndSave(w, "redetect"))) << Failures();
    w.btnReloadEpochesClick();
    const common::TQDSpikes& store = w.GetSpikes();
    // Spikes per channel and epoch.
    const auto counts = [&store] {
        std::vector<std::map<int, int>> perChannel(static_cast<std::size_t>(store.GetChannelCount()));
        for (int c = 0; c < store.GetChannelCount(); ++c) {
            for (const common::TQDSpike& spike : store.GetChannelSpikes(c)) {
                ++perChannel[static_cast<std::size_t>(c)][spike.EpocheIndex];
            }
        }
        return perChannel;
    };
    const std::vector<std::map<int, int>> before = counts();
    ASSERT_EQ(before.size(), static_cast<std::size_t>(kElectrodes));
    ASSERT_FALSE(before[0].empty()) << Failures();
    const int k = before[0].begin()->first;  // an epoch with spikes on the first channel
    const double oldThreshold = w.GetEpoches().GetEpoche(k)->GetThresholds()[0];

    windows::TformEpocheWindow& epoches = EpocheWindow();
    epoches.scEpoches->setValue(k);
    ASSERT_EQ(epoches.ReviewPosition(), k);
    epoches.cbEpocheThreshold->setChecked(true);
    w.SetModified(false, true);
    // The axis reaches 10, so that just below the top of the plot lies above every sample of the epoch.
    epoches.SetStripRange(0, -1, 10);
    chart::ChartWidget& strip = epoches.Strip(0).Chart();
    strip.relayout();
    Click(strip, QPoint(strip.model().plotRect().center().x(), strip.model().plotRect().top() + 2), Qt::ShiftModifier);

    const double threshold = w.GetEpoches().GetEpoche(k)->GetThresholds()[0];
    EXPECT_GT(threshold, 9.0);
    EXPECT_DOUBLE_EQ(w.GetThreshold(0), threshold);
    pugi::xml_node entry = w.Document().Root().child("Result").child("Epoches").first_child();
    for (int i = 0; i < k && entry; ++i) entry = entry.next_sibling();
    ASSERT_TRUE(entry);
    EXPECT_NEAR(common::GetXMLEpocheThresholds(entry, kElectrodes)[0], threshold, 1e-6);
    if (entry.next_sibling()) {
        EXPECT_NEAR(common::GetXMLEpocheThresholds(entry.next_sibling(), kElectrodes)[0], oldThreshold, 1e-6);
    }
    std::vector<std::map<int, int>> expected = before;
    expected[0].erase(k);
    EXPECT_EQ(counts(), expected);
    EXPECT_TRUE(w.IsModified());
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

// Changes that have nothing a saving could keep show no marker: a threshold dragged or a PSTH window
// entered during free search, a cluster selection with only a template loaded. Afterwards the measurement
// is cleared and the program closes without asking to save.
TEST_F(ComposedProgramTest, ChangesWithoutRecordedDataShowNoMarkerAndClosingDoesNotAsk) {
    struct Row {
        const char* what;
        bool freeSearch;  // else a template is loaded
        std::function<void(ComposedProgramTest&, TformQuandor&)> change;
    };
    const Row rows[] = {
        {"threshold dragged in free search", true,
         [](ComposedProgramTest& t, TformQuandor& w) {
             windows::TformEpoches& strip = t.EpocheWindow().Strip(0);
             strip.Chart().relayout();
             const double before = w.GetThreshold(0);
             Click(strip.Chart(), strip.Chart().model().plotRect().topLeft() + QPoint(5, 5), Qt::ShiftModifier);
             EXPECT_NE(w.GetThreshold(0), before);  // the drag reached the strip
         }},
        {"PSTH signal window entered in free search", true,
         [](ComposedProgramTest& t, TformQuandor&) {
             t.EnterNextRange("10", "20");
             t.objects->analysisWindows().formPSTH->tbtnSelClick(false);
         }},
        {"cluster selection with a template", false,
         [](ComposedProgramTest&, TformQuandor& w) {
             ASSERT_FALSE(w.ClusterWindowList().empty());
             windows::TformCluster* cluster = AnalysisWindows::Cluster(w.ClusterWindowList().front());
             ASSERT_NE(cluster, nullptr);
             cluster->tbtnSelClear->click();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TformQuandor& w = Open();
        if (row.freeSearch) {
            w.btnFreeSearchClick();
            ASSERT_EQ(w.GetState(), 4) << Failures();
        } else {
            LoadForRun(w, "marker");
        }
        const int state = w.GetState();
        row.change(*this, w);
        EXPECT_EQ(w.GetState(), state);
        EXPECT_FALSE(w.IsModified());
        w.ClearMeasurement();
        EXPECT_TRUE(w.close());
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        objects.reset();
    }
}

// The spike and cluster charts keep their drawing between the run's refreshes and add only what is new:
// after incremental refreshes the picture equals a full repaint, and a change of the axes, of the
// selection or of the shown channel draws everything again.
TEST_F(ComposedProgramTest, AnalysisChartsDrawnIncrementallyShowWhatAFullRepaintShows) {
    WriteSetting("Settings", "SelectAllOnNoSelection", "1");  // the spike window shows every spike
    TformQuandor& w = Open();
    LoadForRun(w, "incremental");
    ASSERT_FALSE(w.ClusterWindowList().empty());
    windows::TformCluster* cluster = AnalysisWindows::Cluster(w.ClusterWindowList().front());
    ASSERT_NE(cluster, nullptr);
    windows::TformSpikes& spikes = Spikes();
    chart::ChartWidget& spikeChart = spikes.Chart();
    chart::ChartWidget& clusterChart = cluster->Chart();
    const auto expectSameAsFullRepaint = [](chart::ChartWidget& chart) {
        const QImage kept = chart.grab().toImage();
        chart.redrawAll();
        EXPECT_TRUE(kept == chart.grab().toImage());
    };

    int drained = 0;
    int compared = 0;
    w.EpocheDrained = [&](int) {
        // Painted after every refresh, as the event loop paints; compared now and then.
        spikeChart.grab();
        clusterChart.grab();
        if (++drained % 3 == 0) {
            expectSameAsFullRepaint(spikeChart);
            expectSameAsFullRepaint(clusterChart);
            ++compared;
        }
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_GT(compared, 1);
    ASSERT_GT(spikes.ShownWaveforms(), 0);
    // Most paints of the run drew only what was new.
    EXPECT_LT(spikes.Waveforms().fullRedraws(), static_cast<std::size_t>(drained));
    EXPECT_LT(cluster->Points().fullRedraws(), static_cast<std::size_t>(drained));
    expectSameAsFullRepaint(spikeChart);
    expectSameAsFullRepaint(clusterChart);

    const auto [x0, x1, y0, y1] = BoundsOf(w.GetSpikes(), 0, cluster->XIndex(), cluster->YIndex());
    const double mx = std::max(0.01, x1 - x0) * 0.2;
    const double my = std::max(0.01, y1 - y0) * 0.2;
    struct Row {
        const char* what;
        std::function<void()> change;
    };
    const Row rows[] = {
        {"axes", [&] {
             spikes.TakeStripRange(spikes.Channel(), -0.75, 0.75, false);
             cluster->SetAxes(windows::AxisRange{x0 - 2 * mx, x1 + 2 * mx}, windows::AxisRange{y0 - 2 * my, y1 + 2 * my});
         }},
        {"selection: a rectangle around every point", [&] {
             clusterChart.relayout();
             windows::test::Drag(clusterChart, windows::test::PixelOf(clusterChart, x0 - mx, y0 - my),
                                 windows::test::PixelOf(clusterChart, x1 + mx, y1 + my), Qt::LeftButton);
             ASSERT_TRUE(cluster->Selections()[0].Selections[5].Active);
         }},
        {"channel: another one shown and painted, then this one again", [&] {
             w.SetEvaluationChannel(1);
             spikeChart.grab();
             clusterChart.grab();
             w.SetEvaluationChannel(0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t spikeRedraws = spikes.Waveforms().fullRedraws();
        const std::size_t clusterRedraws = cluster->Points().fullRedraws();
        row.change();
        const QImage spikePicture = spikeChart.grab().toImage();
        const QImage clusterPicture = clusterChart.grab().toImage();
        EXPECT_GT(spikes.Waveforms().fullRedraws(), spikeRedraws);
        EXPECT_GT(cluster->Points().fullRedraws(), clusterRedraws);
        spikeChart.redrawAll();
        clusterChart.redrawAll();
        EXPECT_TRUE(spikePicture == spikeChart.grab().toImage());
        EXPECT_TRUE(clusterPicture == clusterChart.grab().toImage());
    }
    EXPECT_EQ(spikes.Channel(), 0);
    EXPECT_GT(spikes.ShownWaveforms(), 0);
}

// The active cluster window numbers only the spikes new since its last refresh while its rectangles stay:
// after a run with a rectangle drawn during it, and after another rectangle is drawn, its points and
// colours are those of a window built afresh with the same rectangles.
TEST_F(ComposedProgramTest, ClusterWindowAddingNewSpikesShowsWhatAFreshWindowShows) {
    TformQuandor& w = Open();
    LoadForRun(w, "clusters");
    ASSERT_FALSE(w.ClusterWindowList().empty());
    windows::TformCluster* cluster = AnalysisWindows::Cluster(w.ClusterWindowList().front());
    ASSERT_NE(cluster, nullptr);
    ASSERT_TRUE(cluster->IsSelectionActive());
    chart::ChartWidget& clusterChart = cluster->Chart();
    // A rectangle over the lower half of the parameter's values, dragged over the chart with its axes
    // around the spikes so far.
    const auto drawRectangle = [&](bool lowerHalf) {
        const auto [x0, x1, y0, y1] = BoundsOf(w.GetSpikes(), 0, cluster->XIndex(), cluster->YIndex());
        const double mx = std::max(0.01, x1 - x0) * 0.2;
        const double my = std::max(0.01, y1 - y0) * 0.2;
        cluster->SetAxes(windows::AxisRange{x0 - 2 * mx, x1 + 2 * mx}, windows::AxisRange{y0 - 2 * my, y1 + 2 * my});
        clusterChart.relayout();
        const double middle = (x0 + x1) / 2;
        windows::test::Drag(clusterChart, windows::test::PixelOf(clusterChart, lowerHalf ? x0 - mx : middle, y0 - my),
                            windows::test::PixelOf(clusterChart, lowerHalf ? middle : x1 + mx, y1 + my), Qt::LeftButton);
    };
    const auto expectSameAsFreshWindow = [&] {
        const chart::PointSeries& points = cluster->Points();
        std::vector<QPointF> shown;
        std::vector<QRgb> colours;
        for (std::size_t i = 0; i < points.count(); ++i) {
            shown.push_back(points.point(i));
            colours.push_back(points.colorOf(i));
        }
        windows::TformCluster fresh(&w, w, w, cluster->XIndex(), cluster->YIndex());
        fresh.Init(w.GetSpikes().GetChannelCount(), false);
        fresh.SetSelections(cluster->Selections());
        fresh.ShowChannel(0);
        ASSERT_EQ(fresh.Points().count(), shown.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            differing += fresh.Points().point(i) != shown[i] || fresh.Points().colorOf(i) != colours[i];
        }
        EXPECT_EQ(differing, 0u);
    };

    int drained = 0;
    w.EpocheDrained = [&](int) {
        if (++drained == 2) {
            ASSERT_GT(w.GetSpikes().GetSpikeCount(0), 0);
            drawRectangle(true);
            ASSERT_TRUE(cluster->Selections()[0].Selections[5].Active);
        }
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_GT(drained, 3);
    std::set<int32_t> numbers;
    for (const common::TQDSpike& s : w.GetSpikes().GetChannelSpikes(0)) numbers.insert(s.Cluster);
    EXPECT_EQ(numbers, (std::set<int32_t>{-1, 5})) << "spikes inside and outside the rectangle";
    {
        SCOPED_TRACE("after the run");
        expectSameAsFreshWindow();
    }
    drawRectangle(false);
    ASSERT_TRUE(cluster->Selections()[0].Selections[4].Active);
    {
        SCOPED_TRACE("after another rectangle");
        expectSameAsFreshWindow();
    }
}

// The cluster window through a lab's sequence: a rectangle on channel 1, Save (which loads the saved
// result), the result loaded, strip 2's evaluation button, a rectangle on channel 2, back to channel 1,
// Save again, strip 2 again. After every step the window plots exactly the shown channel's spikes in
// spike order, each numbered by that channel's rectangle and drawn in its cluster's colour.
TEST_F(ComposedProgramTest, TheClusterWindowShowsOnlyTheEvaluationChannelsSpikesNumberedAndColouredByItsRectangles) {
    TformQuandor& w = Open();
    LoadForRun(w, "switch");
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    const auto cluster = [&w]() -> windows::TformCluster* {
        return w.ClusterWindowList().empty() ? nullptr : AnalysisWindows::Cluster(w.ClusterWindowList().front());
    };
    const auto drawRectangle = [&](int channel) { DrawLowerHalf(*cluster(), channel); };
    const auto evaluate = [this](int strip) { EpocheWindow().Strip(strip).tbtnEvalActive->click(); };
    constexpr int kSlot = 5;  // the slot a first rectangle takes
    struct Row {
        const char* what;
        std::function<void()> step;
        int channel;     // the channel shown afterwards
        bool rectangle;  // whether that channel has its rectangle
    };
    const Row rows[] = {
        {"rectangle on channel 1", [&] { drawRectangle(0); }, 0, true},
        {"saved", [&] { ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures(); }, 0, true},
        {"result loaded", [&] { ASSERT_TRUE(w.LoadResult(ResultFolder("switch") + "result_0001.xml")) << Failures(); },
         0, true},
        {"strip 2 evaluated", [&] { evaluate(1); }, 1, false},
        {"rectangle on channel 2", [&] { drawRectangle(1); }, 1, true},
        {"strip 1 evaluated", [&] { evaluate(0); }, 0, true},
        {"saved again",
         [&] {
             prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDNO);
             ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
         },
         0, true},
        {"strip 2 evaluated after saving", [&] { evaluate(1); }, 1, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.step();
        windows::TformCluster* window = cluster();
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->Channel(), row.channel);
        const common::TQDClusterSelection& rectangle =
            window->Selections().at(static_cast<std::size_t>(row.channel)).Selections.at(kSlot);
        ASSERT_EQ(rectangle.Active, row.rectangle);
        const common::SpikeList& list = w.GetSpikes().GetChannelSpikes(row.channel);
        ASSERT_GT(list.size(), 0u);
        const chart::PointSeries& points = window->Points();
        ASSERT_EQ(points.count(), list.size());
        int misplaced = 0;
        int misnumbered = 0;
        int miscoloured = 0;
        int inside = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            const QPointF p(list[i].GetParameter(window->XIndex()), list[i].GetParameter(window->YIndex()));
            const bool in = row.rectangle && std::min(rectangle.X0, rectangle.X1) <= p.x() &&
                            p.x() <= std::max(rectangle.X0, rectangle.X1) &&
                            std::min(rectangle.Y0, rectangle.Y1) <= p.y() &&
                            p.y() <= std::max(rectangle.Y0, rectangle.Y1);
            inside += in;
            misplaced += points.point(i) != p;
            misnumbered += list[i].Cluster != (in ? kSlot : -1);
            miscoloured += points.colorOf(i) != w.GetClusterColor(list[i].Cluster).rgb();
        }
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(misnumbered, 0);
        EXPECT_EQ(miscoloured, 0);
        if (row.rectangle) {
            EXPECT_GT(inside, 0);
            EXPECT_LT(inside, static_cast<int>(list.size()));
        }
    }
}

// "Update display" and the spike window's paging buttons are enabled whenever the engine is not started:
// off while a run records, on again as soon as it is paused, stopped or ends.
TEST_F(ComposedProgramTest, TheSpikeWindowsButtonsAreEnabledAsSoonAsARunEnds) {
    TformQuandor& w = Open();
    LoadForRun(w, "buttons");
    windows::TformSpikes& spikes = Spikes();
    const auto enabled = [&spikes] {
        return std::vector<bool>{spikes.btnPlot->isEnabled(), spikes.tbtnSpikesBack->isEnabled(),
                                 spikes.tbtnSpikesForward->isEnabled()};
    };
    const std::vector<bool> on(3, true);
    const std::vector<bool> off(3, false);
    struct Row {
        const char* what;
        std::function<void()> start;
        int clickAfter;  // drained epochs before the click; 0: no click
        std::function<void()> click;
        int state;
    };
    const Row rows[] = {
        {"paused", [&] { w.btnRunClick(); }, 3, [&] { w.btnPauseClick(); }, 7},
        {"continued and stopped", [&] { w.btnPauseClick(); }, 3, [&] { w.btnStopClick(); }, 8},
        {"continued to the end", [&] { w.btnRunClick(); }, 0, nullptr, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        int drained = 0;
        std::vector<bool> whileRecording;
        w.EpocheDrained = [&](int) {
            if (drained == 0) {
                whileRecording = enabled();  // the run's first epoch, drained while the engine records
            }
            if (++drained == row.clickAfter) {
                row.click();
            }
        };
        row.start();
        w.EpocheDrained = nullptr;
        ASSERT_EQ(w.GetState(), row.state) << Failures();
        ASSERT_GT(drained, 0);
        EXPECT_EQ(whileRecording, off);
        EXPECT_EQ(enabled(), on);
    }
}

// Spikes recorded while the cluster window shows another channel are numbered by their own channel's
// rectangle as they come in: in a run whose evaluation moves from channel 1, once it has a rectangle, to
// channel 2, every spike of channel 1 carries the number its rectangle gives its point.
TEST_F(ComposedProgramTest, SpikesRecordedWhileAnotherChannelIsShownCarryTheNumbersOfTheirOwnRectangles) {
    TformQuandor& w = Open();
    LoadForRun(w, "unshown");
    windows::TformCluster& cluster = FirstCluster();
    int drained = 0;
    std::size_t whileShown = 0;
    w.EpocheDrained = [&](int) {
        if (++drained == 2) {
            ASSERT_GT(w.GetSpikes().GetSpikeCount(0), 0);
            DrawLowerHalf(cluster, 0);
            EpocheWindow().Strip(1).tbtnEvalActive->click();
            whileShown = w.GetSpikes().GetChannelSpikes(0).size();
        }
    };
    w.btnRunClick();
    w.EpocheDrained = nullptr;
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_EQ(cluster.Channel(), 1);
    const common::ClusterChannelSelection& selection = cluster.Selections().at(0);
    ASSERT_TRUE(selection.Active);
    const common::SpikeList& list = w.GetSpikes().GetChannelSpikes(0);
    ASSERT_GT(list.size(), whileShown) << "no spike of channel 1 came while channel 2 was shown";
    std::vector<double> xs;
    std::vector<double> ys;
    for (const common::TQDSpike& spike : list) {
        xs.push_back(spike.GetParameter(cluster.XIndex()));
        ys.push_back(spike.GetParameter(cluster.YIndex()));
    }
    const std::vector<int32_t> expected = windows::ClusterRules::Apply(xs, ys, selection.Selections, false);
    int misnumbered = 0;
    int insideLater = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        misnumbered += list[i].Cluster != expected[i];
        insideLater += i >= whileShown && expected[i] >= 0;
    }
    EXPECT_EQ(misnumbered, 0);
    EXPECT_GT(insideLater, 0) << "the rectangle holds spikes recorded while channel 2 was shown";
}

// The change marker is on exactly when saving would write something new. From a saved result with a
// rectangle on channel 1: showing channel 2 and channel 1 again gives no spike another number and leaves
// it off; after saving again, a new spike length detects the spikes anew and sets it.
TEST_F(ComposedProgramTest, TheChangeMarkerIsOnExactlyWhenSavingWouldWriteSomethingNew) {
    TformQuandor& w = Open();
    LoadForRun(w, "marked");
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    DrawLowerHalf(FirstCluster(), 0);
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    ASSERT_FALSE(w.IsModified());
    const auto evaluate = [this](int strip) { EpocheWindow().Strip(strip).tbtnEvalActive->click(); };
    const auto adjustSpikeLength = [&w] {
        windows::TformSetParameters& entry = *w.SetParametersDialog;
        const QString length = QString::number(w.GetSpikes().GetSpikeLength() * 1000 + 0.5);
        windows::test::WhileModal([&entry, length] {
            entry.led1->setText(length);
            entry.btnOk->click();
        });
        const double before = w.GetSpikes().GetSpikeLength();
        w.Action("miAdjustSpikeLength")->trigger();
        ASSERT_NE(w.GetSpikes().GetSpikeLength(), before);
    };
    struct Row {
        const char* what;
        std::function<void()> step;
        bool modified;
    };
    const Row rows[] = {
        {"strip 2 evaluated", [&] { evaluate(1); }, false},
        {"strip 1, with its rectangle, evaluated", [&] { evaluate(0); }, false},
        {"strip 2 evaluated again", [&] { evaluate(1); }, false},
        {"saved again",
         [&] {
             prompter->ExpectButton(platform::PromptKind::Question, "A result file already exists", platform::IDNO);
             ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
         },
         false},
        {"spike length adjusted", adjustSpikeLength, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.step();
        EXPECT_EQ(w.GetState(), 2) << Failures();
        EXPECT_EQ(w.IsModified(), row.modified);
    }
}

// Save is enabled only where there is a result to save: not with a template loaded nor while a run is
// paused, but once the run ended and with the saved result loaded.
TEST_F(ComposedProgramTest, SaveIsEnabledOnlyWhereThereIsAResultToSave) {
    TformQuandor& w = Open();
    struct Row {
        const char* what;
        std::function<void()> step;
        int state;
        bool enabled;
    };
    const Row rows[] = {
        {"nothing loaded", [] {}, 0, false},
        {"template loaded", [&] { LoadForRun(w, "saving"); }, 1, false},
        {"run paused",
         [&] {
             int drained = 0;
             w.EpocheDrained = [&](int) {
                 if (++drained == 2) w.btnPauseClick();
             };
             w.btnRunClick();
             w.EpocheDrained = nullptr;
         },
         7, false},
        {"run stopped", [&] { w.btnStopClick(); }, 8, true},
        {"saved and loaded", [&] { ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures(); }, 2, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.step();
        ASSERT_EQ(w.GetState(), row.state) << Failures();
        EXPECT_EQ(w.Action("btnSave")->isEnabled(), row.enabled);
        EXPECT_EQ(w.Action("miSave")->isEnabled(), row.enabled);
    }
}

// Stopping a search returns to the template with the spike store emptied, and the windows show it
// emptied: the spike window draws no waveform and the cluster window no point.
TEST_F(ComposedProgramTest, StoppingASearchLeavesTheWindowsShowingTheEmptiedSpikeStore) {
    WriteSetting("Settings", "SelectAllOnNoSelection", "1");  // the spike window shows every spike
    TformQuandor& w = Open();
    LoadForRun(w, "search");
    StartSearch(w, "Frequency", "Level_1");
    ASSERT_EQ(w.GetState(), 5) << Failures();
    // The demo's last row, its loudest tone, evokes spikes.
    QTableWidget& list = *objects->analysisWindows().formStimuli->lv;
    list.setCurrentCell(list.rowCount() - 1, 0);
    windows::TformSpikes& spikes = Spikes();
    windows::TformCluster& cluster = FirstCluster();
    ASSERT_TRUE(platform::test::ProcessEventsUntil(
        [&] { return spikes.ShownWaveforms() > 0 && cluster.Points().count() > 0; }, 60000))
        << Failures();
    w.btnStopClick();
    ASSERT_EQ(w.GetState(), 1) << Failures();
    EXPECT_TRUE(w.GetSpikes().IsEmpty());
    EXPECT_EQ(spikes.ShownWaveforms(), 0);
    EXPECT_EQ(cluster.Points().count(), 0u);
}

}  // namespace
}  // namespace vorlix::app::test
