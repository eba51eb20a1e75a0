// The level calibration of an output with an acoustic calibrator and the reference microphone.
#include "dialogs/TformCalibrationCalibrator.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "common/levels/Levels.h"
#include "common/text/IniNumbers.h"
#include "common/text/Numbers.h"
#include "dialogs/CalibrationRun.h"
#include "dialogs/ClipLed.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/core/CalibrationValue.h"
#include "dialogs/core/CalibratorPasses.h"
#include "dialogs/core/NumberQuery.h"
#include "engine/CommandParams.h"
#include "engine/QDRNV.h"
#include "platform/core/IniFile.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"

namespace vorlix::dialogs {

namespace {

// Gain recorded when a run starts, while "volume" is sent as a factor of 0.
constexpr double kSilentGain = -100.0;
constexpr double kStartCalibrationLevel = 80.0;
constexpr int kDefaultAverageSeconds = 3;
// Calibrator level used when the ini holds no CalibratorLevel.
constexpr double kDefaultCalibratorLevel = 94.0;
// Positive fallback for Debug/CalibratorRMS; only a negative stored value overrides the
// measurement.
constexpr double kNoDebugRms = 1.0;

// The wait window's abort ended a collection.
struct CollectAborted {};

QString CalibrationLevelText(double level) {
    return QString::fromStdString("Calibration  Level: " + common::DoubleToStr(level) + " dB");
}

}  // namespace

TformCalibrationCalibrator::TformCalibrationCalibrator(IDialogHost& host, QWidget* mainWindow)
    : QDialog(mainWindow), host_(host) {
    setObjectName("formCalibrationCalibrator");
    setWindowTitle("Calibration");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    // All controls sit on pnl_, so Collect can disable them together.
    pnl_ = new QWidget(this);
    lblDescription = PlainLabel("", pnl_);
    lblDescription->setWordWrap(true);
    lblDescription->setMinimumWidth(360);
    lblCalLevel = PlainLabel(CalibrationLevelText(kStartCalibrationLevel), pnl_);
    lblClip = PlainLabel("Clip:", pnl_);
    shClip = new ClipLed(pnl_);
    // Shown only when a debug RMS from the ini replaced the measured one.
    lbDebug = PlainLabel("DEBUG-RMS", pnl_);
    lbDebug->setStyleSheet("color: red");
    lbDebug->hide();
    auto* values = new QHBoxLayout;
    values->addWidget(lblCalLevel);
    values->addStretch();
    values->addWidget(lbDebug);
    values->addWidget(lblClip);
    values->addWidget(shClip);

    QHBoxLayout* buttons = MakeButtonRow(pnl_, "Set Calbration Level", "Start", btnEnterLevel, btnCancel, btnOk);

    auto* content = new QVBoxLayout(pnl_);
    content->setContentsMargins(0, 0, 0, 0);
    content->addWidget(lblDescription);
    content->addLayout(values);
    content->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pnl_);

    ClipTimer = new QTimer(this);
    ClipTimer->setInterval(100);
    connect(ClipTimer, &QTimer::timeout, this, &TformCalibrationCalibrator::ClipTimerTick);
    connect(btnOk, &QPushButton::clicked, this, &TformCalibrationCalibrator::btnOkClick);
    // Cancel, like Escape and the close button, goes through the overridden reject, which aborts a
    // running collection instead of closing.
    connect(btnCancel, &QPushButton::clicked, this, &TformCalibrationCalibrator::reject);
    connect(btnEnterLevel, &QPushButton::clicked, this, &TformCalibrationCalibrator::SetCalibrationLevel);
}

TformCalibrationCalibrator::~TformCalibrationCalibrator() {
    // The recorder's buffer is released even for a dialog destroyed outside Execute.
    recorder_.Release();
}

int TformCalibrationCalibrator::Execute(QWidget* callingForm, bool exitAfterwards) {
    engine::QDRNV& rnv = host_.RNV();
    platform::IniFile& ini = host_.Ini();
    Gain = kSilentGain;
    // The factor 0 is sent directly, not through SendOutputGain, so the output starts silent.
    rnv.SendCommand("volume", engine::CommandParams().Add("value", 0), true);
    WaitForm.reset();
    // A fresh wait window, with a cleared Abort, is made for each run.
    WaitForm = std::make_unique<windows::TformWait>(this);
    lblDescription->setText(
        "If needed change the calibration level used for sound output using the speaker to be calibrated. Then "
        "attach your calibrator to the reference microphone and check that no clipping occurs. Afterwards click "
        "'Start'");
    btnEnterLevel->setEnabled(true);
    lbDebug->hide();
    SetStep(0, "Start");
    // The averaging buffer is sized from the ini's averaging seconds and the stimulus sample rate.
    recorder_.Resize(CalibratorBufferLength(ini.ReadInteger("Settings", "CalibratorAvgSeconds", kDefaultAverageSeconds),
                                            host_.SampleRate()));
    // When the caller keeps the set-up running, the dialog accepts itself right after the passes
    // succeed.
    CloseOnSuccess = !exitAfterwards;
    CalibratorLevel = common::ReadIniDouble(ini, "Settings", "CalibratorLevel", kDefaultCalibratorLevel);
    CalibratorRms = 0.0;
    CalibrationLevel = kStartCalibrationLevel;
    lblCalLevel->setText(CalibrationLevelText(CalibrationLevel));

    // On return or exception the guard releases the recording buffer and the wait window, so
    // neither outlives the run.
    struct Closing {
        TformCalibrationCalibrator& dialog;
        ~Closing() {
            dialog.recorder_.Release();
            dialog.WaitForm.reset();
        }
    } closing{*this};
    return RunCalibrationDialog(*this, callingForm, exitAfterwards, rnv);
}

// Called from the engine thread: only the first channel is recorded, and empty or null buffers are
// ignored.
void TformCalibrationCalibrator::ProcessRecordBuffer(const RNVBuffers& buffers) noexcept {
    if (buffers.count < 1 || buffers.data == nullptr || buffers.frames <= 0) {
        return;
    }
    recorder_.ProcessRecordBuffer(buffers.data[0], static_cast<std::size_t>(buffers.frames));
}

// On cancel, value is left as it was and false is returned.
bool TformCalibrationCalibrator::EnterLevel(const std::string& prompt, const std::string& text, double& value) {
    const auto level = QueryNumber("Enter Level", prompt, text);
    if (level) {
        value = *level;
    }
    return level.has_value();
}

// The panel is disabled while the engine fills the recorder. With restore false, the panel stays
// disabled and the wait window stays shown; StepProceed uses this between passes. The recorder's
// collect state and collecting_ are reset in every case.
bool TformCalibrationCalibrator::Collect(const std::string& text, bool restore) {
    pnl_->setEnabled(false);
    collecting_ = true;
    recorder_.BeginCollect();
    WaitForm->ShowWait(text);
    struct Restore {
        TformCalibrationCalibrator& dialog;
        bool restore;
        ~Restore() {
            if (restore) {
                dialog.pnl_->setEnabled(true);
                dialog.WaitForm->hide();
            }
            dialog.recorder_.EndCollect();
            dialog.collecting_ = false;
        }
    } finally{*this, restore};

    AveragingWatchdog watchdog;
    watchdog.Start(Now(), recorder_.BlocksSeen());
    while (!recorder_.Done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Sleeping in 10 ms slices while processing events keeps the wait window's abort and the
        // Cancel button responsive.
        QCoreApplication::processEvents();
        if (WaitForm->Abort) {
            return false;
        }
        // Done is checked again so a collection that finished during the sleep is not reported as
        // stalled.
        if (!recorder_.Done() && watchdog.Expired(Now(), recorder_.BlocksSeen())) {
            throw platform::VxError(kAveragingErrorMessage);
        }
    }
    return true;
}

void TformCalibrationCalibrator::ClipTimerTick() {
    shClip->SetClipped(recorder_.TakeClip());
}

void TformCalibrationCalibrator::reject() {
    // A Cancel during collection only sets Abort. Collect then returns false, CollectAborted
    // reaches btnOkClick, and its reject call finds collecting_ cleared and closes the dialog.
    if (collecting_) {
        WaitForm->Abort = true;
        return;
    }
    QDialog::reject();
}

void TformCalibrationCalibrator::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The clip result is discarded here; the lamp's first reading comes from the timer.
    recorder_.TakeClip();
    ClipTimer->start();
}

void TformCalibrationCalibrator::hideEvent(QHideEvent* event) {
    ClipTimer->stop();
    QDialog::hideEvent(event);
}

void TformCalibrationCalibrator::btnOkClick() {
    try {
        // Step 0 measures the calibrator, step 1 runs the speaker passes, and step 2 only accepts.
        switch (step_) {
            case 0:
                StepStart();
                break;
            case 1:
                StepProceed();
                break;
            default:
                accept();
                break;
        }
    } catch (const CollectAborted&) {
        // An abort closes the dialog without a message. An error ends the engine set-up and is
        // shown before closing.
        reject();
    } catch (const platform::VxError& e) {
        host_.RNV().Exit();
        platform::CurrentPrompter().Message(e.what());
        reject();
    }
}

void TformCalibrationCalibrator::StepStart() {
    // Once Start is pressed the calibration level is fixed; only Execute re-enables the button.
    btnEnterLevel->setEnabled(false);
    double level = 0;
    if (!EnterLevel("Please enter the output level of your calibrator", common::DoubleToStr(CalibratorLevel), level)) {
        // Cancelling the calibrator level leaves step 0, so Start can be pressed again.
        return;
    }
    platform::IniFile& ini = host_.Ini();
    CalibratorLevel = level;
    // The level is stored before measuring, so the next run proposes it.
    ini.WriteString("Settings", "CalibratorLevel", common::DoubleToStr(CalibratorLevel));
    if (!Collect("Evaluating calibrator level, please wait ...", true)) {
        throw CollectAborted{};
    }
    // The calibrator's recorded level in dB is the reference the passes match the speaker against.
    CalibratorRms = common::GetRmsDb(recorder_.Buffer());
    if (ini.ReadBool("Debug", "WriteCalibratorRMS", false) &&
        platform::CurrentPrompter().Question("Write RMS?") == platform::IDYES) {
        ini.WriteString("Debug", "CalibratorRMS", common::DoubleToStr(CalibratorRms));
    }
    const double debugRms = common::ReadIniDouble(ini, "Debug", "CalibratorRMS", kNoDebugRms);
    // Only a negative stored value replaces the measurement; the 1.0 fallback never does.
    if (debugRms < 0) {
        CalibratorRms = debugRms;
        lbDebug->show();
    }
    SetStep(1, "Proceed");
    lblDescription->setText("Now mount the reference microphone to the speaker and click 'Proceed'");
}

void TformCalibrationCalibrator::StepProceed() {
    engine::QDRNV& rnv = host_.RNV();
    {
        struct Restore {
            TformCalibrationCalibrator& dialog;
            ~Restore() {
                dialog.pnl_->setEnabled(true);
                dialog.WaitForm->hide();
            }
        } finally{*this};
        // Each pass sets, sends and records the gain, then returns the RMS in dB measured at it.
        // The passes return the final gain. The inner Collect keeps the panel disabled between
        // passes, and the outer guard restores it once, even when a pass throws.
        Gain = RunCalibratorPasses(CalibratorRms, CalibratorLevel, CalibrationLevel, [&](double gain) {
            Gain = gain;
            SendOutputGain(rnv, gain);
            if (!Collect("Calibrating, please wait ...", false)) {
                throw CollectAborted{};
            }
            return common::GetRmsDb(recorder_.Buffer());
        });
    }
    lblDescription->setText("Calibration successfully finished. Click 'OK' to store the calibration");
    // The calibration value is derived from the calibration level, the final gain and the engine's
    // calibration signal level.
    CalibrationValue = CalibratorCalibrationValue(CalibrationLevel, Gain, rnv.CalibrationSignalLevel);
    SetStep(2, "Ok");
    // Otherwise step 2 leaves the message shown until the user presses OK.
    if (CloseOnSuccess) {
        accept();
    }
}

void TformCalibrationCalibrator::SetCalibrationLevel() {
    double level = 0;
    // The query always proposes 80, not the level currently set.
    if (EnterLevel("Please enter calibration level", "80", level)) {
        CalibrationLevel = level;
        lblCalLevel->setText(CalibrationLevelText(CalibrationLevel));
    }
}

void TformCalibrationCalibrator::SetStep(int step, const char* caption) {
    step_ = step;
    btnOk->setText(caption);
}

}  // namespace vorlix::dialogs
