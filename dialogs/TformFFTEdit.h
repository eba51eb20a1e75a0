// The FFT editor: an output's spectrum recorded with a microphone turned into an equalisation filter.
#pragma once

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/core/FilterCurves.h"
#include "dialogs/core/SpectrumAccumulator.h"
#include "platform/abi/engine_abi.h"
#include "platform/core/Prompter.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;

namespace vorlix::plugin {
class CZbFFT;
}

namespace vorlix::windows {
class TformWait;
}

namespace vorlix::platform::chart {
class ChartWidget;
class LineSeries;
class ShapeSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::dialogs {

class ClipLed;
class IDialogHost;
class TformCalibration;
class TformCalibrationCalibrator;

/// The modal window "Equalisation - <output>": plays the calibration noise on one output through the
/// calibration plug-in, shows the recorded microphone spectrum live, averages it into an inverse
/// magnitude filter that the user smooths, draws and sends to the plug-in, and writes the filter as
/// the output's section of "filters.ini" on Ok (mode 0). Mode 1 calibrates the output's probe
/// microphone against the reference microphone (switching to mode 2 for the probe), mode 3 equalises
/// and calibrates the output in place through its probe microphone (switching to mode 4 to store).
class TformFFTEdit : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden window; mainWindow is its parent.
    explicit TformFFTEdit(IDialogHost& host, QWidget* mainWindow = nullptr);
    ~TformFFTEdit() override;

    /// The level dialogs that the probe-microphone calibration runs over the editor (the manual
    /// calibration, and the calibrator with "UseCalibrator"); set once, before the engine starts.
    void SetLevelDialogs(TformCalibration* calibration, TformCalibrationCalibrator* calibrator);

    /// Opens the editor modally for an output column (its hardware index) in a mode: 0 edit the
    /// output's equalisation, 1 calibrate its probe microphone, 3 equalise it in place. The engine's
    /// calibration set-up is ended once when it closes. Returns 1 (Ok: the mode's result is stored) or 0.
    int Execute(int column, int mode);
    /// The set-up of the current mode (run by the first timer tick); failures end the dialog with Cancel.
    void Init();
    /// The 50 ms tick: the set-up first, then the live spectrum of the newest recorded block.
    void TimerTick();
    /// Engine thread: one recorded block (buffer 0, the microphone), handed on to the calibrator
    /// dialog while it runs as the level step. Takes only the record lock, allocates nothing, never throws.
    void ProcessRecordBuffer(const RNVBuffers& buffers) noexcept;
    /// Averages the recording over the averaging time / divisor into the inverse magnitude of each
    /// display point, from the first block that carries every earlier change of volume, filter or
    /// signal; false when the wait window was aborted. Throws VxError on averaging errors.
    bool Average(std::vector<double>& result, const std::string& text, int divisor);
    /// Sends the volume bar's gain when forced, or when the bar is not held and the gain changed.
    void SetVolume(bool forced);
    /// Enables or disables the volume bar, Stop, Ok and Cancel (Play only while the engine is stopped).
    void EnableVolumeControls(bool enable);
    /// Rebuilds the calibration noise for the band, restarting a started engine.
    void RestartCalibrationSignal();
    /// Lets the user enter the band limits; true on Ok.
    bool EditFrequencyRange();
    /// Shows the cursor's frequency and level in the chart's foot.
    void ShowPosition(double x, double y);

    /// Smooths the raw filter into the smoothed one at the smoothing bar's position.
    void SmoothFilter();
    /// Sets the smoothing back to 1 (which copies the raw filter and sends it).
    void ResetSmoothing();
    /// The smoothed filter to the plug-in; false without a filter function.
    bool SendFilterToPlugin();
    /// The plug-in's gains and band into both filters and the band limits.
    void ReadFilterFromPlugin();
    /// Band-holds and normalises the smoothed filter and writes it as a section of the file; shows
    /// "Error saving filter file '<absolute name>': <reason>" and returns false on failure.
    bool WriteFilterSection(const std::string& file, const std::string& section, const std::string& key,
                            const std::string& value);
    /// Erases a section of "filters.ini" (empty: the output's own).
    void EraseFilterSection(const std::string& section);
    /// Averages and computes the raw filter (the Calc button).
    void Calc();
    /// Flat filters, sent, and the output's section erased (the Clear button).
    void Clear();
    /// Starts the engine (the Play button); throws VxError when "start" fails.
    void Play();
    /// Stops the engine (the Stop button).
    void StopPlaying();
    /// Draws the raw filter at a point of the chart with the mouse held (frequency, linear gain).
    void DrawAt(double x, double y);
    /// Ends a drawing stroke: sends the drawn curve and resets the smoothing.
    void EndDrawing();
    /// Exports the smoothed filter as section "Filter" of a ".flt" file chosen by the user.
    void Export();
    /// Imports section "Filter" of a ".flt" file through the plug-in.
    void Import();

    /// Mode 1: the reference microphone's response at a level set with a level dialog, then the
    /// set-up for the probe microphone (mode 2) and CalibrateProbeMic. Throws VxError on engine failures.
    void CalibrateProbeMicReference();
    /// Mode 2: the probe microphone's correction filter and "RMS@100dB", written as its section.
    void CalibrateProbeMic();
    /// Mode 3 (Ok, captioned "Start"): the output's inverse response through the probe microphone,
    /// then CalibrateInSitu in mode 4.
    void MeasureInSitu();
    /// Mode 4: the level of the equalised output, its " - INSITU" section and its calibration value.
    void CalibrateInSitu();

    int Mode = 0;
    int ChannelIndex = 0;
    std::string ChannelName;
    FilterFunction FilterFunc = nullptr;
    FFTEditGeometry Geometry;
    std::vector<double> RawFilter;       ///< "Raw Filter": linear gain of point i (bin i + 1)
    std::vector<double> SmoothedFilter;  ///< "Smoothed Filter": the one sent and stored
    std::vector<float> PointFrequencies;
    double LowerLimit = 100.0;
    double UpperLimit = 16000.0;
    double HiPassFrequency = -1.0;
    double LastVolumeDb = -40.0;
    int AverageSeconds = 10;
    bool UseCalibrator = false;       ///< [Settings] "UseCalibrator", read when the editor opens
    double RmsAt100dB = 0.0;          ///< the probe microphone's "RMS@100dB" (mode 3)
    std::vector<double> ReferenceAverage;  ///< 1/|reference microphone| per point (mode 1)
    common::vaf AveragedBlock;        ///< the mean N-sample block of the last average
    bool HasReferenceMic = false;
    int DrawIndex = -1;
    bool Drawn = false;
    std::atomic<bool> ForwardToCalibrator{false};
    /// The clock of the averaging watchdog (tests inject their own).
    std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

    platform::chart::ChartWidget* Chart;
    platform::chart::LineSeries* RawFilterSeries;
    platform::chart::LineSeries* FilterSeriesL;
    platform::chart::LineSeries* ExtProcSeries;
    platform::chart::ShapeSeries* MinSeries;
    platform::chart::ShapeSeries* MaxSeries;
    QToolButton* tbtnDraw;
    QToolButton* tbtnZoom;
    QToolButton* tbtnClear;
    QToolButton* tbtnCalc;
    QToolButton* btnMinMax;
    QToolButton* tbtnImport;
    QToolButton* tbtnExport;
    QSlider* tbSmooth;
    QLabel* lbSmoothingPar;
    QCheckBox* cbLog;
    QCheckBox* cbExpertMode;
    QWidget* pnl;  ///< the bottom panel: a double click enables the volume controls again
    QWidget* pnlControl;
    QSlider* tb;  ///< output volume, tenths of dB, -1000 to 200
    QToolButton* tbtnPlay;
    QToolButton* tbtnStop;
    ClipLed* shClip;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QTimer* Timer;

public slots:
    /// Hides at once; the timer does no further work (the closing work runs where exec returns).
    void done(int result) override;
    /// Escape or a close request while averaging aborts the average and keeps the editor open.
    void reject() override;

protected:
    /// The bottom panel's double click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Setup();
    void OnLogClick(bool fromUser);
    void OnExpertModeClick(bool fromUser);
    void OnSmoothChange();
    void ShowSmoothingLabel();
    void OnOk();
    void CloseWork();
    static void ShowBox(const std::string& caption, const std::string& text, platform::PromptIcon icon);
    void StartEngine();
    void ReadProbeMicSection();
    void TakeRawFilter(const std::vector<double>& gains);
    void SendNormalisedFilter();
    bool AverageOrCancel(std::vector<double>& result, const std::string& text, int divisor);
    void ShowCurves();
    void ShowBand();
    void ApplyToolState();
    bool Started();
    int LinearSmoothingMax() const;

    IDialogHost& host_;
    QWidget* body_ = nullptr;                     ///< everything but the wait window of an average
    windows::TformWait* averageWait_ = nullptr;   ///< the running average's wait window
    SpectrumAccumulator accumulator_;
    std::unique_ptr<plugin::CZbFFT> fft_;
    TformCalibration* calibration_ = nullptr;
    TformCalibrationCalibrator* calibrator_ = nullptr;
    bool finishing_ = false;
    bool layoutShown_ = false;  ///< shown once: the destructor stores the layout
    int timerTag_ = 0;
    std::optional<std::pair<double, double>> carriedBand_;  ///< the reference step's band for mode 2
    double referenceLevel_ = 0.0;  ///< L_ref of the level step (dB SPL)
    double referenceGain_ = 0.0;   ///< G_ref of the level step (dB)
    double referenceSignalLevel_ = 0.0;  ///< the calibration noise's level during the level step (dB)
    common::vaf liveBlock_;
};

}  // namespace vorlix::dialogs
