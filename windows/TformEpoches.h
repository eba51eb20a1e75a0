// One epoch strip: the chart of one electrode channel with its threshold line, stimulus marker and clip lamp.
#pragma once

#include <QWidget>

#include <optional>

#include "common/text/Types.h"
#include "windows/core/EpochStrip.h"

class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
class LineSeries;
class ShapeSeries;
struct ChartMouseEvent;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformEpocheWindow;

/// The strip of channel Tag in the epoch window. It shows the channel of every epoch handed to it (or
/// their running average during a run), sets thresholds by Shift-drag or by a Ctrl-click dialog, and
/// holds the evaluation, average, clear and listen buttons. GUI thread only.
class TformEpoches : public QWidget {
public:
    /// Makes strip i ("Epoches_<i>", title "Channel <i + 1>") inside parent (the window's scroll box).
    TformEpoches(TformEpocheWindow& window, IAnalysisHost& host, int index, QWidget* parent);
    /// Saves the vertical axis range into the strip's section.
    ~TformEpoches() override;

    /// Channel index of the strip.
    int Tag() const { return tag_; }
    /// Bottom axis 0 .. epoch length in ms, top axis the same in samples, the saved vertical range,
    /// the threshold line at the channel's threshold.
    void InitAxes();
    /// Shows the strip's channel of the data (nothing for a hidden strip, during another hand-over,
    /// or when the data have no such channel); the marker is shown when given, hidden otherwise.
    void ShowEpoche(const common::vvd& data, const std::optional<StimulusMarker>& marker, bool engineStarted);
    /// Moves the threshold line to value.
    void SetThresholdLine(double value);
    /// "Clear averaged epoche data": average count 0 and every shown value 0.
    void ClearAverage();
    /// Presses or releases the evaluation button without side effects, and repaints.
    void SetEvaluationButton(bool down);
    /// Presses or releases the listen button without side effects.
    void SetListenButton(bool down);

    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }
    /// The display data and running average.
    const EpochStrip& Data() const { return strip_; }
    /// The shown epoch series.
    const platform::chart::LineSeries& EpocheSeries() const { return *csEpoche; }
    /// The threshold line's value.
    double ThresholdLine() const;
    /// The stimulus marker.
    const platform::chart::ShapeSeries& StimulusSeries() const { return *csStimSeries; }
    /// The clip lamp's colour is red.
    bool ClipShown() const;
    /// Sets the clip lamp red (clipping) or lime.
    void ShowClip(bool clipping);

    QToolButton* tbtnEvalActive;  ///< "Activate online evaluation for this electrode"
    QToolButton* tbtnClear;       ///< "Clear averaged epoche data"
    QToolButton* tbtnAverage;     ///< "Toggle average mode on/off"
    QToolButton* tbnListen;       ///< "Activate monitor for this electrode"

private:
    void chrtMouseDown(const platform::chart::ChartMouseEvent& event);
    void chrtMouseMove(const platform::chart::ChartMouseEvent& event);
    void chrtMouseUp(const platform::chart::ChartMouseEvent& event);
    void chrtMouseLeave();
    void chrtClick(const platform::chart::ChartMouseEvent& event);
    void chrtClickAxis(int axis);
    void tbtnEvalActiveClick(bool checked);
    void tbnListenClick(bool checked);
    double ValueAt(const platform::chart::ChartMouseEvent& event);
    void FinishDrag(double value);
    double EpochLengthMs() const;

    TformEpocheWindow& window_;
    IAnalysisHost& host_;
    int tag_;
    EpochStrip strip_;
    bool dragging_ = false;
    double lastValue_ = 0.0;
    platform::chart::ChartWidget* chrt;
    platform::chart::LineSeries* csEpoche;
    platform::chart::LineSeries* csThreshold;
    platform::chart::ShapeSeries* csStimSeries;
};

}  // namespace vorlix::windows
