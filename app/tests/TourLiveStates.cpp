// The tour's states of the parameter windows, the search plot and the free-search window.
#include "TourLiveStates.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "TourDialogStates.h"
#include "TourProbes.h"
#include "TuningTemplate.h"
#include "app/BubbleWindows.h"
#include "platform/chart/BubbleSeries.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/LineSeries.h"
#include "windows/TformBubbleData.h"
#include "windows/TformBubblePlot.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSelect.h"
#include "windows/TformVectorStrength.h"
#include "windows/core/TBubblePlotData.h"
#include "windows/TframeBubbleData.h"
#include "windows/tests/ChartMouse.h"

namespace vorlix::app::test {

namespace {

namespace chart = platform::chart;


// The folder of the tuning fixture, written once per tour.
std::string TuningFolder(const TourScene& scene) {
    // The fixture is written only when search.xml is missing. Because search.xml is the last file
    // written, an earlier tour that stopped part-way is rewritten in full. A complete folder is
    // reused by every later scene.
    const std::string folder = scene.tour.TemplateFolder() + "tuning/";
    if (!std::filesystem::exists(folder + "search.xml")) {
        std::filesystem::create_directories(folder);
        WriteTuningTones(folder);
        // The tuning template gets four values in its list and the search template gets one. They
        // differ in the last flag.
        WriteTuningTemplate(folder, "tuning.xml", "[25;50;60;70]", false);
        WriteTuningTemplate(folder, "search.xml", "[70]", true);
    }
    return folder;
}

// Loads a template of the fixture, dropping the changes of the measurement before.
bool LoadTuning(const TourScene& scene, const std::string& name) {
    scene.main.SetModified(false, true);
    // Without a rectangle every spike of an electrode counts.
    scene.main.GetIni().WriteString("Settings", "SelectAllOnNoSelection", "1");
    // The second argument joins the template name and the scene mode's name, so each mode gets its
    // own label. A false result means the template did not load, and both callers stop the scene
    // on it.
    return scene.tour.LoadTemplate(scene.main, TuningFolder(scene) + name + ".xml", name + "-" + scene.mode.name);
}

// Chooses x and y in the program's parameter selection, which open shows.
void ChooseParameters(const TourScene& scene, int x, int y, const std::function<void()>& open) {
    windows::TformSelect* select = scene.main.GetSelectDialog();
    // Without a dialog the scene fails, and open is never called, so nothing modal is left
    // waiting.
    if (select == nullptr) {
        scene.Fail("no parameter selection");
        return;
    }
    // WhileModal runs the lambda on the dialog that open brings up. Setting both rows before
    // clicking OK lets the modal loop end with the chosen pair, so open returns. x and y are row
    // indices in the two lists.
    scene.WhileModal(
        "parameter selection",
        [select, x, y](QWidget&) {
            select->lbX->setCurrentRow(x);
            select->lbY->setCurrentRow(y);
            select->btnOk->click();
        },
        open);
}

// Clicks the bubble of the plot, a few pixels inside the plot for a bubble on its edge.
void ClickBubble(windows::TformBubblePlot& plot, int b) {
    // The relayout comes first so that plotRect and the pixel mapping match the chart's current
    // size.
    plot.Chart().relayout();
    const QRectF inside = QRectF(plot.Chart().model().plotRect()).adjusted(4, 4, -4, -4);
    QPointF at = windows::test::PixelOf(plot.Chart(), plot.Grid().BubbleX[static_cast<std::size_t>(b)],
                                        plot.Grid().BubbleY[static_cast<std::size_t>(b)]);
    // A bubble on the plot border maps to a pixel on the axis line. Clamping moves it inward, so a
    // bubble at the left edge x=50 is clicked at x=54, still inside the plot.
    at = QPointF(std::clamp(at.x(), inside.left(), inside.right()), std::clamp(at.y(), inside.top(), inside.bottom()));
    // A press followed by a release at the same point. The release carries no held buttons, so the
    // chart sees one complete click.
    windows::test::SendMouse(plot.Chart(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    windows::test::SendMouse(plot.Chart(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The middles of the filled bubbles large enough to show their fill.
ColourProbe FilledBubbles(windows::TformBubblePlot& plot, const QColor& colour, const std::string& what) {
    chart::ChartWidget& widget = plot.Chart();
    widget.relayout();
    const QRect area = widget.model().plotRect();
    // Radii are set for the current plot area before they are read below. Otherwise radius() could
    // hold sizes from an earlier layout.
    plot.ApplyCircles(area.width(), area.height());
    ColourProbe probe;
    probe.chart = &widget;
    probe.colour = colour;
    probe.what = what;
    const chart::BubbleSeries& bubbles = plot.Bubbles();
    // The loop is bounded by both counts, so a shorter value list never gets indexed past its end.
    for (std::size_t i = 0; i < bubbles.count() && i < plot.Values().size(); ++i) {
        // Only bubbles with a positive value and a radius of at least 3 pixels are probed. Smaller
        // ones may not show their fill colour at the middle.
        if (plot.Values()[i] > 0 && bubbles.radius(i) >= 3) {
            probe.pixels.push_back(windows::test::PixelOf(widget, bubbles.point(i).x(), bubbles.point(i).y()));
        }
    }
    probe.radius = 1;
    return probe;
}

// The histogram of a bubble-data frame.
const chart::HistogramSeries* FrameBars(const windows::TframeBubbleData& frame) {
    const chart::ChartModel& model = frame.Chart().model();
    // This returns the first visible histogram among the chart's series, or nullptr when none is
    // visible. The caller fails the frame on nullptr.
    for (std::size_t i = 0; i < model.seriesCount(); ++i) {
        const auto* bars = dynamic_cast<const chart::HistogramSeries*>(&model.series(i));
        if (bars != nullptr && bars->visible()) {
            return bars;
        }
    }
    return nullptr;
}

}  // namespace

void TuningWindows(const TourScene& scene) {
    TformQuandor& main = scene.main;
    if (!LoadTuning(scene, "tuning")) {
        return;
    }
    const common::QDStimParameters& parameters = main.GetStimuli().Parameters;
    const int frequency = parameters.IndexOf("Frequency");
    const int level = parameters.IndexOf("Level_1");
    // A cluster window is created only when none exists. Repeated tours then reuse the one already
    // there.
    if (main.ClusterWindowList().empty()) {
        main.CreateClusterWindow(0, 1, 4);
    }
    ChooseParameters(scene, frequency, level, [&] { main.btnParamClick(); });
    // The y row is Count(), one past the last parameter index. The check below expects this second
    // window to be the response curve, and the first to be the bubble plot.
    ChooseParameters(scene, frequency, parameters.Count(), [&] { main.btnParamClick(); });
    // Both selections must have added a window. A stray or missing window fails the scene before
    // the run starts.
    if (main.ParamWindowList().size() != 2) {
        scene.Fail("the parameter selection made " + std::to_string(main.ParamWindowList().size()) +
                   " parameter windows, not two");
        return;
    }
    main.btnRunClick();
    // The run is judged by the state read right after the click. Any state other than 8 fails the
    // scene before any window is shot.
    if (main.GetState() != 8) {
        scene.Fail("the tuning run ended in state " + std::to_string(main.GetState()));
        return;
    }
    AnalysisWindows& analysis = scene.objects.analysisWindows();
    windows::TformPSTH& psth = *analysis.formPSTH;
    // The same selection, 25 to 175, is stored on all four channels. This makes every electrode
    // count the same window, whichever channel ends up evaluated.
    for (int channel = 0; channel < 4; ++channel) {
        psth.Selections().Store(channel, false, {25.0, 175.0, true});
    }
    psth.ShowChannel(0, true);
    main.SetEvaluationChannel(0);
    // Events are processed so that the windows redraw with channel 0 before the first two shots.
    QApplication::processEvents();

    windows::TformBubblePlot* plot = BubbleWindows::Plot(main.ParamWindowList()[0]);
    windows::TformBubblePlot* response = BubbleWindows::Plot(main.ParamWindowList()[1]);
    if (plot == nullptr || response == nullptr || plot->IsResponse() || !response->IsResponse()) {
        scene.Fail("no bubble plot and response curve");
        return;
    }
    scene.Shoot(Framed(scene, *plot), "bubble-plot", "frequency and level of the tuning fixture, electrode 1",
                {FilledBubbles(*plot, kGreen, "bubbles")});
    // The relayout comes before LineProbe, which maps the series through the chart's current axes.
    response->Chart().relayout();
    scene.Shoot(Framed(scene, *response), "response-curve", "response over frequency, electrode 1",
                {LineProbe(response->Chart(), response->Response(), response->Response().color(), "response")});

    // A bubble whose row has phase-locked and unlocked frequencies, on the first electrode that has one.
    int clicked = -1;
    // Switching the evaluation channel changes the plot's values. The search stops at the first
    // hit, so the channel that holds the chosen bubble stays selected for the click and the
    // windows it opens.
    for (int channel = 0; channel < 4 && clicked < 0; ++channel) {
        main.SetEvaluationChannel(channel);
        for (int b = 0; b < plot->Grid().Count() && clicked < 0; ++b) {
            // Empty bubbles are skipped; their rows are not looked at.
            if (plot->Values()[static_cast<std::size_t>(b)] <= 0) {
                continue;
            }
            const std::vector<windows::VectorStrengthPoint> row = plot->Data().VectorStrengthPoints(b);
            const auto locked = std::count_if(row.begin(), row.end(), [](const windows::VectorStrengthPoint& point) {
                return windows::TBubblePlotData::IsSignificant(point.RayleighP);
            });
            // The row must be mixed: at least one significant point and at least one that is not.
            // This way the vector-strength window later shows both circles and crosses.
            if (locked > 0 && locked < static_cast<std::ptrdiff_t>(row.size())) {
                clicked = b;
            }
        }
    }
    if (clicked < 0) {
        scene.Fail("no electrode has a row of bubbles with phase-locked and unlocked frequencies");
        return;
    }
    ClickBubble(*plot, clicked);
    QApplication::processEvents();
    BubbleWindows& bubbles = *analysis.bubbleWindows;
    windows::TformBubbleData* data = bubbles.formBubbleData;
    windows::TformVectorStrength* strength = bubbles.formVectorStrength;
    if (data == nullptr || strength == nullptr || !data->isVisible() || !strength->isVisible()) {
        scene.Fail("the click on a bubble showed no bubble-data and vector-strength windows");
        return;
    }
    // Bins the PSTH can draw as bars on the screen.
    for (int i = 0; i < 3; ++i) {
        // Three zoom-in clicks narrow the PSTH until its bins are wide enough on screen to be
        // probed as bars.
        data->PSTHFrame().tbtnZoomIn->click();
    }
    QApplication::processEvents();
    std::vector<ColourProbe> probes;
    for (const auto& [frame, colour, what] : {std::tuple{&data->PSTHFrame(), kLime, "PSTH"},
                                              std::tuple{&data->PeriodFrame(), kCyan, "period histogram"}}) {
        frame->Chart().relayout();
        const chart::HistogramSeries* bars = FrameBars(*frame);
        // A missing frame fails the scene but does not return. The other frame is still probed,
        // and the shot is taken with the probes found.
        if (bars == nullptr || !frame->isVisible()) {
            scene.Fail(std::string("the bubble-data window shows no ") + what);
            continue;
        }
        probes.push_back(BarProbe(frame->Chart(), *bars, colour, what));
    }
    scene.Shoot(Framed(scene, *data), "bubble-data", "PSTH and period histogram of the clicked bubble", probes);

    strength->Chart().relayout();
    const chart::LineSeries& points = strength->VectorStrengths();
    int circles = 0;
    for (std::size_t i = 0; i < points.count(); ++i) {
        circles += points.pointStyle(i) == chart::PointStyle::Circle ? 1 : 0;
    }
    // All circles or no circles both fail. Neither case returns, so the shot is still taken.
    if (circles == 0 || circles == static_cast<int>(points.count())) {
        scene.Fail("the vector-strength window shows " + std::to_string(circles) + " circles among " +
                   std::to_string(points.count()) + " points, not circles and crosses");
    }
    scene.Shoot(Framed(scene, *strength), "vector-strength", "circles where the phase locking is significant, else crosses",
                {LineProbe(strength->Chart(), points, kBlue, "vector strength")});
}

void SearchPlot(const TourScene& scene) {
    TformQuandor& main = scene.main;
    if (!LoadTuning(scene, "search")) {
        return;
    }
    const common::QDStimParameters& parameters = main.GetStimuli().Parameters;
    ChooseParameters(scene, parameters.IndexOf("Frequency"), parameters.IndexOf("Index"), [&] { main.btnSearchClick(); });
    windows::TformBubblePlot* plot = scene.objects.analysisWindows().bubbleWindows->SearchPlot;
    // The search is checked by state 5 and by the search plot existing, right after the selection
    // closes.
    if (main.GetState() != 5 || plot == nullptr) {
        scene.Fail("the search did not start (state " + std::to_string(main.GetState()) + ")");
        return;
    }
    // This waits up to 20000 ms for the first epoch. A timeout is only reported, and the scene
    // goes on.
    if (!SettleUntil([&] { return main.GetEpoches().GetEpocheCount() > 0; }, 20000)) {
        scene.Fail("the search played no epoch");
    }
    // The bubble of the third row: 4000 Hz, index 3.
    const int marked = 2 * 4 + 2;
    ClickBubble(*plot, marked);
    // A short settle lets the click's events reach the plot before Marked() is read.
    Settle(50);
    if (plot->Marked() != marked) {
        scene.Fail("the clicked bubble " + std::to_string(marked) + " is not marked (" + std::to_string(plot->Marked()) + ")");
    }
    // The probe expects the filled bubbles in blue, which checks that the marked bubble shows its
    // marking.
    ColourProbe probe = FilledBubbles(*plot, kBlue, "marked bubble");
    scene.Shoot(Framed(scene, *plot), "search-plot", "a search over frequency and index with the third row playing",
                {probe});
    // Stopping must bring the state to 1, or the scene fails. The next scene starts from that
    // state.
    main.btnStopClick();
    if (main.GetState() != 1) {
        scene.Fail("the search stopped in state " + std::to_string(main.GetState()));
    }
}

void FreeSearch(const TourScene& scene) {
    TformQuandor& main = scene.main;
    main.btnFreeSearchClick();
    windows::TformSearchFree* window = scene.objects.liveOutputWindows().formSearchFree;
    // Opening the window must give state 4 and a visible window.
    if (window == nullptr || main.GetState() != 4 || !window->isVisible()) {
        scene.Fail("free search did not open (state " + std::to_string(main.GetState()) + ")");
        return;
    }
    chart::ChartWidget& plot = window->Chart();
    plot.relayout();
    // A mouse-down at data point (1000, 70) places the cursor before the start, so the sound plays
    // at that point.
    window->chrtMouseDown(windows::test::PixelOf(plot, 1000, 70));
    window->btnStartClick();
    if (main.GetState() != 3) {
        scene.Fail("free search did not start (state " + std::to_string(main.GetState()) + ")");
        // The window is closed on this failure, so it does not stay open into the next scene.
        window->close();
        return;
    }
    // A refused fault is only reported. The lamp wait below then fails on its own.
    if (!scene.tour.Simulation("command=fault;clipout=0")) {
        scene.Fail("the Simulation refused the clip fault");
    }
    if (!plot.model().axis(chart::BottomAxis).logarithmic()) {
        scene.Fail("the frequency axis is not logarithmic");
    }
    for (const auto& [noise, name, state] :
         {std::tuple{false, "free-search-sine", "a sine at the cursor, logarithmic axis, the output clipping"},
          std::tuple{true, "free-search-noise", "noise at the cursor's level, the output clipping"}}) {
        // Noise is switched on only on the second pass. The sine shot is always taken first.
        if (noise) {
            window->tbtnNoise->click();
        }
        Settle(100);
        // The window's timer is stopped, so the lamp changes only through the direct
        // ClipTimerTimer calls in the wait below. It restarts after the shot.
        window->ClipTimer->stop();
        // Each poll runs one timer tick, then asks whether the clip is shown. The wait gives up
        // after 10000 ms.
        const bool red = SettleUntil(
            [&] {
                window->ClipTimerTimer();
                return window->ClipShown();
            },
            10000);
        if (!red) {
            scene.Fail(std::string(name) + ": the clip lamp is not red");
        }
        plot.relayout();
        ColourProbe cursor;
        cursor.chart = &plot;
        cursor.what = "cursor";
        cursor.colour = kRed;
        cursor.pixels = {windows::test::PixelOf(plot, window->CursorX(), window->CursorY())};
        ColourProbe lamp;
        lamp.chart = &plot;
        lamp.what = "clip lamp";
        lamp.colour = kRed;
        lamp.pixels = {QPointF(plot.lamp().geometry().center())};
        // The lamp's centre lies outside the plot rectangle, so this pixel is marked as not inside
        // the plot.
        lamp.insidePlot = false;
        scene.Shoot(Framed(scene, *window), name, state, {cursor, lamp});
        window->ClipTimer->start();
    }
    window->btnStopClick();
    window->close();
    // The Simulation is restored after the window closes, which undoes the clip fault. The state
    // is then expected to be 0.
    RestoreSimulation(scene);
    QApplication::processEvents();
    if (main.GetState() != 0) {
        scene.Fail("free search closed in state " + std::to_string(main.GetState()));
    }
}

}  // namespace vorlix::app::test
