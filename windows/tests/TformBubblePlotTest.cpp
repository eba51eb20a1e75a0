// The parameter window, the bubble-data window and the vector-strength window: bubbles drawn from counted
// spikes, clicks, search marking, String labels, layout identifiers and the two histograms.
#include "windows/TformBubblePlot.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

#include <gtest/gtest.h>

#include "platform/chart/BubbleSeries.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformBubbleData.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformStimuli.h"
#include "windows/TformVectorStrength.h"
#include "windows/TframeBubbleData.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"
#include "windows/tests/FakeAnalysisHost.h"
#include "windows/tests/RecordingPlacement.h"

namespace vorlix::windows {
namespace {

namespace chart = platform::chart;

// Parameters Frequency (Hz, log), Level_1 (dB) with a value that differs from 50 only by rounding, and a
// String parameter Sound. Stimuli: (1000, 50), (1000, 60), (2000, 50), (2000, 60), (2000, 50 + 1e-12),
// (2000, 70); bubbles x outer: (1000, 50) (1000, 60) (1000, ~50) (1000, 70) (2000, 50) (2000, 60) ...
class TformBubblePlotTest : public ::testing::Test {
protected:
    // This value is listed as its own Level value, so it gets its own bubble column (bubble 2 at
    // 1000 Hz); in the vector-strength plot it is kept apart from the 50 dB row.
    static constexpr double kNearly50 = 50.000000000001;

    void SetUp() override {
        common::TQDStimuli& stimuli = host.stimuli;
        stimuli.Parameters.RegisterParameter("Frequency", "Hz", true, false);
        stimuli.Parameters.RegisterParameter("Level_1", "dB", false, false);
        stimuli.Parameters.RegisterParameter("Sound", "", false, true);
        // Two frequencies times four levels give the 8 bubbles of a Frequency by Level plot; the
        // Sound values 0, 1 and 2 index into its TextValues.
        stimuli.Parameters.Values = {{1000, 2000}, {50, 60, kNearly50, 70}, {0, 1, 2}};
        stimuli.Parameters.TextValues = {{"", ""}, {"", "", "", ""}, {"click", "noise", "tone"}};
        // This sets the divisor for the per-repetition line of the title: 30 spikes over 10
        // repetitions give 3.0.
        stimuli.StimulusRepetition = 10;
        const std::vector<std::pair<double, double>> rows = {{1000, 50}, {1000, 60}, {2000, 50}, {2000, 60}, {2000, kNearly50}, {2000, 70}};
        // The third parameter cycles s % 3, so Sound runs 0, 1, 2, 0, 1, 2 over the six rows.
        for (std::size_t s = 0; s < rows.size(); ++s) {
            stimuli.Stimuli.emplace_back("s" + std::to_string(s), "", 0,
                                         std::vector<double>{rows[s].first, rows[s].second, static_cast<double>(s % 3)},
                                         std::vector<std::string>{"", "", ""});
        }
        host.epoches.PreStimulus = 0.0;
        owner.show();
        psth.Init(2);
        stimulusList.Fill();
    }

    // 30 spikes of stimulus 0 and 10 of stimulus 1 in the signal window (0-100 ms), 5 of stimulus 2 in
    // the noise window (200-300 ms); all selected.
    void CountedSpikes() {
        const auto positions = [](int first, int n) {
            std::vector<int> p;
            for (int k = 0; k < n; ++k) p.push_back(first + 100 * k);
            return p;
        };
        test::AddSpikes(host.spikes, 0, positions(200, 30), 0, 0);
        test::AddSpikes(host.spikes, 0, positions(200, 10), 1, 1);
        test::AddSpikes(host.spikes, 0, positions(10000, 5), 2, 2);
        // Every spike gets cluster 0, so all of them count as selected.
        for (int i = 0; i < host.spikes.GetSpikeCount(0); ++i) host.spikes.SetCluster(0, i, 0);
        psth.Selections().Store(0, false, {0.0, 100.0, true});
        psth.Selections().Store(0, true, {200.0, 300.0, true});
        // Showing the channel with both windows stored makes the PSTH window active, which the
        // bubble counts need.
        psth.ShowChannel(0, true);
    }

    // After showing, the events are processed and the chart is laid out again, so the pixel
    // mapping in Click matches the drawn size.
    std::unique_ptr<TformBubblePlot> Plot(bool search, int x, int y) {
        BubblePlotLinks links{&psth, &bubbleData, &vectorStrength, &stimulusList};
        auto plot = std::make_unique<TformBubblePlot>(&owner, host, placement, links, search, x, y);
        plot->resize(600, 500);
        plot->show();
        QApplication::processEvents();
        plot->Chart().relayout();
        return plot;
    }

    // A full left press and release at the bubble's centre, taken from the plot's own grid
    // coordinates.
    void Click(TformBubblePlot& plot, int b) {
        const QPointF at = test::PixelOf(plot.Chart(), plot.Grid().BubbleX[static_cast<std::size_t>(b)],
                                         plot.Grid().BubbleY[static_cast<std::size_t>(b)]);
        test::SendMouse(plot.Chart(), QEvent::MouseButtonPress, at.toPoint(), Qt::LeftButton, Qt::LeftButton);
        test::SendMouse(plot.Chart(), QEvent::MouseButtonRelease, at.toPoint(), Qt::LeftButton, Qt::NoButton);
    }

    // Built first, in declaration order, so the QApplication exists before any widget member.
    QApplication& app = platform::test::App();
    QWidget owner;
    test::RecordingPlacement placement;
    test::FakeAnalysisHost host;
    QAction psthItem{"PSTH"};
    QAction stimuliItem{"Stimuli"};
    // The windows are built after host and placement because they take references to both.
    TformPSTH psth{&owner, host, placement, &psthItem};
    TformStimuli stimulusList{&owner, host, placement, &stimuliItem};
    TformBubbleData bubbleData{&owner, host, placement};
    TformVectorStrength vectorStrength{&owner, placement};
};

TEST_F(TformBubblePlotTest, LayoutIdentifiersAndModes) {
    // The space and brackets show that layout identifiers are percent-encoded: %20, %5B and %5D.
    host.stimuli.Parameters.Names[1] = "Level [1]";
    struct Case {
        bool search;
        int x;
        int y;
        const char* id;
        bool response;
    };
    // A y index of 3, one past the three parameters, selects Response; search mode always uses the
    // fixed identifier.
    for (const Case& c : {Case{false, 0, 1, "Param_Frequency_Level%20%5B1%5D", false},
                          Case{false, 1, 0, "Param_Level%20%5B1%5D_Frequency", false},
                          Case{false, 0, 3, "Param_Frequency_Response", true},
                          Case{true, 0, 1, "formSearchParam", false}}) {
        const auto plot = Plot(c.search, c.x, c.y);
        EXPECT_EQ(plot->FormId(), c.id);
        EXPECT_EQ(plot->IsResponse(), c.response);
        EXPECT_EQ(plot->windowTitle(), "Parameters");
        EXPECT_EQ(plot->cbOnlyActiveBubble->isHidden(), !c.search);
        EXPECT_EQ(plot->Chart().model().foot(), " ");
        // Response mode draws a two-point curve, one point per frequency, instead of the 2 × 4
        // bubbles.
        EXPECT_EQ(plot->Bubbles().count(), c.response ? 0u : 8u);
        EXPECT_EQ(plot->Response().count(), c.response ? 2u : 0u);
        EXPECT_EQ(plot->Bubbles().visible(), !c.response);
    }
}

TEST_F(TformBubblePlotTest, DrawingRadiiFillsAndTitle) {
    CountedSpikes();
    const auto plot = Plot(false, 0, 1);
    EXPECT_EQ(plot->Chart().model().axis(chart::BottomAxis).title(), "Frequency [Hz]");
    EXPECT_TRUE(plot->Chart().model().axis(chart::BottomAxis).logarithmic());
    plot->UpdateBubbles(0);
    EXPECT_EQ(plot->windowTitle(), "Parameters - Channel 1");
    // Bubbles run x outer. Bubble 0 is stimulus (1000, 50) with 30 spikes and bubble 1 is (1000,
    // 60) with 10. Bubble 4 is (2000, 50), whose 5 spikes lie only in the noise window and count
    // as -5.
    EXPECT_EQ(plot->Values(), (std::vector<double>{30, 10, 0, 0, -5, 0, 0, 0}));
    // 30 spikes in the 100 ms signal window give 300/s; divided by 10 repetitions they give 3.0
    // and 30.0/s.
    EXPECT_EQ(plot->Chart().model().title(),
              "Maximum Bubble (sum): 30 (300/s)\nMaximum Bubble (per repetition): 3.0 (30.0/s)");
    plot->ApplyCircles(400, 300);
    const chart::BubbleSeries& bubbles = plot->Bubbles();
    // Radii follow the value's size: 30 gives 15 and 10 gives 5. The negative -5 still gets a
    // circle of 2, and zero gets none.
    EXPECT_EQ(bubbles.radius(0), 15);
    EXPECT_EQ(bubbles.radius(1), 5);
    EXPECT_EQ(bubbles.radius(4), 2);
    EXPECT_EQ(bubbles.radius(5), 0);

    const auto search = Plot(true, 0, 1);
    // A new search plot marks bubble 0 with 1 and sets every other value to -1.
    EXPECT_EQ(search->Values(), (std::vector<double>{1, -1, -1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(search->Marked(), 0);
    search->UpdateBubbles(0);
    search->ApplyCircles(400, 300);
    EXPECT_EQ(search->Bubbles().radius(1), 2);
    EXPECT_EQ(search->Bubbles().radius(4), 1);
    // With only the active bubble checked, bubble 4 loses its circle while bubble 1 keeps its own.
    search->cbOnlyActiveBubble->setChecked(true);
    search->ApplyCircles(400, 300);
    EXPECT_EQ(search->Bubbles().radius(1), 2);
    EXPECT_EQ(search->Bubbles().radius(4), 0);

    // Nothing counted without an active PSTH window: all zero, the title kept, nothing drawn.
    psth.tbtnSelClearClick(false);
    psth.tbtnSelClearClick(true);
    const QString title = plot->Chart().model().title();
    plot->UpdateBubbles(0);
    EXPECT_EQ(plot->Values(), std::vector<double>(8, 0.0));
    EXPECT_EQ(plot->Chart().model().title(), title);
    plot->ApplyCircles(400, 300);
    for (std::size_t b = 0; b < 8; ++b) EXPECT_EQ(plot->Bubbles().radius(b), 0);
}

TEST_F(TformBubblePlotTest, ClickShowsBubbleDataAndTheVectorStrengthOfItsRow) {
    CountedSpikes();
    const auto plot = Plot(false, 0, 1);
    plot->UpdateBubbles(0);
    // The click checks below need counted data.
    ASSERT_TRUE(plot->Data().IsActive());
    Click(*plot, 0);
    EXPECT_EQ(plot->Selected(), 0);
    EXPECT_TRUE(bubbleData.isVisible());
    // The channel is numbered from 1, and the title names the clicked bubble's two parameter
    // values.
    EXPECT_EQ(bubbleData.PSTHFrame().Chart().model().title(), "PSTH - Channel 1: 1000 Hz - 50 dB");
    double counted = 0;
    // The bubble's PSTH holds all 30 spikes of bubble 0.
    for (double c : bubbleData.PSTHFrame().Counts()) counted += c;
    EXPECT_EQ(counted, 30);
    EXPECT_FALSE(bubbleData.PeriodFrame().isHidden());
    const TBubbleData& bubble = plot->Data().Bubbles[0];
    char text[80];
    // The expected title is built with the same format, so the rounding of VS and p matches
    // exactly.
    std::snprintf(text, sizeof text, "Period-Histogram - VS=%1.2f, p=%1.3f", bubble.VectorStrength, bubble.RayleighP);
    EXPECT_EQ(bubbleData.PeriodFrame().Chart().model().title(), text);

    // One point per x value of the clicked row; (2000, 50 + 1e-12) differs only by rounding and stays out.
    EXPECT_TRUE(vectorStrength.isVisible());
    // The window shows the clicked bubble's row, the 50 dB level, across both frequencies.
    EXPECT_EQ(vectorStrength.windowTitle(), "Channel 1: 50 dB");
    const chart::LineSeries& vs = vectorStrength.VectorStrengths();
    ASSERT_EQ(vs.count(), 2u);
    EXPECT_EQ(vs.xValues(), (std::vector<double>{1000, 2000}));
    EXPECT_EQ(vs.yValues()[0], bubble.VectorStrength);
    for (std::size_t i = 0; i < vs.count(); ++i) {
        const double p = vectorStrength.PValues().yValues()[i];
        // A point is a circle only when its p value is below 0.05; otherwise it is a diagonal
        // cross.
        EXPECT_EQ(vs.pointStyle(i), p < 0.05 ? chart::PointStyle::Circle : chart::PointStyle::DiagonalCross);
    }
    // Bubble 4 has no signal-window spikes: R = 0, p = 1, a cross.
    EXPECT_EQ(vs.yValues()[1], 0.0);
    EXPECT_EQ(vs.pointStyle(1), chart::PointStyle::DiagonalCross);
    EXPECT_TRUE(vectorStrength.Chart().model().axis(chart::BottomAxis).logarithmic());
    const auto legend = vectorStrength.Chart().model().legendEntries();
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_EQ(legend[0].second, "significant values");

    // Not in search mode the stimulus list selects the row; nothing plays.
    EXPECT_EQ(stimulusList.SelectedRow(), 0);
    Click(*plot, 5);
    EXPECT_EQ(stimulusList.SelectedRow(), 3);
    EXPECT_EQ(host.Count("PlaySearchRow 3"), 0);
    // Without vector strength (Level x Sound) the period frame is hidden.
    const auto levels = Plot(false, 1, 2);
    levels->UpdateBubbles(0);
    Click(*levels, 0);
    EXPECT_TRUE(bubbleData.PeriodFrame().isHidden());
}

TEST_F(TformBubblePlotTest, SearchClicksPlayTheRowOfTheBubbleOnly) {
    host.state = 5;
    const auto plot = Plot(true, 0, 1);
    Click(*plot, 5);  // (2000, 60) is row 3
    EXPECT_EQ(host.calls, (std::vector<std::string>{"PlaySearchRow 3"}));
    EXPECT_EQ(plot->Marked(), 5);
    EXPECT_EQ(plot->Values()[5], 1.0);
    EXPECT_EQ(plot->Values()[0], -1.0);
    EXPECT_TRUE(plot->Chart().isEnabled());
    // Bubble 3, (1000, 70), matches no stimulus, so nothing is played and the mark stays on bubble
    // 5.
    Click(*plot, 3);  // (1000, 70): no row
    EXPECT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(plot->Marked(), 5);
    // Stimulus 2 is (2000, 50), so the mark moves to bubble 4.
    plot->MarkStimulus(2);
    EXPECT_EQ(plot->Marked(), 4);
    EXPECT_EQ(plot->Values(), (std::vector<double>{-1, -1, -1, -1, 1, -1, -1, -1}));
    // An index with no stimulus leaves the mark where it was.
    plot->MarkStimulus(99);
    EXPECT_EQ(plot->Marked(), 4);
    // Clicking the marked bubble plays it again.
    Click(*plot, 4);
    EXPECT_EQ(host.Count("PlaySearchRow 2"), 1);
}

TEST_F(TformBubblePlotTest, StringParameterLabelsAndResponseCurve) {
    CountedSpikes();
    // A String parameter on x gives a linear axis stepping by 1, labelled from its TextValues.
    const auto plot = Plot(false, 2, 1);
    EXPECT_EQ(plot->Chart().model().axis(chart::BottomAxis).increment(), 1.0);
    EXPECT_FALSE(plot->Chart().model().axis(chart::BottomAxis).logarithmic());
    std::vector<QString> texts;
    for (const chart::AxisLabel& label : plot->Chart().model().axisLabels(chart::BottomAxis)) texts.push_back(label.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "noise"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "tone"), texts.end());

    // The curve stays hidden until the first UpdateBubbles.
    const auto response = Plot(false, 0, 3);
    EXPECT_FALSE(response->Response().visible());
    response->UpdateBubbles(0);
    EXPECT_TRUE(response->Response().visible());
    // Each point sums one frequency's levels: 1000 Hz gives 30 + 10 = 40, and 2000 Hz gives -5 + 0
    // + 0 + 0 = -5.
    EXPECT_EQ(response->Response().yValues(), (std::vector<double>{40, -5}));
    EXPECT_EQ(response->Chart().model().axis(chart::LeftAxis).title(), "Response");
    // Without an active window the curve keeps its values.
    psth.tbtnSelClearClick(false);
    psth.tbtnSelClearClick(true);
    response->UpdateBubbles(0);
    EXPECT_EQ(response->Response().yValues(), (std::vector<double>{40, -5}));
}

TEST_F(TformBubblePlotTest, DecimalLabelsOnLogarithmicAxes) {
    // With four frequencies the logarithmic axis gets a custom label at every 1000, written
    // without decimals. The linear left axis gets none.
    host.stimuli.Parameters.Values[0] = {1000, 2000, 4000, 8000};
    const auto plot = Plot(false, 0, 1);
    std::vector<double> at;
    for (const chart::AxisLabel& label : plot->Chart().model().axis(chart::BottomAxis).customLabels()) {
        at.push_back(label.value);
        EXPECT_EQ(label.text, QString::number(label.value, 'f', 0));
    }
    EXPECT_EQ(at, (std::vector<double>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
    EXPECT_TRUE(plot->Chart().model().axis(chart::LeftAxis).customLabels().empty());
}

TEST_F(TformBubblePlotTest, BubbleDataHistogramsBinsAndNormalisation) {
    TframeBubbleData& period = bubbleData.PeriodFrame();
    TframeBubbleData& psthFrame = bubbleData.PSTHFrame();
    EXPECT_EQ(psthFrame.objectName(), "BubblePSTH");
    EXPECT_EQ(period.objectName(), "BubblePeriodHistogram");
    EXPECT_EQ(psthFrame.Bins(), 1000);
    EXPECT_EQ(period.Bins(), 100);
    EXPECT_TRUE(period.ToolBar()->isHidden());
    EXPECT_EQ(bubbleData.windowTitle(), "Bubble-Data");
    EXPECT_EQ(period.Chart().model().axis(chart::BottomAxis).title(), "Period");
    EXPECT_EQ(period.Chart().model().axis(chart::LeftAxis).title(), "rel. Frequency");

    // 3 of 4 phases in one bin (one of them negative, counted a period later): 0.75 gives 0.8.
    TBubbleData bubble;
    // 0.305 × 100 falls in bin 30 of 100. -0.695 plus one period also lands there, and 0.9 falls
    // in bin 90.
    bubble.Phases = {0.305, 0.305, -0.695, 0.9};
    bubble.SpikeTimes = {0.001, 0.002};
    bubbleData.ShowBubble(bubble, true, "x");
    EXPECT_EQ(period.Relative()[30], 0.75);
    EXPECT_DOUBLE_EQ(period.Chart().model().axis(chart::LeftAxis).maximum(), 0.8);
    // An empty bubble yields no NaN shares, and the axis falls back to a maximum of 0.1.
    bubbleData.ShowBubble(TBubbleData{}, true, "x");
    for (double r : period.Relative()) EXPECT_FALSE(std::isnan(r));
    EXPECT_DOUBLE_EQ(period.Chart().model().axis(chart::LeftAxis).maximum(), 0.1);

    // The PSTH spike times here are 1 ms, 1.1 ms and 200 ms.
    psthFrame.ShowData({0.001, 0.0011, 0.2}, "");
    EXPECT_EQ(psthFrame.Counts().size(), 1000u);
    EXPECT_EQ(psthFrame.pnlBinSize->text(), "binsize: 0.35 ms");
    // Zooming halves the bins to 500 of 0.70 ms each, as the entered 0.7 later confirms. The 1 ms
    // and 1.1 ms spikes then share bin 1.
    psthFrame.tbtnZoomClick(true);
    EXPECT_EQ(psthFrame.Bins(), 500);
    EXPECT_EQ(psthFrame.Counts().size(), 500u);
    EXPECT_EQ(psthFrame.Counts()[1], 2);
    psthFrame.tbtnZoomClick(false);
    psthFrame.tbtnZoomClick(false);
    // Two zoom-outs bring the count back to 1000.
    EXPECT_EQ(psthFrame.Bins(), 1000);
    // SetBins resizes the relative counts to the new number of bins.
    period.SetBins(10);
    EXPECT_EQ(period.Relative().size(), 10u);
}

TEST_F(TformBubblePlotTest, EnteredBinWidthsAndRefusedOnes) {
    TformSetParameters dialog(&owner);
    TformBubbleData window(&owner, host, placement, &dialog);
    TframeBubbleData& frame = window.PSTHFrame();
    const auto enter = [&](const QString& text) {
        // The text is typed while the dialog is open. Ok is clicked when the dialog enables it,
        // otherwise the dialog is rejected. The bin-size button then opens it.
        test::WhileModal([&dialog, text] {
            dialog.led1->setText(text);
            if (dialog.btnOk->isEnabled()) {
                dialog.btnOk->click();
            } else {
                dialog.reject();
            }
        });
        frame.tbtnBinSize->click();
    };
    // A width of 0.7 ms gives 500 bins, twice the default 0.35 ms.
    enter("0.7");
    EXPECT_EQ(frame.Bins(), 500);
    EXPECT_EQ(frame.pnlBinSize->text(), "binsize: 0.70 ms");
    // Zero, a negative width, a huge width and NaN all leave the bins at 500, whether the dialog
    // disables Ok or the value is refused afterwards.
    for (const QString refused : {"0", "-1", "1e9", "nan"}) {
        enter(refused);
        EXPECT_EQ(frame.Bins(), 500) << refused.toStdString();
    }
}

TEST_F(TformBubblePlotTest, FramesWriteTheirBinCountWhenTheyGo) {
    {
        TformBubbleData window(&owner, host, placement);
        // The window is destroyed at the end of the block, and each frame writes NumBins under its
        // object name. The untouched period frame writes its 100.
        window.PSTHFrame().SetBins(250);
    }
    EXPECT_EQ(host.GetIni().ReadInteger("BubblePSTH", "NumBins", 0), 250);
    EXPECT_EQ(host.GetIni().ReadInteger("BubblePeriodHistogram", "NumBins", 0), 100);
    TformBubbleData again(&owner, host, placement);
    // A new window still starts at 1000 bins, although the ini holds 250.
    EXPECT_EQ(again.PSTHFrame().Bins(), 1000);
}

}  // namespace
}  // namespace vorlix::windows
