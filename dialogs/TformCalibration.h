// The manual level calibration of an output with an external sound level meter.
#pragma once

#include <QDialog>

#include <atomic>

class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace vorlix::dialogs {

class ClipLed;
class IDialogHost;

/// The modal dialog "Calibration": while the engine plays its calibration noise on one output, the
/// user moves the output gain with the slider and the step buttons until the meter shows the target
/// level, or enters the level the meter shows. The result is the output's calibration value.
class TformCalibration : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden dialog; mainWindow is its parent, on which it is centred without a calling form.
    TformCalibration(IDialogHost& host, QWidget* mainWindow = nullptr);

    /// Starts from the target 80 dB with the output at -100 dB and shows the dialog modally over the
    /// calling form. Ends the engine's calibration set-up when exitAfterwards is set or the result is
    /// not Ok. Returns QDialog::Accepted (Ok) or QDialog::Rejected.
    int Execute(QWidget* callingForm, bool exitAfterwards);
    /// Sends the slider's gain with "volume" when forced, or when the slider is not held and the gain
    /// changed; shows the gain.
    void ApplyGain(bool forced);
    /// Enables or disables the slider and the eight step buttons.
    void EnableLevelControls(bool enable);
    /// Engine thread: an output sample exceeded full scale (the clip timer shows it).
    void RaiseClip() noexcept { clipTag_.store(1, std::memory_order_relaxed); }
    /// The clip timer's tick: the lamp shows whether a clip was raised since the last tick.
    void ClipTimerTick();

    double Gain = -100.0;           ///< the output gain last sent (dB)
    double CalibrationValue = 0.0;  ///< the result (dB); 0 for no value
    double TargetLevel = 80.0;      ///< the level the meter shows at the gain (dB)

    QLabel* lblDescription;
    QLabel* lblTargetLevel;
    QSlider* tb;  ///< tenths of dB, -1000 to 200
    QLabel* lblGain;
    QLabel* lblGainVal;
    QLabel* lblClip;
    ClipLed* shClip;
    QTimer* ClipTimer;  ///< 100 ms while shown
    QPushButton* btnEnterLevel;
    QPushButton* btnCancel;
    QPushButton* btnOk;
    QPushButton* btnM10;
    QPushButton* btnM2;
    QPushButton* btnM1;
    QPushButton* btnM01;
    QPushButton* btn01;
    QPushButton* btn1;
    QPushButton* btn2;
    QPushButton* btn10;

protected:
    /// Clears the clip tag and starts the clip timer.
    void showEvent(QShowEvent* event) override;
    /// Stops the clip timer.
    void hideEvent(QHideEvent* event) override;

private:
    void Step(int tenths);
    void Finish();
    void EnterTargetLevel();

    IDialogHost& host_;
    std::atomic<int> clipTag_{0};
};

}  // namespace vorlix::dialogs
