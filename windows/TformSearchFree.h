// The free-search window: a continuous tone or noise steered with the mouse, with its clip lamp.
#pragma once

#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

#include "windows/TformVXUI.h"
#include "windows/core/FreeSearchNoise.h"

class QTimer;
class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
class PointSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class IFreeSearchHost;
class TformSelectChannels;
class TformSetParameters;

/// `TformSearchFree` ("Free Search Mode"). A click in the chart sets the level (y) and, for the sine,
/// the frequency (x); the window sends the gains of the stimulus outputs to the running engine,
/// mutes the outputs not selected, shows the clip lamp and prepares the noise through its cache.
class TformSearchFree : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the hidden window without a Windows-menu item: cursor (1000 Hz, 50 dB), sine, log axis.
    TformSearchFree(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, IFreeSearchHost& freeHost,
                    TformSetParameters* setParameters = nullptr);
    /// Saves both chart axes.
    ~TformSearchFree() override;

    /// After the engine was set up for free search: the channel dialog made anew, the axes, state 4,
    /// the clip timer on, the window shown.
    void ShowFreeSearch();
    /// The noise band and burst length of the engine's free-search set-up.
    void SetNoiseParameters(double low, double high, int length);
    /// Sends the level as the gains of the stimulus outputs; false (engine stopped) when the engine
    /// did not take them or a calibration value is missing.
    bool SetValues();
    /// Sends the mute list of the channel dialog; throws VxError "error setting mute status".
    void ApplyMute();
    /// Hands the noise to the engine from the built buffer, the cache or a new build.
    void PrepareNoise();
    /// Tick count 0, spikes and epochs deleted, the spike window's waveforms hidden.
    void ResetDisplay();

    /// "Start free search".
    void btnStartClick();
    /// "Stop free search" (also the main window's stop of a free search).
    void btnStopClick();
    /// "Select channels for free search": the channel dialog, then the mute list.
    void tbtnChannelsClick();
    /// Either signal button: switches between sine and noise.
    void tbtnSignalClick();
    /// "Toggle lin/log display".
    void tbtnLogClick();
    /// A mouse press at the pixel of the chart.
    void chrtMouseDown(const QPointF& pixel);
    /// A click on an axis: the range dialog with the axis' reset range.
    void chrtClickAxis(int axis);
    /// One 100 ms tick of the clip timer.
    void ClipTimerTimer();

    /// Engine thread: an output exceeded full scale (the clip timer shows it).
    void RaiseClip() noexcept { clipTag_.store(1, std::memory_order_relaxed); }

    /// The cursor: frequency (x) and level (y).
    double CursorX() const { return cursorX_; }
    double CursorY() const { return cursorY_; }
    /// The sine frequency and the level sent.
    double Frequency() const { return frequency_; }
    double Level() const { return level_; }
    /// True while the noise button is down.
    bool IsNoise() const;
    /// The clip timer's tick count.
    int Ticks() const { return ticks_; }
    /// True while the clip lamp is red.
    bool ClipShown() const;
    /// The noise with its band and cache.
    const FreeSearchNoise& Noise() const { return noise_; }
    /// The channel dialog (null before ShowFreeSearch and after closing).
    TformSelectChannels* ChannelDialog() const { return channels_.get(); }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }

    QToolButton* btnStart;
    QToolButton* btnStop;
    QToolButton* tbtnChannels;
    QToolButton* tbtnSine;
    QToolButton* tbtnNoise;
    QToolButton* tbtnLog;
    QTimer* ClipTimer;

protected:
    /// Refused while the engine runs; otherwise the engine is exited and the measurement cleared.
    void closeEvent(QCloseEvent* event) override;

private:
    void CloseFreeSearch();
    /// After a failure: epoch timer off, engine stopped, state 4, Start usable again.
    void StopAfterFailure();
    void MoveCursorToMiddle();
    void ShowCursor();
    double SampleRate() const;

    IAnalysisHost& host_;
    IFreeSearchHost& freeHost_;
    QPointer<TformSetParameters> setParameters_;
    platform::chart::ChartWidget* chrt;
    platform::chart::PointSeries* cs;
    std::unique_ptr<TformSelectChannels> channels_;
    FreeSearchNoise noise_;
    double cursorX_ = 1000.0;
    double cursorY_ = 50.0;
    double frequency_ = 1000.0;
    double level_ = 50.0;
    int ticks_ = 0;
    std::atomic<int> clipTag_{0};
};

}  // namespace vorlix::windows
