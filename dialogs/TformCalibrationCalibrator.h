// The level calibration of an output with an acoustic calibrator and the reference microphone.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/core/AveragingWatchdog.h"
#include "dialogs/core/CalibratorRecorder.h"
#include "platform/abi/engine_abi.h"
#include "windows/TformWait.h"

class QLabel;
class QPushButton;
class QTimer;

namespace vorlix::dialogs {

class ClipLed;
class IDialogHost;

/// The modal dialog "Calibration" in three steps: "Start" records the calibrator on the reference
/// microphone (its sensitivity), "Proceed" moves the output gain in exactly five measuring passes to
/// the calibration level, "Ok" closes. The engine hands the recorded microphone blocks to
/// ProcessRecordBuffer on its own thread.
class TformCalibrationCalibrator : public QDialog {
    Q_OBJECT

public:
    using Clock = AveragingWatchdog::Clock;

    /// Makes the hidden dialog; mainWindow is its parent, on which it is centred without a calling form.
    TformCalibrationCalibrator(IDialogHost& host, QWidget* mainWindow = nullptr);
    /// Frees the wait window and the buffer.
    ~TformCalibrationCalibrator() override;

    /// Starts at step 0 with the output silent, a fresh wait window and an empty buffer of
    /// [Settings] "CalibratorAvgSeconds" × the sample rate, and shows the dialog modally over the
    /// calling form. Ends the engine's calibration set-up when exitAfterwards is set or the result is
    /// not Ok; without exitAfterwards a successful calibration closes the dialog with Ok by itself.
    /// Returns QDialog::Accepted (Ok) or QDialog::Rejected.
    int Execute(QWidget* callingForm, bool exitAfterwards);
    /// Engine thread: one recorded block, buffer 0 the reference microphone. Copies only.
    void ProcessRecordBuffer(const RNVBuffers& buffers) noexcept;
    /// The input box "Enter Level" with the prompt and text, repeated until its text is a number;
    /// false when cancelled.
    bool EnterLevel(const std::string& prompt, const std::string& text, double& value);
    /// Records one buffer full while the dialog is disabled and the wait window shows the text;
    /// with restore the dialog is enabled and the wait window hidden afterwards. False when the wait
    /// window was aborted; throws VxError "Unexpected averaging error 1" when no block arrives for
    /// 3000 ms of Now.
    bool Collect(const std::string& text, bool restore);
    /// The clip timer's tick: the lamp shows whether the microphone clipped since the last tick.
    void ClipTimerTick();
    /// The step of btnOk: 0 "Start", 1 "Proceed", 2 "Ok".
    int Step() const { return step_; }
    /// The record buffer with its fill state.
    const CalibratorRecorder& Recorder() const { return recorder_; }

    /// The clock of the averaging watchdog (tests replace it).
    std::function<Clock::time_point()> Now = [] { return Clock::now(); };

    std::unique_ptr<windows::TformWait> WaitForm;  ///< made anew by every opening
    bool CloseOnSuccess = false;                   ///< close with Ok after a successful calibration
    double CalibratorRms = 0.0;                    ///< the calibrator's RMS level on the microphone (dB)
    double CalibratorLevel = 94.0;                 ///< the calibrator's output level (dB SPL)
    double CalibrationLevel = 80.0;                ///< the wanted output level (dB SPL)
    double Gain = -100.0;                          ///< the output gain (dB)
    double CalibrationValue = 0.0;                 ///< the result (dB)

    QLabel* lblDescription;
    QLabel* lblCalLevel;
    QLabel* lblClip;
    ClipLed* shClip;
    QLabel* lbDebug;  ///< "DEBUG-RMS"
    QPushButton* btnEnterLevel;
    QPushButton* btnCancel;
    QPushButton* btnOk;
    QTimer* ClipTimer;  ///< 100 ms while shown

public slots:
    /// A close request while a collection runs aborts the collection instead.
    void reject() override;

protected:
    /// Clears the clip flag and starts the clip timer.
    void showEvent(QShowEvent* event) override;
    /// Stops the clip timer.
    void hideEvent(QHideEvent* event) override;

private:
    void btnOkClick();
    void StepStart();
    void StepProceed();
    void SetCalibrationLevel();
    void SetStep(int step, const char* caption);

    IDialogHost& host_;
    CalibratorRecorder recorder_;
    QWidget* pnl_;  // every control: disabled while collecting, leaving the wait window usable
    int step_ = 0;
    bool collecting_ = false;
};

}  // namespace vorlix::dialogs
