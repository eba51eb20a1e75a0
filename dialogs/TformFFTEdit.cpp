// The FFT editor: an output's spectrum recorded with a microphone turned into an equalisation filter.
#include "dialogs/TformFFTEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "common/levels/Levels.h"
#include "common/model/TQDFilters.h"
#include "common/text/Numbers.h"
#include "dialogs/CalibrationRun.h"
#include "dialogs/ClipLed.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/core/AveragingWatchdog.h"
#include "dialogs/core/LiveSpectrum.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/LogLabels.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"
#include "plugin/fft/CZbFFT.h"
#include "windows/DialogPlacement.h"
#include "windows/TformSetParameters.h"
#include "windows/TformWait.h"

namespace vorlix::dialogs {

namespace {

// New y values for the points of a curve; the points keep their frequencies.
void SetYValues(platform::chart::LineSeries& series, const std::vector<double>& values) {
    // Stops at the shorter of the two lengths, so surplus values are dropped and surplus points
    // keep their old y.
    for (std::size_t i = 0; i < values.size() && i < series.count(); ++i) {
        series.setY(i, values[i]);
    }
}

// The timer is single-shot and TimerTick restarts it at its end, so the 50 ms run from the end of
// one tick to the next and ticks never overlap.
constexpr int kTimerInterval = 50;
// The volume slider counts tenths of a dB, because SetVolume divides by 10. So -1000 … 200 spans
// -100 … +20 dB, and the start value -400 is -40 dB.
constexpr int kVolumeMin = -1000;
constexpr int kVolumeMax = 200;
constexpr int kVolumeStart = -400;
constexpr double kDisplayScaleDb = 15.0;
constexpr const char* kAveragingText = "Averaging, please wait ...";
constexpr const char* kStartError = "error running RNV for calibration";
// These are the command codes for FilterFunc's first argument: 0 writes the gain curve, 1 reads it
// back, 3 reads the frequency band and 4 loads a filter file by name.
constexpr int kSetGains = 0;
constexpr int kGetGains = 1;
constexpr int kGetRange = 3;
constexpr int kLoadFile = 4;

// Makes a tool button with its caption; checkable buttons keep their pressed state.
QToolButton* ToolButton(const QString& caption, QWidget* parent, bool checkable = false) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setCheckable(checkable);
    return button;
}

}  // namespace

// Builds a message request and hands it to the current prompter.
void TformFFTEdit::ShowBox(const std::string& caption, const std::string& text, platform::PromptIcon icon) {
    platform::MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    platform::CurrentPrompter().ShowMessage(request);
}

// Only builds the hidden dialog. The engine set-up waits for the first timer tick after Execute.
TformFFTEdit::TformFFTEdit(IDialogHost& host, QWidget* mainWindow) : QDialog(mainWindow), host_(host) {
    setObjectName("formFFTEdit");
    setWindowTitle("Equalisation - ");
    Setup();
}

// Saves the layout only when an Execute loaded and showed it, so a dialog that was never opened
// leaves the stored layout alone.
TformFFTEdit::~TformFFTEdit() {
    if (layoutShown_) {
        host_.SaveFormLayout(*this, objectName().toStdString());
    }
}

// calibrator_ receives the engine's blocks whenever ForwardToCalibrator is set.
void TformFFTEdit::SetLevelDialogs(TformCalibration* calibration, TformCalibrationCalibrator* calibrator) {
    calibration_ = calibration;
    calibrator_ = calibrator;
}

void TformFFTEdit::Setup() {
    namespace chart = platform::chart;
    Chart = new chart::ChartWidget(this);
    // The chart has no size of its own: without a minimum, sizing the dialog to its contents hides it.
    Chart->setMinimumSize(600, 380);
    chart::ChartModel& model = Chart->model();
    // Paints the plot area black under the yellow, green and red curves.
    Chart->hooks().fillPlot = [](QPainter& painter, const QRect& plot) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::black);
        painter.drawRect(plot);
    };
    // The left axis in dB serves only the two grey band shapes. The curves are factors (1.0 is
    // flat) drawn on the hidden logarithmic right axis.
    model.axis(chart::LeftAxis).setTitle("Level [dB]");
    model.axis(chart::LeftAxis).setAutomatic(false);
    model.axis(chart::LeftAxis).setRange(-140, 40);
    model.axis(chart::RightAxis).setAutomatic(false);
    model.axis(chart::RightAxis).setLogarithmic(true);
    model.axis(chart::RightAxis).setRange(1e-7, 100);
    model.axis(chart::RightAxis).setVisible(false);
    model.axis(chart::BottomAxis).setTitle("Frequency [Hz]");
    model.axis(chart::BottomAxis).setAutomatic(false);
    // The two shapes grey out the frequencies below and above the band; ShowBand sets their
    // corners.
    MinSeries = &model.addSeries<chart::ShapeSeries>();
    MaxSeries = &model.addSeries<chart::ShapeSeries>();
    for (chart::ShapeSeries* shape : {MinSeries, MaxSeries}) {
        shape->setAxes(chart::BottomAxis, chart::LeftAxis);
        shape->setColor(Qt::gray);
        shape->setTransparency(50);
        shape->setShowInLegend(false);
    }
    const auto line = [&](const char* title, QColor color) {
        chart::LineSeries& series = model.addSeries<chart::LineSeries>();
        series.setTitle(title);
        series.setColor(color);
        series.setAxes(chart::BottomAxis, chart::RightAxis);
        return &series;
    };
    ExtProcSeries = line("Microphone Signal", Qt::yellow);
    RawFilterSeries = line("Raw Filter", QColor(0, 255, 0));
    FilterSeriesL = line("Smoothed Filter", Qt::red);
    // The position is shown only in Expert Mode, inside the plot and with Zoom off. A move with
    // the left or right button held draws into the raw filter.
    Chart->mouse().move = [this](const chart::ChartMouseEvent& event) {
        const chart::ChartModel& m = Chart->model();
        const double x = m.valueAt(chart::BottomAxis, event.pos.x());
        const double y = m.valueAt(chart::RightAxis, event.pos.y());
        if (tbtnZoom->isChecked() || !cbExpertMode->isChecked() || !m.insidePlot(event.pos)) {
            return;
        }
        ShowPosition(x, y);
        if (event.buttons & (Qt::LeftButton | Qt::RightButton)) {
            DrawAt(x, y);
        }
    };
    // Every release ends a stroke, even one that started outside the plot.
    Chart->mouse().up = [this](const chart::ChartMouseEvent&) { EndDrawing(); };

    tbtnDraw = ToolButton("Draw", this, true);
    tbtnZoom = ToolButton("Zoom", this, true);
    tbtnClear = ToolButton("Clear", this);
    tbtnCalc = ToolButton("Calc", this);
    btnMinMax = ToolButton("Range", this);
    tbtnImport = ToolButton("Import", this);
    tbtnExport = ToolButton("Export", this);
    // Draw and Zoom are the only checkable buttons, and they share a parent. Checking one
    // therefore unchecks the other, and Draw starts checked.
    tbtnDraw->setAutoExclusive(true);
    tbtnZoom->setAutoExclusive(true);
    tbtnDraw->setChecked(true);
    // Position 1 is the unsmoothed state that ResetSmoothing returns to. The maximum is set later
    // by Init and OnLogClick.
    tbSmooth = new QSlider(Qt::Horizontal, this);
    tbSmooth->setMinimum(1);
    lbSmoothingPar = PlainLabel("", this);
    cbLog = new QCheckBox("Logarithmic Frequency Axis", this);
    cbExpertMode = new QCheckBox("Expert Mode", this);
    auto* tools = new QHBoxLayout;
    for (QWidget* widget : std::initializer_list<QWidget*>{tbtnDraw, tbtnZoom, tbtnClear, tbtnCalc, btnMinMax,
                                                           tbtnImport, tbtnExport, tbSmooth, lbSmoothingPar, cbLog,
                                                           cbExpertMode}) {
        tools->addWidget(widget);
    }

    // Holds the volume bar and Play/Stop. Init shows it only in modes 0 and 3.
    pnlControl = new QWidget(this);
    tb = new QSlider(Qt::Horizontal, pnlControl);
    tb->setRange(kVolumeMin, kVolumeMax);
    tb->setValue(kVolumeStart);
    tbtnPlay = ToolButton("Play", pnlControl);
    tbtnStop = ToolButton("Stop", pnlControl);
    shClip = new ClipLed(this);
    auto* control = new QHBoxLayout(pnlControl);
    control->addWidget(tb);
    control->addWidget(tbtnPlay);
    control->addWidget(tbtnStop);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setAutoDefault(false);
    btnOk = new QPushButton("Ok", this);
    btnOk->setDefault(true);
    pnl = new QWidget(this);
    // The event filter lets a double click on the bottom panel re-enable the volume controls.
    pnl->installEventFilter(this);
    auto* bottom = new QHBoxLayout(pnl);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(pnlControl);
    bottom->addWidget(shClip);
    bottom->addStretch();
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnOk);

    // The averaging disables this body only: its wait window, a child of the editor, keeps Escape.
    body_ = new QWidget(this);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(tools);
    layout->addWidget(Chart, 1);
    layout->addWidget(pnl);
    auto* frame = new QVBoxLayout(this);
    frame->addWidget(body_);
    resize(900, 600);

    // Single-shot and restarted by TimerTick itself. done() stops it, and finishing_ keeps a late
    // tick from restarting it.
    Timer = new QTimer(this);
    Timer->setInterval(kTimerInterval);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, &TformFFTEdit::TimerTick);

    // While the bar is held nothing is sent; the release sends the final gain.
    connect(tb, &QSlider::valueChanged, this, [this] {
        // valueChanged also fires during a drag. Only changes made while the bar is not held, such
        // as keyboard steps, send at once.
        if (!tb->isSliderDown()) {
            SetVolume(false);
        }
    });
    connect(tb, &QSlider::sliderReleased, this, [this] { SetVolume(false); });
    connect(tbSmooth, &QSlider::valueChanged, this, &TformFFTEdit::OnSmoothChange);
    connect(cbLog, &QCheckBox::clicked, this, [this] { OnLogClick(true); });
    connect(cbExpertMode, &QCheckBox::clicked, this, [this] { OnExpertModeClick(true); });
    connect(tbtnZoom, &QToolButton::toggled, this, [this] { ApplyToolState(); });
    connect(tbtnClear, &QToolButton::clicked, this, &TformFFTEdit::Clear);
    // Errors in the average, such as the watchdog's averaging error, are reported while the dialog
    // stays open.
    connect(tbtnCalc, &QToolButton::clicked, this, [this] {
        try {
            Calc();
        } catch (const std::exception& e) {
            platform::CurrentPrompter().Error(e.what());
        }
    });
    connect(btnMinMax, &QToolButton::clicked, this, [this] { EditFrequencyRange(); });
    connect(tbtnImport, &QToolButton::clicked, this, &TformFFTEdit::Import);
    connect(tbtnExport, &QToolButton::clicked, this, &TformFFTEdit::Export);
    connect(tbtnPlay, &QToolButton::clicked, this, [this] {
        try {
            Play();
        } catch (const std::exception& e) {
            platform::CurrentPrompter().Error(e.what());
        }
    });
    connect(tbtnStop, &QToolButton::clicked, this, &TformFFTEdit::StopPlaying);
    connect(btnOk, &QPushButton::clicked, this, &TformFFTEdit::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns 1 for Ok and 0 otherwise. The per-opening state is reset here, and Init itself runs
// later, on the first timer tick inside exec(). CloseWork runs on both the normal and the throwing
// path, and the exception is then passed on.
int TformFFTEdit::Execute(int column, int mode) {
    Mode = mode;
    ChannelIndex = column;
    ChannelName = host_.RNV().HWChannels.GetChannelName(column, engine::RowOutputs);
    finishing_ = false;
    ForwardToCalibrator.store(false);
    UseCalibrator = host_.Ini().ReadBool("Settings", "UseCalibrator", false);
    carriedBand_.reset();
    timerTag_ = 0;
    int result = QDialog::Rejected;
    try {
        windows::PlaceDialogOver(*this, nullptr);
        host_.LoadFormLayout(*this, objectName().toStdString());
        layoutShown_ = true;
        // Started before exec(), so Init runs once the event loop and the visible dialog exist.
        // Its prompts and its done() then act on a shown dialog.
        Timer->start();
        result = exec();
    } catch (...) {
        CloseWork();
        throw;
    }
    CloseWork();
    return result == QDialog::Accepted ? 1 : 0;
}

// While Average runs, Escape or closing the window only sets Abort. Average then sees the flag on
// its next 10 ms poll and returns false.
void TformFFTEdit::reject() {
    if (averageWait_ != nullptr) {
        averageWait_->Abort = true;
        return;
    }
    QDialog::reject();
}

bool TformFFTEdit::eventFilter(QObject* watched, QEvent* event) {
    // A double click on the bottom panel re-enables the volume controls; the event itself is
    // passed on unchanged.
    if (watched == pnl && event->type() == QEvent::MouseButtonDblClick) {
        EnableVolumeControls(true);
    }
    return QDialog::eventFilter(watched, event);
}

// finishing_ is set before stopping the timer, so a tick that is already running does not call
// Init or restart the timer.
void TformFFTEdit::done(int result) {
    finishing_ = true;
    Timer->stop();
    QDialog::done(result);
}

// Runs after every exec(), whatever its result. The engine is exited only while it is loaded and
// initialised, and the axis and expert-mode choices are stored for the next opening.
void TformFFTEdit::CloseWork() {
    Timer->stop();
    timerTag_ = 0;
    FilterFunc = nullptr;
    // A set-up that failed has already ended itself; a second "exit" would only repeat it.
    engine::QDRNV& rnv = host_.RNV();
    if (rnv.IsLoaded() && rnv.IsInitialized()) {
        rnv.Exit();
    }
    host_.SaveFormLayout(*this, objectName().toStdString());
    platform::IniFile& ini = host_.Ini();
    ini.WriteBool("Settings", "LogFreq", cbLog->isChecked());
    ini.WriteBool("Settings", "ExpertMode", cbExpertMode->isChecked());
}

// timerTag_ 0 marks the first tick, which runs Init. Later ticks redraw the microphone spectrum
// and the clip lamp only when the accumulator holds a new block.
void TformFFTEdit::TimerTick() {
    if (finishing_) {
        return;
    }
    if (timerTag_ == 0) {
        timerTag_ = 1;
        Init();
    } else if (fft_ && accumulator_.TakeNewData(liveBlock_)) {
        std::vector<double> magnitudes;
        LiveMagnitudes(*fft_, liveBlock_, static_cast<float>(common::DbToFactor(kDisplayScaleDb)), magnitudes);
        SetYValues(*ExtProcSeries, magnitudes);
        shClip->SetClipped(BlockClips(liveBlock_));
        Chart->update();
    }
    // Init or a prompt may have called done() during this tick; re-checking finishing_ keeps the
    // timer from restarting after that.
    if (!finishing_) {
        Timer->start();
    }
}

void TformFFTEdit::Init() {
    try {
        engine::QDRNV& rnv = host_.RNV();
        RawFilterSeries->clear();
        FilterSeriesL->clear();
        ExtProcSeries->clear();
        // A null filter function means the engine's spectral set-up failed, and the dialog closes
        // with Cancel.
        FilterFunc = rnv.InitSpectralCalibration(ChannelIndex, Mode);
        if (FilterFunc == nullptr) {
            done(QDialog::Rejected);
            return;
        }
        btnOk->setText("Ok");
        // Drawing is offered only in mode 0, and ApplyToolState disables the other editing tools
        // along with it. Checking Zoom then leaves Draw unchecked.
        tbtnDraw->setEnabled(Mode == 0);
        ApplyToolState();
        tbtnPlay->setVisible(Mode != 3);
        tbtnStop->setVisible(Mode != 3);
        if (!tbtnDraw->isEnabled()) {
            tbtnZoom->setChecked(true);
        }
        pnlControl->setVisible(Mode == 0 || Mode == 3);
        setWindowTitle(QString::fromStdString("Equalisation - " + ChannelName));

        HasReferenceMic = rnv.HWChannels.GetReferenceMicChannel() >= 0;
        // The engine's microphone input is expected to be the reference microphone channel;
        // otherwise a message is shown and the set-up continues.
        if (rnv.HWChannels.GetReferenceMicChannel() != rnv.MicIn) {
            platform::CurrentPrompter().Message("error in TformFFTEdit::Init");
        }
        DrawIndex = -1;
        Drawn = false;
        // These are the defaults for the band. The plug-in's stored range, the hi-pass frequency
        // and, in mode 2, the carried band may replace them below.
        LowerLimit = 100.0;
        UpperLimit = 16000.0;
        ShowPosition(0, 1.0);
        HiPassFrequency = host_.Filters().ReadHiPass(ChannelName);
        LastVolumeDb = -40.0;
        shClip->setVisible(HasReferenceMic);
        shClip->SetClipped(false);
        tbtnCalc->setEnabled(false);
        ExtProcSeries->setVisible(HasReferenceMic);

        // The point grid comes from the engine's FFT length and the host's sample rate. All three
        // curves start flat at 1.0 on that grid.
        Geometry.fftLength = static_cast<unsigned>(rnv.FFTLen);
        Geometry.sampleRate = static_cast<float>(host_.SampleRate());
        PointFrequencies = Geometry.PointFrequencies();
        RawFilter.assign(Geometry.Points(), 1.0);
        SmoothedFilter.assign(Geometry.Points(), 1.0);
        const std::vector<double> x(PointFrequencies.begin(), PointFrequencies.end());
        for (platform::chart::LineSeries* series : {RawFilterSeries, FilterSeriesL, ExtProcSeries}) {
            series->setData(x, RawFilter);
        }
        // Until the plug-in's curve is read, nothing may reach the plug-in: a smoothing position above
        // the new maximum is clamped here and by the axis type, and its change would send the flat
        // placeholder curve in place of the stored equalisation.
        QSignalBlocker quietSmoothing(tbSmooth);
        tbSmooth->setMaximum(Geometry.LinearSmoothingMax());
        platform::chart::Axis& bottom = Chart->model().axis(platform::chart::BottomAxis);
        // The frequency axis runs from one bin width to half the sample rate.
        bottom.setRange(Geometry.BinWidth(), Geometry.sampleRate / 2);
        {
            // Resets the bar without sending; SetVolume(true) below sends the gain once, forced.
            const QSignalBlocker quiet(tb);
            tb->setValue(kVolumeStart);
        }
        // The FFT and the accumulator are sized to the same FFT length, so the live blocks match
        // the transform.
        fft_ = std::make_unique<plugin::CZbFFT>(Geometry.fftLength);
        accumulator_.Configure(Geometry.fftLength);
        // The hi-pass frequency raises the lower limit. For example, a hi-pass of 200 Hz turns the
        // default 100 Hz into 200 Hz.
        if (HiPassFrequency > 0 && LowerLimit < HiPassFrequency) {
            LowerLimit = HiPassFrequency;
        }
        tbtnPlay->setEnabled(!Started());
        platform::IniFile& ini = host_.Ini();
        // The averaging time comes from FFTAvgSeconds, 10 s when the key is absent; Average
        // derives its target count from it.
        AverageSeconds = ini.ReadInteger("Settings", "FFTAvgSeconds", 10);
        // The editor serves every mode in turn: only the in-situ measurement goes without expert mode.
        cbExpertMode->setEnabled(Mode != 3);
        if (Mode != 3) {
            cbExpertMode->setChecked(ini.ReadBool("Settings", "ExpertMode", false));
        }
        // A Debug key overrides the stored axis choice, and a logarithmic axis is the default.
        cbLog->setChecked(ini.ReadBool("Debug", "FFTPluginLogChecked", ini.ReadBool("Settings", "LogFreq", true)));
        // false: not a user action, so the smoothing is not reset and nothing is sent yet.
        OnLogClick(false);
        OnExpertModeClick(false);
        SetVolume(true);
        // Read while the smoothing bar is still blocked, so the curve read here is the first one
        // that may be sent back.
        ReadFilterFromPlugin();
        quietSmoothing.unblock();
        ShowSmoothingLabel();
        // Mode 3 reads its own section. Mode 2 takes the band carried from an earlier pass, when
        // there is one.
        if (Mode == 3) {
            ReadProbeMicSection();
        } else if (Mode == 2 && carriedBand_) {
            LowerLimit = carriedBand_->first;
            UpperLimit = carriedBand_->second;
        }
        // Makes the test signal for the final band, and restarts the engine if it was running.
        RestartCalibrationSignal();
        ShowBand();
        ShowCurves();
        // Mode 1 asks for the band first, and cancelling that dialog closes the editor.
        if (Mode == 1) {
            if (!EditFrequencyRange()) {
                done(QDialog::Rejected);
                return;
            }
            if (!UseCalibrator) {
                ShowBox("Info", "Please connect/place the reference microphone now and click 'Ok'",
                        platform::PromptIcon::Information);
            }
            CalibrateProbeMicReference();
        } else if (Mode == 3) {
            StartEngine();
            btnOk->setText("Start");
            Timer->start();
            ShowBox("Info",
                    "Please connect/place the probe microphone now, check the signal, adjust the volume and click "
                    "'Start'",
                    platform::PromptIcon::Information);
        }
    } catch (const std::exception& e) {
        // Stops forwarding to the calibrator before reporting, so later blocks go to the
        // accumulator again.
        ForwardToCalibrator.store(false, std::memory_order_release);
        ShowBox("Info", std::string("Error running calibration: ") + e.what(), platform::PromptIcon::Error);
        done(QDialog::Rejected);
    }
}

// Runs on the engine thread. The acquire load pairs with the release stores of the forwarding
// flag, and when forwarding, only the calibrator sees the block. Otherwise channel 0 goes to the
// accumulator, and an empty or null block is dropped.
void TformFFTEdit::ProcessRecordBuffer(const RNVBuffers& buffers) noexcept {
    if (ForwardToCalibrator.load(std::memory_order_acquire)) {
        if (calibrator_ != nullptr) {
            calibrator_->ProcessRecordBuffer(buffers);
        }
        return;
    }
    if (buffers.count < 1 || buffers.data == nullptr || buffers.data[0] == nullptr) {
        return;
    }
    accumulator_.ProcessRecordBuffer(buffers.data[0], static_cast<std::size_t>(buffers.frames));
}

bool TformFFTEdit::Average(std::vector<double>& result, const std::string& text, int divisor) {
    // The result starts as zeros over all points. A cancelled average therefore leaves it all
    // zero.
    result.assign(Geometry.Points(), 0.0);
    // The number of blocks to average follows from AverageSeconds and the divisor.
    const int target = Geometry.AverageTarget(AverageSeconds, divisor);
    windows::TformWait wait(this);
    // Escape or a close request aborts the average from the moment the wait window can be seen.
    body_->setEnabled(false);
    averageWait_ = &wait;
    // The guard restores the body and clears averageWait_ on every exit: success, abort and the
    // watchdog's throw.
    struct Reenable {
        TformFFTEdit& dialog;
        ~Reenable() {
            dialog.averageWait_ = nullptr;
            dialog.body_->setEnabled(true);
        }
    } reenable{*this};
    wait.ShowWait(text.empty() ? kAveragingText : text);
    // The first samples after a start, derived from the engine's trigger latency, are skipped
    // before blocks count.
    accumulator_.StartAverage(target, Geometry.SettleSamples(host_.RNV().TriggerLatency));
    AveragingWatchdog watchdog;
    watchdog.Start(Now(), 0);
    // Polls every 10 ms and processes events, so the wait window, Escape and the timer stay live.
    // The watchdog gets the current count and throws when it has stopped growing for too long.
    while (accumulator_.AverageCount() < target) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        QApplication::processEvents();
        if (watchdog.Expired(Now(), static_cast<std::size_t>(accumulator_.AverageCount()))) {
            throw platform::VxError(kAveragingErrorMessage);
        }
        if (wait.Abort) {
            return false;
        }
    }
    // The averaged spectrum is inverted within the band, and at most Points values are copied into
    // the result.
    AveragedBlock = accumulator_.Average();
    const std::vector<double> inverse = InverseMagnitude(AveragedBlock, LowerLimit, UpperLimit, Geometry.BinWidth());
    std::copy_n(inverse.begin(), std::min(inverse.size(), result.size()), result.begin());
    return true;
}

// Converts tenths to dB, so -400 gives -40.0. An unforced call sends only a changed value while
// the bar is not held. Init's forced call is needed because LastVolumeDb already equals the start
// value -40.
void TformFFTEdit::SetVolume(bool forced) {
    // The volume controls stay disabled while the gain is sent.
    EnableVolumeControls(false);
    const double volume = tb->value() / 10.0;
    if (forced || (!tb->isSliderDown() && volume != LastVolumeDb)) {
        LastVolumeDb = volume;
        SendOutputGain(host_.RNV(), volume);
    }
    EnableVolumeControls(true);
}

void TformFFTEdit::EnableVolumeControls(bool enable) {
    for (QWidget* control : std::initializer_list<QWidget*>{tb, tbtnStop, btnOk, btnCancel}) {
        control->setEnabled(enable);
    }
    // Play stays disabled while the engine runs, whatever enable says.
    tbtnPlay->setEnabled(enable && !Started());
}

bool TformFFTEdit::Started() {
    engine::QDRNV& rnv = host_.RNV();
    return rnv.IsLoaded() && rnv.IsStarted();
}

// The engine is stopped around the regeneration and restarted only if it was running. The band is
// clamped to the axis range; for example, an upper limit of 16000 Hz on an axis ending at 11025 Hz
// gives 11025.
void TformFFTEdit::RestartCalibrationSignal() {
    engine::QDRNV& rnv = host_.RNV();
    const bool started = Started();
    if (started) {
        rnv.Stop();
    }
    const platform::chart::Axis& bottom = Chart->model().axis(platform::chart::BottomAxis);
    const double lower = std::max(LowerLimit, bottom.minimum());
    const double upper = std::min(UpperLimit, bottom.maximum());
    rnv.MakeCalibrationSignal(static_cast<float>(lower), static_cast<float>(upper), 1, 0);
    if (started) {
        StartEngine();
    }
}

// Returns false when the band dialog is cancelled. Otherwise it applies the hi-pass clamp, stores
// the band, redraws the shading and remakes the test signal.
bool TformFFTEdit::EditFrequencyRange() {
    double lower = LowerLimit;
    double upper = UpperLimit;
    windows::TformSetParameters parameters(this);
    // Ok stays disabled for a band outside 0 … fs/2 or with lower ≥ upper.
    if (!parameters.EditBand("Min. Frequency", lower, "Max. Frequency", upper, Geometry.sampleRate / 2.0, this)) {
        return false;
    }
    if (HiPassFrequency > 0 && lower < HiPassFrequency) {
        lower = HiPassFrequency;
    }
    LowerLimit = lower;
    UpperLimit = upper;
    ShowBand();
    RestartCalibrationSignal();
    return true;
}

void TformFFTEdit::ShowPosition(double x, double y) {
    // Negative frequencies show as 0 Hz. The y factor is turned into floored dB, so 1.0 shows as 0
    // dB.
    const int hz = static_cast<int>(std::max(0.0, std::floor(x)));
    const int db = static_cast<int>(std::floor(common::FactorToDb(y)));
    Chart->model().setFoot(QString::asprintf("Position:     %d Hz  %d dB", hz, db));
    Chart->update();
}

int TformFFTEdit::LinearSmoothingMax() const {
    return Geometry.LinearSmoothingMax();
}

// The smoothing maximum depends on the axis type. If a lower maximum clamps the bar, the clamp
// emits valueChanged and runs OnSmoothChange. Only a user click also resets the smoothing to 1.
void TformFFTEdit::OnLogClick(bool fromUser) {
    namespace chart = platform::chart;
    const bool logarithmic = cbLog->isChecked();
    chart::Axis& bottom = Chart->model().axis(chart::BottomAxis);
    bottom.setLogarithmic(logarithmic);
    tbSmooth->setMaximum(logarithmic ? kLogSmoothingMax : LinearSmoothingMax());
    // Log labels are set only for an axis with a non-zero span.
    if (logarithmic && bottom.maximum() != bottom.minimum()) {
        bottom.setCustomLabels(chart::LogLabels::frequencyLabels(bottom.maximum()));
    } else {
        bottom.clearCustomLabels();
    }
    Chart->update();
    if (fromUser) {
        ResetSmoothing();
    }
}

void TformFFTEdit::OnExpertModeClick(bool fromUser) {
    // Leaving Expert Mode by hand drops any smoothing, and the smoothing bar is usable only in
    // Expert Mode.
    if (fromUser && !cbExpertMode->isChecked()) {
        ResetSmoothing();
    }
    tbSmooth->setEnabled(cbExpertMode->isChecked());
    // Drawing into the chart needs Expert Mode; without it the chart says so.
    Chart->setToolTip(cbExpertMode->isChecked() ? QString() : QStringLiteral("Tick Expert Mode to draw the filter"));
}

void TformFFTEdit::ShowSmoothingLabel() {
    lbSmoothingPar->setText(QString::fromStdString(
        SmoothingLabel(tbSmooth->value(), cbLog->isChecked(), tbSmooth->maximum(), Geometry.BinWidth())));
}

// Every smoothing change recomputes the smoothed curve from the raw one and sends it to the
// plug-in.
void TformFFTEdit::OnSmoothChange() {
    ShowSmoothingLabel();
    SmoothFilter();
    SendFilterToPlugin();
}

void TformFFTEdit::SmoothFilter() {
    if (RawFilter.empty()) {
        return;
    }
    // Smoothing uses the bar's position and maximum, the axis type and the band; an empty raw
    // curve is skipped before this call.
    SmoothCurve(RawFilter, SmoothedFilter, tbSmooth->value(), cbLog->isChecked(), tbSmooth->maximum(), LowerLimit,
                UpperLimit, Geometry.BinWidth());
    ShowCurves();
}

// setValue(1) on a bar already at 1 emits nothing, so OnSmoothChange is called directly. Either
// path re-smooths and sends.
void TformFFTEdit::ResetSmoothing() {
    if (tbSmooth->value() == 1) {
        OnSmoothChange();
    } else {
        tbSmooth->setValue(1);
    }
}

// Sends nothing and returns false without a plug-in, with an empty curve, or when any gain is NaN
// or infinite.
bool TformFFTEdit::SendFilterToPlugin() {
    if (FilterFunc == nullptr || SmoothedFilter.empty()) {
        return false;
    }
    for (double gain : SmoothedFilter) {
        if (!std::isfinite(gain)) {
            return false;
        }
    }
    common::vaf gains(SmoothedFilter.begin(), SmoothedFilter.end());
    std::size_t length = gains.size();
    FilterFunc(kSetGains, gains.data(), gains.size(), &length, "");
    return true;
}

// A non-zero return means the plug-in answered. If it reports more points than the buffer holds,
// the buffer grows and is read again, and only the first RawFilter-size values are copied. The
// band is taken only when exactly two values come back.
void TformFFTEdit::ReadFilterFromPlugin() {
    if (FilterFunc == nullptr) {
        return;
    }
    common::vaf gains(Geometry.Points());
    std::size_t length = 0;
    if (FilterFunc(kGetGains, gains.data(), gains.size(), &length, "") != 0) {
        if (length > gains.size()) {
            gains.resize(length);
            FilterFunc(kGetGains, gains.data(), gains.size(), &length, "");
        }
        for (std::size_t i = 0; i < std::min(length, RawFilter.size()); ++i) {
            RawFilter[i] = gains[i];
            SmoothedFilter[i] = gains[i];
        }
    }
    float range[2] = {0, 0};
    length = 0;
    if (FilterFunc(kGetRange, range, 2, &length, "") != 0 && length == 2) {
        LowerLimit = range[0];
        UpperLimit = range[1];
        if (HiPassFrequency > 0 && LowerLimit < HiPassFrequency) {
            LowerLimit = HiPassFrequency;
        }
    }
    ShowBand();
    ShowCurves();
}

// HoldEdges and NormaliseCurve change SmoothedFilter itself, so the shown curve is what gets
// written. When the target is the host's open filters file, its section is replaced in that
// object. Any other path is written through a new IniFile with mode 0644. Errors are shown and
// give false.
bool TformFFTEdit::WriteFilterSection(const std::string& file, const std::string& section, const std::string& key,
                                      const std::string& value) {
    std::string absolute = file;
    try {
        absolute = platform::AbsolutePath(file);
        HoldEdges(SmoothedFilter, LowerLimit, UpperLimit, Geometry.BinWidth());
        NormaliseCurve(SmoothedFilter);
        ShowCurves();
        const auto values =
            FilterSectionValues(SmoothedFilter, LowerLimit, UpperLimit, Geometry.BinWidth(), key, value);
        const std::vector<platform::IniPair> pairs(values.begin(), values.end());
        platform::IniFile& filters = host_.Filters().Ini();
        if (platform::AbsolutePath(filters.FileName()) == absolute) {
            filters.ReplaceSection(section, pairs);
        } else {
            platform::IniFile target(absolute, 0644);
            target.ReplaceSection(section, pairs);
        }
        return true;
    } catch (const std::exception& e) {
        ShowBox("Error", "Error saving filter file '" + absolute + "': " + e.what(), platform::PromptIcon::Error);
        return false;
    }
}

// An empty section name means the channel's own section.
void TformFFTEdit::EraseFilterSection(const std::string& section) {
    host_.Filters().Ini().EraseSection(section.empty() ? ChannelName : section);
}

// Clear first sends the flat curve to the plug-in, so the average is taken without the previous
// equalisation. An aborted average leaves the flat curve in place.
void TformFFTEdit::Calc() {
    Clear();
    std::vector<double> result;
    if (!Average(result, kAveragingText, 1)) {
        return;
    }
    RawFilter = result;
    HoldEdges(RawFilter, LowerLimit, UpperLimit, Geometry.BinWidth());
    NormaliseCurve(RawFilter);
    OnSmoothChange();
    SendFilterToPlugin();
    ShowCurves();
}

// Resets the smoothing and both curves to flat, then sends the flat curve.
void TformFFTEdit::Clear() {
    ResetSmoothing();
    std::fill(RawFilter.begin(), RawFilter.end(), 1.0);
    std::fill(SmoothedFilter.begin(), SmoothedFilter.end(), 1.0);
    ShowCurves();
    SendFilterToPlugin();
    // The probe-microphone calibration clears only the plug-in: the output's own equalisation stays.
    if (Mode != 1 && Mode != 2) {
        EraseFilterSection("");
    }
}

// Does nothing while the engine runs. Calc is enabled only with a reference microphone, since it
// averages that microphone.
void TformFFTEdit::Play() {
    engine::QDRNV& rnv = host_.RNV();
    if (Started()) {
        return;
    }
    if (host_.Ini().ReadBool("Debug", "ShowMixer", false)) {
        rnv.SendCommand("showmixer");
    }
    StartEngine();
    tbtnCalc->setEnabled(HasReferenceMic);
    tbtnPlay->setEnabled(false);
}

void TformFFTEdit::StartEngine() {
    // A failed start throws, and the callers report the error.
    if (!host_.RNV().SendCommand("start", engine::CommandParams().Add("length", 0), true)) {
        throw platform::VxError(kStartError);
    }
}

// Calc is disabled along with the engine, since an average needs a running signal.
void TformFFTEdit::StopPlaying() {
    tbtnCalc->setEnabled(false);
    host_.RNV().Stop();
    tbtnPlay->setEnabled(true);
}

// Picks the first point above x; a position beyond the last point draws nothing. The previous
// DrawIndex lets DrawCurvePoint join this point to the last one in the stroke.
void TformFFTEdit::DrawAt(double x, double y) {
    const auto next = std::upper_bound(PointFrequencies.begin(), PointFrequencies.end(), x,
                                       [](double value, float f) { return value < f; });
    if (next == PointFrequencies.end()) {
        return;
    }
    Drawn = true;
    const int q = static_cast<int>(next - PointFrequencies.begin());
    DrawCurvePoint(RawFilter, DrawIndex, q, y);
    DrawIndex = q;
    ShowCurves();
}

// A stroke that changed the curve is sent, and the smoothing is reset, which re-smooths from the
// drawn raw curve and sends again.
void TformFFTEdit::EndDrawing() {
    DrawIndex = -1;
    if (Drawn) {
        SendFilterToPlugin();
        ResetSmoothing();
    }
    Drawn = false;
}

// The curve goes to the chosen file under the section "Filter". The chart stays disabled while the
// file dialog is open.
void TformFFTEdit::Export() {
    Chart->setEnabled(false);
    platform::FileRequest request;
    request.filter = "Filter Files|*.flt";
    request.defaultExtension = "flt";
    request.overwritePrompt = true;
    if (const auto file = platform::CurrentPrompter().SaveFile(request)) {
        WriteFilterSection(*file, "Filter", "", "");
    }
    QApplication::processEvents();
    Chart->setEnabled(true);
}

// The plug-in loads the first chosen file by name. The curve and band are then read back from it.
void TformFFTEdit::Import() {
    if (FilterFunc == nullptr) {
        return;
    }
    Chart->setEnabled(false);
    platform::FileRequest request;
    request.filter = "Filter Files|*.flt|All Files|*.*";
    const std::vector<std::string> files = platform::CurrentPrompter().OpenFiles(request);
    if (!files.empty()) {
        std::size_t length = 0;
        FilterFunc(kLoadFile, nullptr, 0, &length, files.front().c_str());
        ReadFilterFromPlugin();
    }
    QApplication::processEvents();
    Chart->setEnabled(true);
}

// Mode 0 writes the channel's section and closes with Ok, whatever WriteFilterSection returns. In
// other modes Ok acts only in mode 3 once the caption is "Start".
void TformFFTEdit::OnOk() {
    if (Mode == 0) {
        WriteFilterSection(host_.Filters().Ini().FileName(), ChannelName, "", "");
        accept();
    } else if (Mode == 3 && btnOk->text() == "Start") {
        // Ok measures only once the set-up started the engine and captioned it "Start".
        try {
            MeasureInSitu();
        } catch (const std::exception& e) {
            platform::CurrentPrompter().Error(e.what());
            done(QDialog::Rejected);
        }
    }
}

// Every editing tool follows the Draw button's enabled state. Chart zoom is on only when Zoom is
// both enabled and checked.
void TformFFTEdit::ApplyToolState() {
    const bool editing = tbtnDraw->isEnabled();
    for (QWidget* button :
         std::initializer_list<QWidget*>{tbtnZoom, tbtnClear, tbtnCalc, tbtnImport, tbtnExport, btnMinMax}) {
        button->setEnabled(editing);
    }
    Chart->setZoomEnabled(tbtnZoom->isEnabled() && tbtnZoom->isChecked());
}

// The grey shapes span the left axis's full height, from -1000 Hz up to the lower limit and from
// the upper limit to twice the axis maximum.
void TformFFTEdit::ShowBand() {
    const platform::chart::Axis& left = Chart->model().axis(platform::chart::LeftAxis);
    const double bottomMax = Chart->model().axis(platform::chart::BottomAxis).maximum();
    MinSeries->setCorners(-1000, left.minimum(), LowerLimit, left.maximum());
    MaxSeries->setCorners(UpperLimit, left.minimum(), 2 * bottomMax, left.maximum());
    Chart->update();
}

// A curve is redrawn only when its point count matches, which guards against the series and
// vectors being out of step.
void TformFFTEdit::ShowCurves() {
    if (RawFilterSeries->count() == RawFilter.size()) {
        SetYValues(*RawFilterSeries, RawFilter);
    }
    if (FilterSeriesL->count() == SmoothedFilter.size()) {
        SetYValues(*FilterSeriesL, SmoothedFilter);
    }
    Chart->update();
}

}  // namespace vorlix::dialogs
