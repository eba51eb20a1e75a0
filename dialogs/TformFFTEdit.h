// The FFT editor: an output's spectrum recorded with a microphone turned into an equalisation filter.
#pragma once

#include <QDialog>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/core/FilterCurves.h"
#include "dialogs/core/SpectrumAccumulator.h"
#include "platform/abi/engine_abi.h"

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

namespace vorlix::platform::chart {
class ChartWidget;
class LineSeries;
class ShapeSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::dialogs {

class ClipLed;
class IDialogHost;

/// The modal window "Equalisation - <output>": plays the calibration noise on one output through the
/// calibration plug-in, shows the recorded microphone spectrum live, averages it into an inverse
/// magnitude filter that the user smooths, draws and sends to the plug-in, and writes the filter as
/// the output's section of "filters.ini" on Ok.
class TformFFTEdit : public QDialog {
    Q_OBJECT

public:
    /// Makes the hidden window; mainWindow is its parent.
    explicit TformFFTEdit(IDialogHost& host, QWidget* mainWindow = nullptr);
    ~TformFFTEdit() override;

    /// Opens the editor modally for an output column in a mode (0 edit the equalisation); the
    /// engine's calibration set-up is ended once when it closes. Returns 1 (Ok) or 0.
    int Execute(int column, int mode);
    /// The set-up of the current mode (run by the first timer tick); failures end the dialog with Cancel.
    void Init();
    /// The 50 ms tick: the set-up first, then the live spectrum of the newest recorded block.
    void TimerTick();
    /// Engine thread: one recorded block (buffer 0, the microphone); never throws.
    void ProcessRecordBuffer(const RNVBuffers& buffers) noexcept;
    /// Averages the recording over the averaging time / divisor into the inverse magnitude of each
    /// display point; false when the wait window was aborted. Throws VxError on averaging errors.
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

private:
    void Setup();
    void OnLogClick(bool fromUser);
    void OnExpertModeClick(bool fromUser);
    void OnSmoothChange();
    void OnOk();
    void CloseWork();
    void ShowCurves();
    void ShowBand();
    void ApplyToolState();
    bool Started();
    int LinearSmoothingMax() const;

    IDialogHost& host_;
    SpectrumAccumulator accumulator_;
    std::unique_ptr<plugin::CZbFFT> fft_;
    bool finishing_ = false;
    int timerTag_ = 0;
    common::vaf liveBlock_;
};

}  // namespace vorlix::dialogs
