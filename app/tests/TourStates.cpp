// The states of the screenshot tour. Each entry brings windows into a state and grabs them; a window
// that joins the program is one entry more.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <set>

#include "ScreenshotTour.h"
#include "TourDialogStates.h"
#include "TourLiveStates.h"
#include "TourProbes.h"
#include "app/TformBatch.h"
#include "app/core/EnableRules.h"
#include "app/core/IBatchRunner.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "windows/TformCluster.h"
#include "windows/core/ClusterRules.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/TformPSTH.h"
#include "windows/TformSelect.h"
#include "windows/TformSelectChannels.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSignalPSTH.h"
#include "windows/TformSpikes.h"
#include "windows/TformStimuli.h"
#include "windows/TformWait.h"
#include "windows/tests/ChartMouse.h"

namespace vorlix::app::test {

namespace {

namespace chart = platform::chart;
using platform::PromptKind;

// Colours the windows paint their data in.
const QColor kEvaluation(0xD3, 0xE6, 0xFF);  // the evaluation strip's plot

// The main window's menu with the title.
QMenu* MenuOf(TformQuandor& main, const QString& title) {
    // Mnemonic ampersands are stripped before comparing, so "&File" matches "File". The first menu
    // with that title wins, and nullptr is returned when none matches.
    for (QAction* action : main.menuBar()->actions()) {
        if (action->menu() != nullptr && action->text().remove('&') == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Opens the menu of the menu bar, grabs it and the main window, closes it.
void ShootMenu(const TourScene& scene, const QString& title, const std::string& name) {
    QMenu* menu = MenuOf(scene.main, title);
    if (menu == nullptr) {
        scene.Fail("no menu '" + title.toStdString() + "'");
        return;
    }
    // Making the title active in the menu bar normally opens its menu. If it stays hidden, it is
    // popped up at the bottom-left corner of its title, mapped to global coordinates.
    QAction* item = menu->menuAction();
    scene.main.menuBar()->setActiveAction(item);
    QApplication::processEvents();
    if (!menu->isVisible()) {
        menu->popup(scene.main.menuBar()->mapToGlobal(scene.main.menuBar()->actionGeometry(item).bottomLeft()));
        QApplication::processEvents();
    }
    scene.Shoot(*menu, name, "the " + title.toStdString() + " menu open");
    // The menu is hidden and the active action cleared, so the next state starts with no open
    // menu.
    menu->hide();
    scene.main.menuBar()->setActiveAction(nullptr);
    QApplication::processEvents();
}

// Grabs a modal window once shown and closes it with Cancel (reject).
std::function<void(QWidget&)> ShootAndReject(const TourScene& scene, const std::string& name, const std::string& state) {
    // Captures the scene by reference and the name and state by copy, so the returned function
    // must not run after the scene is gone. A QDialog is rejected so that its exec ends with
    // Rejected; any other widget is just closed.
    return [&scene, name, state](QWidget& shown) {
        scene.Shoot(shown, name, state);
        if (auto* dialog = qobject_cast<QDialog*>(&shown)) {
            dialog->reject();
        } else {
            shown.close();
        }
    };
}

// Finds the first epoch window anywhere below the main window, or nullptr if there is none.
windows::TformEpocheWindow* EpocheWindow(TformQuandor& main) { return main.findChild<windows::TformEpocheWindow*>(); }

// ---- nothing loaded ---------------------------------------------------------------------------------

void MainEmpty(const TourScene& scene) { scene.Shoot(scene.main, "main-empty", "nothing loaded"); }

void AboutBox(const TourScene& scene) {
    scene.WhileModal("about box", ShootAndReject(scene, "about", "the about box"), [&] { scene.main.miAboutClick(); });
}

void WaitWindow(const TourScene& scene) {
    // Shown without a long operation, grabbed, then hidden with MayClose set to true.
    windows::TformWait& wait = scene.objects.formWait();
    wait.ShowWait();
    QApplication::processEvents();
    scene.Shoot(wait, "wait", "shown by a long operation");
    wait.MayClose = true;
    wait.hide();
}

// A measurement side for the batch window that runs no engine: each item's measurement is a step of
// the script, so that the list holds every status at once.
class ScriptedBatchRunner : public IBatchRunner {
public:
    // Every template and folder step succeeds without touching files, and the result subpath is
    // always "batch".
    bool LoadTemplate(const std::string&) override { return true; }
    bool QueryResultSubPath(std::string& subPath) override {
        subPath = "batch";
        return true;
    }
    bool CheckResultSubPath(const std::string&) override { return true; }
    bool MakeResultFolder(const std::string&) override { return true; }
    bool IsInSituMode() override { return false; }
    std::vector<int> TemplateOutputs() override { return {}; }
    // Each StartMeasurement call is one scripted step; measure must be set before the first run
    // starts.
    int StartMeasurement(bool newRun) override { return measure(newRun); }
    void StopMeasurement() override {}
    void CloseEpochFiles() override {}
    void SaveResult() override {}
    void DeleteUnsavedResult() override {}
    void MarkUnchanged() override {}
    void ShowError(const std::string&) override {}

    // Its return value goes back to the batch window as the result of StartMeasurement.
    std::function<int(bool newRun)> measure;
};

void Batch(const TourScene& scene) {
    TformQuandor& main = scene.main;
    ScriptedBatchRunner runner;
    // The batch window is made over a runner local to this function. It is closed, and its
    // deferred deletion flushed, before the function returns.
    main.BatchWindow = new TformBatch(main, runner);
    main.SetState(-1);
    TformBatch& batch = *main.BatchWindow;
    // Five copies of the same demo template make the five items.
    for (const char* file : {"demo.xml", "demo.xml", "demo.xml", "demo.xml", "demo.xml"}) {
        batch.AddItem(scene.tour.TemplateFolder() + file);
    }
    // First run: item 1 ends, item 2 is stopped with "save and step" (which ends the run). Second run:
    // item 3 is paused and cannot go on. Third run: item 4 is grabbed while it runs, item 5 waits.
    int call = 0;
    // call counts StartMeasurement calls over all three runs, and the check below wants six. Step
    // 2 expects the stop question, answers Yes and stops with saving; step 3 pauses; step 5 grabs
    // the window while it looks like it is measuring.
    runner.measure = [&](bool) {
        switch (++call) {
            case 2:
                scene.tour.Prompter().Expect(PromptKind::Question, "stop current measurement, save the status",
                                             ButtonAnswer(platform::IDYES));
                batch.btnStopSaveStepClick();
                return 0;
            case 3:
                main.SetState(rsMeasuring);
                batch.btnPauseClick();
                // The second pause click is queued with a zero delay, so it runs from the event
                // loop after this step has returned.
                QTimer::singleShot(0, &batch, [&batch] { batch.btnPauseClick(); });
                return 1;
            case 4:
                return -1;
            case 5:
                main.SetState(rsMeasuring);
                QApplication::processEvents();
                scene.Shoot(Framed(scene, batch), "batch", "items done, aborted, paused, running and pending");
                return 0;
            default:
                return 0;
        }
    };
    // After each run the main state goes back to idle before the next Run click.
    for (int run = 0; run < 3; ++run) {
        batch.btnRunClick();
        main.SetState(rsIdle);
    }
    if (call != 6) {
        scene.Fail("the batch ran " + std::to_string(call) + " measurements, not six");
    }
    // Expected before close, because closing an unsaved list asks this question; the Yes answer
    // quits batch mode.
    scene.tour.Prompter().Expect(PromptKind::Question, "Do you want to quit batch mode without saving the batch?",
                                 ButtonAnswer(platform::IDYES), scene.mode.name, "box-batch-quit",
                                 "closing an unsaved batch list");
    batch.close();
    QApplication::processEvents();
    // Runs pending deleteLater calls, so that whatever the close scheduled for deletion is gone
    // before IsBatchActive is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (main.IsBatchActive()) {
        scene.Fail("batch mode did not end");
    }
    main.ClearMeasurement();
    // Nothing of the demo stays in the windows once the measurement is cleared.
    if (QWidget* spikes = main.findChild<QWidget*>("formSpikes");
        spikes != nullptr && !spikes->windowTitle().endsWith("(0/0)")) {
        scene.Fail("the spike window still counts spikes after clearing: " + spikes->windowTitle().toStdString());
    }
}

// ---- template loaded --------------------------------------------------------------------------------

void MainTemplate(const TourScene& scene) {
    // The modified flag is set only for the picture and cleared afterwards, so the later states
    // see an unchanged template.
    scene.main.SetModified(true, true);
    QApplication::processEvents();
    scene.Shoot(scene.main, "main-template", "template loaded, unsaved changes, nothing in the status line");
    scene.main.SetModified(false, true);
}

void Menus(const TourScene& scene) {
    ShootMenu(scene, "File", "menu-file");
    ShootMenu(scene, "Windows", "menu-windows");
}

void SelectParameters(const TourScene& scene) {
    windows::TformSelect* select = scene.main.GetSelectDialog();
    if (select == nullptr) {
        scene.Fail("no parameter selection");
        return;
    }
    // The names are copied before the modal opens; Execute gets them with true.
    const std::vector<std::string> names = scene.main.GetStimuli().Parameters.Names;
    scene.WhileModal("TformSelect", ShootAndReject(scene, "select-parameters", "two stimulus parameters and Response"),
                     [&] { select->Execute(names, true); });
}

void SetParameters(const TourScene& scene) {
    windows::TformSetParameters* entry = scene.main.GetSetParametersDialog();
    if (entry == nullptr) {
        scene.Fail("no number entry");
        return;
    }
    // The values are locals passed to the editors as their starting values; the dialog is rejected
    // each time.
    double value = 2.5;
    scene.WhileModal("TformSetParameters value", ShootAndReject(scene, "set-value", "one value"),
                     [&] { entry->EditValue("Spike length", "ms", value); });
    double low = 10;
    double high = 60;
    scene.WhileModal("TformSetParameters range", ShootAndReject(scene, "set-range", "a range of two values"),
                     [&] { entry->EditRange("Signal start", "ms", low, "Signal end", "ms", high); });
    // A throwaway horizontal axis, titled and set from 0 to 150, for the axis-range editor.
    chart::Axis axis(chart::AxisOrientation::Horizontal);
    axis.setTitle("Spiketime [ms]");
    axis.setRange(0, 150);
    scene.WhileModal("TformSetParameters axis", ShootAndReject(scene, "set-axis-range", "an axis range with resets"),
                     [&] { entry->EditAxisRange(&axis, 0, 150); });
}

void SelectChannels(const TourScene& scene) {
    // A dialog on the stack, parented to the main window and filled with one checked and one
    // unchecked electrode before exec.
    windows::TformSelectChannels dialog(&scene.main);
    dialog.AddChannel("Electrode 1", true);
    dialog.AddChannel("Electrode 2", false);
    scene.WhileModal("TformSelectChannels", ShootAndReject(scene, "select-channels", "two electrodes, one checked"),
                     [&] { dialog.exec(); });
}

void ClipFault(const TourScene& scene) {
    // The clip fault set here, during the loaded phase, is what the epoch window state later
    // checks as exactly one red clip lamp.
    if (!scene.tour.Simulation("command=fault;clipin=1")) {
        scene.Fail("the Simulation refused the clip fault");
    }
}

// ---- during the run ---------------------------------------------------------------------------------

void MainRunning(const TourScene& scene) {
    // In free mode the main window holds none of the windows, so the whole screen is grabbed
    // instead.
    if (scene.mode.mode == TformQuandor::WindowMode::Free) {
        // The main window holds none of the free windows: the picture is the screen with all of them.
        scene.tour.Camera().ShootScreen(scene.mode.name, "main-running",
                                        "during a run of the demo, the main window with its free windows");
        return;
    }
    scene.Shoot(scene.main, "main-running", "during a run of the demo");
}

void EpocheWindowRunning(const TourScene& scene) {
    windows::TformEpocheWindow* window = EpocheWindow(scene.main);
    // The window needs at least two strips; strip 0 is the evaluation strip that is probed.
    if (window == nullptr || window->StripCount() < 2) {
        scene.Fail("the epoch window has no two strips");
        return;
    }
    windows::TformEpoches& evaluation = window->Strip(0);
    // Average mode is switched on and the chart relaid out, so the probes read the new geometry.
    // The second click at the end switches it back off.
    evaluation.tbtnAverage->click();
    QApplication::processEvents();
    evaluation.Chart().relayout();
    // The stimulus marker lies over the line and the plot; probes look beside it.
    const chart::ShapeSeries& marker = evaluation.StimulusSeries();
    const chart::ChartModel& model = evaluation.Chart().model();
    // The marker's corners go from data to pixels on the marker's own axes. normalized() makes the
    // size positive whichever corner comes first, and the rectangle is grown by 3 px on every
    // side. For a hidden marker the rect is empty, contains no point, and removes nothing.
    const QRectF covered = marker.visible() ? QRectF(chart::toPixels(model.axis(marker.horizontalAxis()),
                                                                     model.axis(marker.verticalAxis()), marker.x0(), marker.y0()),
                                                     chart::toPixels(model.axis(marker.horizontalAxis()),
                                                                     model.axis(marker.verticalAxis()), marker.x1(), marker.y1()))
                                                  .normalized()
                                                  .adjusted(-3, -3, 3, 3)
                                            : QRectF();
    std::vector<ColourProbe> probes{LineProbe(evaluation.Chart(), evaluation.EpocheSeries(), kBlue, "epoch line"),
                                    PlotFillProbe(evaluation.Chart(), kEvaluation, "evaluation strip")};
    for (ColourProbe& probe : probes) {
        std::erase_if(probe.pixels, [&](const QPointF& p) { return covered.contains(p); });
    }
    // Counts the strips that show clipping; after the clip fault exactly one must.
    int red = 0;
    for (int i = 0; i < window->StripCount(); ++i) {
        red += window->Strip(i).ClipShown() ? 1 : 0;
    }
    if (red != 1) {
        scene.Fail("the epoch window shows " + std::to_string(red) + " red clip lamps, not one");
    }
    for (int i = 0; i < window->StripCount(); ++i) {
        const chart::LampWidget& lamp = window->Strip(i).Chart().lamp();
        ColourProbe probe;
        probe.chart = &window->Strip(i).Chart();
        probe.what = "clip lamp " + std::to_string(i + 1);
        // Each strip adds a probe at its lamp's centre: red if the strip shows clipping, otherwise
        // 00FF00. insidePlot is false because the lamp is not in the plot.
        probe.colour = window->Strip(i).ClipShown() ? kRed : QColor(0x00, 0xFF, 0x00);
        probe.pixels = {QPointF(lamp.geometry().center())};
        probe.insidePlot = false;
        probes.push_back(probe);
    }
    scene.Shoot(Framed(scene, *window), "epoches", "average mode on the evaluation strip, one clipping input", probes);
    evaluation.tbtnAverage->click();
}

void PSTHRunning(const TourScene& scene) {
    windows::TformPSTH* psth = scene.objects.analysisWindows().formPSTH;
    if (psth == nullptr) {
        scene.Fail("no PSTH window");
        return;
    }
    chart::ChartWidget& plot = psth->Chart();
    // Both drags run at half the left axis maximum: a left-button drag from x 25 to 60 and a
    // right-button drag from 100 to 140. The probes then expect Shape(false) and Shape(true)
    // filled there.
    const double y = plot.model().axis(chart::LeftAxis).maximum() / 2;
    windows::test::Drag(plot, windows::test::PixelOf(plot, 25, y), windows::test::PixelOf(plot, 60, y), Qt::LeftButton);
    windows::test::Drag(plot, windows::test::PixelOf(plot, 100, y), windows::test::PixelOf(plot, 140, y), Qt::RightButton);
    QApplication::processEvents();
    plot.relayout();
    // Series 0 is taken to be the histogram; the reference dynamic_cast throws std::bad_cast if it
    // is not.
    const auto& bars = dynamic_cast<const chart::HistogramSeries&>(plot.model().series(0));
    scene.Shoot(Framed(scene, *psth), "psth", "signal and noise windows drawn",
                {BarProbe(plot, bars, kGreen, "PSTH bars"), FillProbe(plot, psth->Shape(false), kGreen, "signal window"),
                 FillProbe(plot, psth->Shape(true), Qt::black, "noise window")});
}

void SignalPSTHRunning(const TourScene& scene) {
    windows::TformSignalPSTH* window = scene.objects.analysisWindows().formSignalPSTH;
    if (window == nullptr) {
        scene.Fail("no stimulus PSTH window");
        return;
    }
    std::vector<ColourProbe> probes;
    window->Chart().relayout();  // the axes of the data just counted
    chart::ChartModel& model = window->Chart().model();
    for (std::size_t i = 0; i < model.seriesCount(); ++i) {
        const auto* bars = dynamic_cast<const chart::HistogramSeries*>(&model.series(i));
        // Only visible histograms with a total above zero are probed. The name uses i / 2, so
        // series 4 and 5 would both read "stimulus 2".
        if (bars != nullptr && bars->visible() && bars->total() > 0) {
            // A count of one is a bar of a few pixels inside its outline: any pixel of it counts.
            ColourProbe probe = BarProbe(window->Chart(), *bars, kGreen, "stimulus " + std::to_string(i / 2), 3, 2);
            probe.radius = 1;
            probe.share = 0.3;
            if (!probe.pixels.empty()) {
                probes.push_back(probe);
            }
        }
    }
    if (probes.empty()) {
        scene.Fail("the stimulus PSTH shows no spikes");
    }
    scene.Shoot(Framed(scene, *window), "signal-psth", "spikes per stimulus", probes);
}

void ClusterRunning(const TourScene& scene) {
    TformQuandor& main = scene.main;
    if (main.ClusterWindowList().empty()) {
        // A cluster window is made only when the list is empty; a second empty check reports a
        // failure.
        main.CreateClusterWindow(1, 2, main.GetSpikes().GetChannelCount());
    }
    if (main.ClusterWindowList().empty()) {
        scene.Fail("no cluster window was made");
        return;
    }
    windows::TformCluster* cluster = AnalysisWindows::Cluster(main.ClusterWindowList().front());
    main.SetActiveClusterWindow(*cluster);
    QApplication::processEvents();
    const chart::PointSeries& points = cluster->Points();
    if (points.count() < 4) {
        scene.Fail("the cluster plot has " + std::to_string(points.count()) + " points");
        return;
    }
    // Two rectangles around the drawn points, split at their middle x (points beyond the axes are left).
    chart::ChartWidget& plot = cluster->Chart();
    const chart::ChartModel& model = plot.model();
    // Points are mapped to pixels on the bottom and left axes. Only those at least 3 px inside the
    // plot rectangle are kept, and at least two must be.
    const QRectF inside = QRectF(model.plotRect()).adjusted(3, 3, -3, -3);
    std::vector<QPointF> drawn;
    for (std::size_t i = 0; i < points.count(); ++i) {
        const QPointF p(model.pixelOf(chart::BottomAxis, points.point(i).x()), model.pixelOf(chart::LeftAxis, points.point(i).y()));
        if (inside.contains(p)) {
            drawn.push_back(p);
        }
    }
    if (drawn.size() < 2) {
        scene.Fail("the cluster plot shows " + std::to_string(drawn.size()) + " points inside its plot");
        return;
    }
    // The points are sorted by x and split at half. With 7 points, half is 3: indices 0 to 2 make
    // the first box and 3 to 6 the second. Each box is grown by 6 px, clipped to the inner plot,
    // and dragged with the left button.
    std::sort(drawn.begin(), drawn.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    const std::size_t half = drawn.size() / 2;
    for (const auto& [from, to] : {std::pair{std::size_t{0}, half}, std::pair{half, drawn.size()}}) {
        QRectF box(drawn[from], QSizeF(0, 0));
        for (std::size_t i = from; i < to; ++i) {
            box = box.united(QRectF(drawn[i], QSizeF(0, 0)));
        }
        box = box.adjusted(-6, -6, 6, 6).intersected(inside);
        windows::test::Drag(plot, box.topLeft(), box.bottomRight(), Qt::LeftButton);
    }
    QApplication::processEvents();
    std::vector<ColourProbe> probes;
    // One outline probe per visible slot shape, in that slot's cluster colour; exactly two are
    // expected.
    for (int slot = 0; slot < windows::ClusterRules::kSlots; ++slot) {
        const chart::ShapeSeries& shape = cluster->Shape(slot);
        if (shape.visible()) {
            probes.push_back(OutlineProbe(plot, shape, main.GetClusterColor(slot), "rectangle in slot " + std::to_string(slot)));
        }
    }
    if (probes.size() != 2) {
        scene.Fail("the cluster plot shows " + std::to_string(probes.size()) + " rectangles, not two");
    }
    scene.Shoot(Framed(scene, *cluster), "cluster", "two cluster rectangles", probes);
}

void SpikesRunning(const TourScene& scene) {
    windows::TformSpikes* spikes = scene.objects.analysisWindows().formSpikes;
    if (spikes == nullptr) {
        scene.Fail("no spike window");
        return;
    }
    scene.main.UpdateAnalysisWindows();  // the refresh of the next epoch, with the new cluster numbers
    QApplication::processEvents();
    spikes->Chart().relayout();
    std::vector<ColourProbe> probes;
    std::set<QRgb> colours;
    // From the top of the stack down: the waveforms drawn last show their colour.
    const chart::WaveformSeries& stack = spikes->Waveforms();
    // Walks from the last line down, so each colour is probed on the line drawn on top.
    // set::insert is true only the first time a colour is seen. Lines with two or fewer values are
    // skipped, and fewer than two colours is a failure.
    for (std::size_t i = stack.lineCount(); i-- > 0;) {
        const chart::WaveformSeries::Line& line = stack.line(i);
        if (line.values.size() > 2 && colours.insert(line.rgb).second) {
            probes.push_back(WaveformProbe(spikes->Chart(), stack, i, line.color(), "waveform " + line.color().name().toStdString()));
        }
    }
    if (colours.size() < 2) {
        scene.Fail("the spike window shows " + std::to_string(colours.size()) + " cluster colours, not two");
    }
    scene.Shoot(Framed(scene, *spikes), "spikes", "waveforms in the colours of two clusters", probes);
}

void StimuliRunning(const TourScene& scene) {
    windows::TformStimuli* stimuli = scene.objects.analysisWindows().formStimuli;
    if (stimuli == nullptr) {
        scene.Fail("no stimulus list");
        return;
    }
    scene.Shoot(Framed(scene, *stimuli), "stimuli", "the playing row selected, progress in the caption");
}

// ---- after the run ----------------------------------------------------------------------------------

void SaveQuestion(const TourScene& scene) {
    // Answered Cancel; AskSaveChanges must pass IDCANCEL back, or the state fails.
    scene.tour.Prompter().Expect(PromptKind::Question, "The measurement was changed since last saving",
                                 ButtonAnswer(platform::IDCANCEL), scene.mode.name, "box-save-question",
                                 "the save question with Yes, No and Cancel");
    if (scene.main.AskSaveChanges() != platform::IDCANCEL) {
        scene.Fail("the save question did not answer Cancel");
    }
}

void ErrorBox(const TourScene& scene) {
    // The text names a template under Root() + "Templates/" that the tour expects not to exist.
    const std::string missing = scene.tour.Root() + "Templates/missing.xml";
    const std::string text = missing + ": File '" + missing + "' not found";
    scene.tour.Prompter().Expect(PromptKind::Error, text, {}, scene.mode.name, "box-error", "an error box");
    scene.main.ShowError(text);
}

void WarningBox(const TourScene& scene) {
    platform::ScriptedAnswer answer;
    // The task dialog is expected with empty text and answered with the check box left unchecked.
    answer.checked = false;
    scene.tour.Prompter().Expect(PromptKind::Task, "", answer, scene.mode.name, "box-warning",
                                 "a warning with \"Don't show this again\"");
    scene.main.WarnHiPass();
}

}  // namespace

// Grabs through the frame that the main window gives the window in the current mode.
QWidget& Framed(const TourScene& scene, QWidget& window) { return *scene.main.FrameOf(window); }

// Runs grouped by phase: Empty, Loaded, Running, Ended, AfterDemo. Order matters within a phase.
// The clip fault comes before the epoch window, which checks it, and the cluster plot comes before
// the spike window, which expects two cluster colours.
std::vector<TourState> TourStates() {
    using P = TourPhase;
    return {
        {"main window, nothing loaded", P::Empty, true, MainEmpty},
        {"about box", P::Empty, false, AboutBox},
        {"wait window", P::Empty, false, WaitWindow},
        {"batch window", P::Empty, false, Batch},
        {"settings dialog", P::Empty, false, SettingsPages},
        {"channel and equalisation file selection", P::Empty, false, ChannelAndFileSelection},
        {"trigger test", P::Empty, false, TriggerTest},
        {"manual calibration", P::Empty, false, ManualCalibration},
        {"calibrator", P::Empty, false, CalibratorSteps},
        {"FFT editor", P::Empty, false, FFTEditorMode0},
        {"filter display", P::Empty, false, FilterDisplay},
        {"main window, template loaded", P::Loaded, true, MainTemplate},
        {"menus", P::Loaded, true, Menus},
        {"parameter selection", P::Loaded, false, SelectParameters},
        {"number entry", P::Loaded, false, SetParameters},
        {"channel check list", P::Loaded, false, SelectChannels},
        {"clipping input", P::Loaded, true, ClipFault},
        {"main window, running", P::Running, true, MainRunning},
        {"epoch window", P::Running, true, EpocheWindowRunning},
        {"cluster plot", P::Running, true, ClusterRunning},
        {"spike window", P::Running, true, SpikesRunning},
        {"PSTH", P::Running, true, PSTHRunning},
        {"stimulus PSTH", P::Running, true, SignalPSTHRunning},
        {"stimulus list", P::Running, true, StimuliRunning},
        {"save question", P::Ended, false, SaveQuestion},
        {"error box", P::Ended, false, ErrorBox},
        {"warning", P::Ended, false, WarningBox},
        {"parameter bubble plot, response curve, bubble-data and vector-strength windows", P::AfterDemo, true,
         TuningWindows},
        {"search plot with the marked bubble", P::AfterDemo, true, SearchPlot},
        {"free-search window playing a sine and playing noise", P::AfterDemo, true, FreeSearch},
        {"FFT editor in mode 3 at its \"Start\" prompt", P::AfterDemo, false, FFTEditorMode3},
    };
}

}  // namespace vorlix::app::test
