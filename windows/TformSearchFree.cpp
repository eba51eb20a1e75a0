// The free-search window: a continuous tone or noise steered with the mouse, with its clip lamp.
#include "windows/TformSearchFree.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QTimer>
#include <QToolButton>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/PointSeries.h"
#include "platform/core/VxError.h"
#include "windows/AnalysisLayout.h"
#include "windows/ClipLampColors.h"
#include "windows/DialogPlacement.h"
#include "windows/IAnalysisHost.h"
#include "windows/IFreeSearchHost.h"
#include "windows/IWindowPlacement.h"
#include "windows/TformSelectChannels.h"
#include "windows/TformSetParameters.h"
#include "windows/core/FreeSearchRules.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

// The host state while a free search runs; BusyWindow enables Stop only in this state.
constexpr int kStateFreeSearch = 3;
// The host state of an open free-search window that is not running; Start is enabled only in this
// state, and every failure path and the stop button return to it.
constexpr int kStateFreeSearchIdle = 4;

// The items "name=value" of a parameter text joined by ';' as command parameters.
engine::CommandParams ToParams(const std::string& text) {
    engine::CommandParams params;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string item = text.substr(start, end - start);
        const std::size_t equals = item.find('=');
        params.Add(item.substr(0, equals), equals == std::string::npos ? "" : item.substr(equals + 1));
        start = end + 1;
    }
    return params;
}

// Busy mode over the window for one operation; leaving enables Start in state 4 and Stop in state 3.
class BusyWindow {
public:
    BusyWindow(IAnalysisHost& host, QWidget& window, QToolButton& start, QToolButton& stop)
        : host_(host), window_(window), start_(start), stop_(stop) {
        host_.SetBusy(true, &window_);
    }
    ~BusyWindow() {
        host_.SetBusy(false, &window_);
        // The buttons are read from the host state after the operation, so a failure that set the
        // idle state enables Start again.
        start_.setEnabled(host_.GetState() == kStateFreeSearchIdle);
        stop_.setEnabled(host_.GetState() == kStateFreeSearch);
    }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

private:
    IAnalysisHost& host_;
    QWidget& window_;
    QToolButton& start_;
    QToolButton& stop_;
};

}  // namespace

TformSearchFree::TformSearchFree(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement,
                                 IFreeSearchHost& freeHost, TformSetParameters* setParameters)
    : TformVXUI(owner, placement, nullptr, "formSearchFree"), host_(host), freeHost_(freeHost),
      setParameters_(setParameters) {
    setWindowTitle("Free Search Mode");
    QHBoxLayout* bar = nullptr;
    chrt = AnalysisLayout::Build(*this, bar);
    btnStart = AnalysisLayout::AddButton(*this, *bar, "btnStart", "Start", "Start free search");
    btnStop = AnalysisLayout::AddButton(*this, *bar, "btnStop", "Stop", "Stop free search");
    tbtnChannels =
        AnalysisLayout::AddButton(*this, *bar, "tbtnChannels", "Channels", "Select channels for free search");
    tbtnSine = AnalysisLayout::AddButton(*this, *bar, "tbtnSine", "Sine", "Use sine signals");
    tbtnNoise = AnalysisLayout::AddButton(*this, *bar, "tbtnNoise", "Noise", "Use noise signal");
    tbtnLog = AnalysisLayout::AddButton(*this, *bar, "tbtnLog", "Log", "Toggle lin/log display");
    bar->addStretch();
    // Sine and noise sit in an exclusive group below, so exactly one of them is down; IsNoise
    // reads only the noise button.
    for (QToolButton* button : {tbtnSine, tbtnNoise, tbtnLog}) {
        button->setCheckable(true);
    }
    auto* signalGroup = new QButtonGroup(this);
    signalGroup->setExclusive(true);
    signalGroup->addButton(tbtnSine);
    signalGroup->addButton(tbtnNoise);
    tbtnSine->setChecked(true);
    tbtnLog->setChecked(true);
    btnStop->setEnabled(false);

    chart::ChartModel& model = chrt->model();
    model.setTitle(" ");
    model.setSubtitle("Clipping:");
    chrt->lamp().setColor(kNoClipColor);
    chrt->lamp().show();
    chart::Axis& bottom = model.axis(chart::BottomAxis);
    bottom.setLogarithmic(true);
    bottom.setTitle("Frequency [Hz]");
    bottom.setRange(100.0, 22050.0);
    model.axis(chart::LeftAxis).setRange(0.0, 110.0);
    // In noise mode the bottom axis has no frequency meaning, so its tick labels are blanked and
    // only the title "Noise" is shown.
    model.setLabelCallback([this](chart::AxisId axis, double, QString& text) {
        if (axis == chart::BottomAxis && IsNoise()) {
            text.clear();
        }
    });
    cs = &model.addSeries<chart::PointSeries>();
    cs->setPointStyle(chart::PointStyle::Cross);
    cs->setPointSize(12);
    cs->setPenWidth(3);
    cs->setColor(Qt::red);
    cs->setShowInLegend(false);
    // The single cross point starts at the default cursor of 1000 Hz and 50; ShowCursor later
    // moves point 0 rather than adding points.
    cs->add(cursorX_, cursorY_);

    // The timer is only created here; ShowFreeSearch starts it and CloseFreeSearch stops it.
    ClipTimer = new QTimer(this);
    ClipTimer->setInterval(100);

    connect(btnStart, &QToolButton::clicked, this, [this] { btnStartClick(); });
    connect(btnStop, &QToolButton::clicked, this, [this] { btnStopClick(); });
    connect(tbtnChannels, &QToolButton::clicked, this, [this] { tbtnChannelsClick(); });
    connect(tbtnSine, &QToolButton::clicked, this, [this] { tbtnSignalClick(); });
    connect(tbtnNoise, &QToolButton::clicked, this, [this] { tbtnSignalClick(); });
    connect(tbtnLog, &QToolButton::clicked, this, [this] { tbtnLogClick(); });
    connect(ClipTimer, &QTimer::timeout, this, [this] { ClipTimerTimer(); });
    chrt->mouse().down = [this](const chart::ChartMouseEvent& event) { chrtMouseDown(event.pos); };
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
}

TformSearchFree::~TformSearchFree() { Placement().SaveChartAxes(FormId(), chrt->model(), true, true); }

bool TformSearchFree::IsNoise() const { return tbtnNoise->isChecked(); }

bool TformSearchFree::ClipShown() const { return chrt->lamp().color() == kClipColor; }

double TformSearchFree::SampleRate() const { return host_.GetStimuli().SampleRate; }

void TformSearchFree::ShowFreeSearch() {
    engine::QDRNV& rnv = host_.GetEngine();
    // The old dialog is dropped first, so a failure below leaves no dialog from an earlier
    // session.
    channels_.reset();
    try {
        channels_ = std::make_unique<TformSelectChannels>(this);
        const std::vector<int> outputs = rnv.UsedChannels.GetOutputIndices();
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // One checked entry per stimulus output, named by its position from 1, so a new
            // session starts with every output unmuted.
            channels_->AddChannel("Channel " + std::to_string(i + 1), true);
        }
        if (outputs.size() != rnv.OutputColumns.size()) {
            host_.ShowError("error B TformSearchFree::ShowFreeSearch", this);
        }
    } catch (...) {
        // A half-filled dialog is not kept; the exception goes on to the caller.
        channels_.reset();
        throw;
    }
    chart::ChartModel& model = chrt->model();
    Placement().LoadChartAxes(FormId(), model, true, true);
    // The saved axes are loaded and the bottom range is then set to 100 Hz up to the Nyquist
    // frequency, e.g. 22050 Hz at a sample rate of 44100.
    model.axis(chart::BottomAxis).setRange(100.0, SampleRate() / 2.0);
    host_.SetState(kStateFreeSearchIdle);
    btnStop->setEnabled(false);
    btnStart->setEnabled(true);
    // Clears any clip raised before this session so the lamp starts in the no-clip colour.
    clipTag_.store(0);
    ClipTimer->start();
    Placement().ShowChildWindow(*this, true, true);
    chrt->update();
}

void TformSearchFree::SetNoiseParameters(double low, double high, int length) {
    noise_.SetParameters(low, high, length);
}

void TformSearchFree::ResetDisplay() {
    ticks_ = 0;
    host_.GetSpikes().Clear();
    host_.GetEpoches().Clear();
    freeHost_.HideSpikeWaveforms();
}

bool TformSearchFree::SetValues() {
    // Declared first so busy mode and the button states are restored on each of the returns below.
    const BusyWindow busy(host_, *this, *btnStart, *btnStop);
    ResetDisplay();
    engine::QDRNV& rnv = host_.GetEngine();
    const bool noise = IsNoise();
    // The level is given relative to a reference: the engine's calibration noise level for noise,
    // the fixed sine reference otherwise.
    const double reference = noise ? rnv.CalibrationSignalLevel : FreeSearchRules::SineReferenceLevel();
    if (rnv.UsedChannels.GetOutputIndices().size() != rnv.OutputColumns.size()) {
        host_.ShowError("error A TformSearchFree::SetValues", this);
    }
    if ((rnv.MonitorTrack >= 0) != (rnv.UsedChannels.GetMonitorChannel() >= 0)) {
        host_.ShowError("error A TformSearchFree::SetValues", this);
    }
    // Yields no value when a calibration value that the used channels need is missing; the lambda
    // lets the rule read calibration values without knowing the engine.
    const std::optional<std::string> volume = FreeSearchRules::VolumeParameters(
        rnv.UsedChannels, level_, reference, [&rnv](const std::string& name) { return rnv.GetCalibrationValue(name); });
    if (!volume) {
        // On failure the engine is stopped and the state set to idle before BusyWindow's
        // destructor, so Start is re-enabled and Stop disabled.
        rnv.Stop();
        host_.SetState(kStateFreeSearchIdle);
        host_.ShowError("One or more calibration values missing (see settings)", this);
        return false;
    }
    if (!rnv.SendCommand("volume", ToParams(*volume))) {
        rnv.Stop();
        host_.SetState(kStateFreeSearchIdle);
        host_.ShowError("error setting gain", this);
        return false;
    }
    // Noise is signalled to the engine by a frequency of 0; the value is stored atomically for
    // readers on other threads.
    rnv.FreeSearchFrequency.store(noise ? 0.0f : static_cast<float>(frequency_));
    chrt->model().setTitle(QString::fromStdString(FreeSearchRules::Title(noise, frequency_, level_)));
    chrt->update();
    return true;
}

void TformSearchFree::ApplyMute() {
    std::vector<bool> checked;
    // Without a channel dialog the list stays empty and the mute parameters are built from the
    // used channels alone.
    for (int i = 0; channels_ != nullptr && i < channels_->Count(); ++i) {
        checked.push_back(channels_->IsChecked(i));
    }
    engine::QDRNV& rnv = host_.GetEngine();
    if (!rnv.SendCommand("channelmute", ToParams(FreeSearchRules::MuteParameters(rnv.UsedChannels, checked)))) {
        // Thrown rather than returned so that btnStartClick and tbtnChannelsClick, which catch
        // std::exception, stop the run and show the text.
        throw platform::VxError("error setting mute status");
    }
}

void TformSearchFree::PrepareNoise() {
    engine::QDRNV& rnv = host_.GetEngine();
    // The cache logic lives in FreeSearchNoise; this window only supplies callbacks for the wait
    // message, errors, building a new noise buffer and installing one.
    NoiseServices services;
    services.showWait = [this](const std::string& text) { freeHost_.ShowWait(text); };
    services.hideWait = [this] { freeHost_.HideWait(); };
    services.showError = [this](const std::string& text) { host_.ShowError(text, this); };
    // Builds through the engine's calibration signal and copies the buffer and its level out for
    // the cache; the lambdas hold a reference to the engine, so they are used only within Prepare.
    services.build = [&rnv](double low, double high, int length, common::vaf& signal, float& level) {
        rnv.MakeCalibrationSignal(static_cast<float>(low), static_cast<float>(high), 1, length);
        signal = rnv.CalibrationSignal;
        level = rnv.CalibrationSignalLevel;
    };
    services.install = [&rnv](const common::vaf& signal, float level) { rnv.SetCalibrationSignal(signal, level); };
    noise_.Prepare(SampleRate(), services);
}

void TformSearchFree::btnStartClick() {
    engine::QDRNV& rnv = host_.GetEngine();
    try {
        // Gains go first; if they fail, SetValues already stopped the engine and showed the error.
        if (!SetValues()) {
            return;
        }
        host_.GetEpoches().Clear();
        freeHost_.SetForcedStimulus(0);
        // The engine is prepared for free search after the forced stimulus is reset to 0 and
        // before muting, so the mute command applies to the prepared set-up.
        if (!rnv.Prepare(engine::PrepareFreeSearch)) {
            StopAfterFailure();
            return;
        }
        ApplyMute();
        // Start is disabled before the engine starts so a second click cannot start it twice while
        // it comes up.
        btnStart->setEnabled(false);
        if (!rnv.Start(0)) {
            StopAfterFailure();  // the engine wrapper showed the refusal
            return;
        }
        // The epoch timer is enabled and the running state set only after the engine has really
        // started.
        host_.EnableEpocheTimer(true);
        host_.SetState(kStateFreeSearch);
        btnStop->setEnabled(true);
    } catch (const std::exception& error) {
        StopAfterFailure();
        host_.ShowError(error.what(), this);
    }
}

// Shared by every failure path: it undoes what btnStartClick may have done so far and leaves the
// window ready for another Start.
void TformSearchFree::StopAfterFailure() {
    host_.EnableEpocheTimer(false);
    host_.GetEngine().Stop();
    host_.SetState(kStateFreeSearchIdle);
    btnStart->setEnabled(true);
    btnStop->setEnabled(false);
}

void TformSearchFree::btnStopClick() {
    // Disabled at once so a second click cannot stop twice; Start is enabled only after the engine
    // has stopped.
    btnStop->setEnabled(false);
    // Nothing is recorded once the engine stops; a timer left running would go on draining and feeding
    // between runs and meet the next measurement's set-up.
    host_.EnableEpocheTimer(false);
    host_.GetEngine().Stop();
    host_.SetState(kStateFreeSearchIdle);
    btnStart->setEnabled(true);
}

void TformSearchFree::tbtnChannelsClick() {
    // There is no dialog before ShowFreeSearch or after the window closed.
    if (channels_ == nullptr) {
        return;
    }
    try {
        CentreDialogOver(*channels_, this);
        if (channels_->exec() == QDialog::Accepted) {
            // The mute list is sent only on Ok; a failure to send it stops the run.
            ApplyMute();
        }
    } catch (const std::exception& error) {
        StopAfterFailure();
        host_.ShowError(error.what(), this);
    }
}

void TformSearchFree::tbtnSignalClick() {
    chart::ChartModel& model = chrt->model();
    if (IsNoise()) {
        try {
            // A noise preparation error is shown but does not cancel the switch; the axis title,
            // cursor and gains are still updated.
            PrepareNoise();
        } catch (const std::exception& error) {
            host_.ShowError(error.what(), this);
        }
        model.axis(chart::BottomAxis).setTitle("Noise");
        // In noise mode the x value has no meaning, so the cursor is drawn at the middle of the
        // plot.
        MoveCursorToMiddle();
    } else {
        model.axis(chart::BottomAxis).setTitle("Frequency [Hz]");
        cursorX_ = frequency_;
    }
    // The cursor x becomes the frequency that SetValues uses; for noise SetValues sends frequency
    // 0 regardless.
    frequency_ = cursorX_;
    ShowCursor();
    SetValues();
}

void TformSearchFree::tbtnLogClick() {
    chrt->model().axis(chart::BottomAxis).setLogarithmic(tbtnLog->isChecked());
    // Lets pending events run after the scale change before the cursor is placed again.
    QCoreApplication::processEvents();
    if (IsNoise()) {
        // The middle pixel maps to another value once the scale changes, so the noise cursor is
        // centred again.
        MoveCursorToMiddle();
    }
    ShowCursor();
}

void TformSearchFree::MoveCursorToMiddle() {
    // Relayout first so plotRect reflects the current size and axis ranges before the middle pixel
    // is converted to a value.
    chrt->relayout();
    const chart::ChartModel& model = chrt->model();
    cursorX_ = model.valueAt(chart::BottomAxis, model.plotRect().left() + model.plotRect().width() / 2.0);
}

void TformSearchFree::ShowCursor() {
    cs->setPoint(0, cursorX_, cursorY_);
    chrt->update();
}

void TformSearchFree::chrtMouseDown(const QPointF& pixel) {
    chrt->relayout();
    const chart::ChartModel& model = chrt->model();
    // Clicks on the axes, titles or plot border are ignored; axis clicks arrive through
    // chrtClickAxis.
    if (!model.strictlyInsidePlot(pixel)) {
        return;
    }
    // The chart takes no input while the new gains are sent and is enabled again afterwards.
    chrt->setEnabled(false);
    if (IsNoise()) {
        MoveCursorToMiddle();
    } else {
        // The sine frequency is limited by FreeSearchRules::ClampFrequency with the current sample
        // rate; for noise the click's x is ignored.
        cursorX_ = FreeSearchRules::ClampFrequency(model.valueAt(chart::BottomAxis, pixel.x()), SampleRate());
    }
    // The level is the click's y on the left axis, which the plot limits to the axis range, by
    // default 0 to 110.
    cursorY_ = model.valueAt(chart::LeftAxis, pixel.y());
    frequency_ = cursorX_;
    level_ = cursorY_;
    ShowCursor();
    SetValues();
    chrt->setEnabled(true);
    chrt->repaint();
}

void TformSearchFree::chrtClickAxis(int axis) {
    if (setParameters_ == nullptr) {
        return;
    }
    if (axis == chart::BottomAxis) {
        // Reset range of the bottom axis: 1 Hz up to half the sample rate; the left axis resets to
        // 0 .. 110. A click on any other axis does nothing.
        setParameters_->EditAxisRange(&chrt->model().axis(chart::BottomAxis), 1.0, SampleRate() / 2.0, this);
    } else if (axis == chart::LeftAxis) {
        setParameters_->EditAxisRange(&chrt->model().axis(chart::LeftAxis), 0.0, 110.0, this);
    } else {
        return;
    }
    if (IsNoise()) {
        MoveCursorToMiddle();
    }
    ShowCursor();
}

void TformSearchFree::ClipTimerTimer() {
    // When FreeSearchRules::ClipTick, given the tick count and whether the engine runs, reports
    // true, spikes, epochs and waveforms are cleared.
    if (FreeSearchRules::ClipTick(ticks_, host_.IsEngineStarted())) {
        ResetDisplay();
    }
    // exchange reads and clears the flag set by RaiseClip on the engine thread in one step, so a
    // clip raised in between is not lost; the lamp shows whether any clip occurred since the last
    // 100 ms tick.
    chrt->lamp().setColor(clipTag_.exchange(0, std::memory_order_relaxed) != 0 ? kClipColor : kNoClipColor);
}

void TformSearchFree::closeEvent(QCloseEvent* event) {
    // Closing is refused while the engine runs, so the engine is never exited under a running
    // measurement.
    if (host_.IsEngineStarted()) {
        host_.ShowError("Please stop the free search before closing the window", this);
        event->ignore();
        return;
    }
    CloseFreeSearch();
    TformVXUI::closeEvent(event);
    // The channel dialog is destroyed only after the close has gone through; tbtnChannelsClick
    // then does nothing.
    channels_.reset();
}

void TformSearchFree::CloseFreeSearch() {
    // The clip timer stops first so no tick clears spikes or epochs while the session is torn
    // down.
    ClipTimer->stop();
    host_.EnableEpocheTimer(false);
    engine::QDRNV& rnv = host_.GetEngine();
    // Stop and exit only when the engine is loaded.
    if (rnv.IsLoaded()) {
        rnv.Stop();
        rnv.Exit();
    }
    freeHost_.EndFreeSearchMode();
    host_.ClearMeasurement();
    // The axes are saved here as well as in the destructor.
    Placement().SaveChartAxes(FormId(), chrt->model(), true, true);
}

}  // namespace vorlix::windows
