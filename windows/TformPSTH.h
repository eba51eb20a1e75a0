// The PSTH window: the histogram of one channel's selected spike times with its signal and noise windows.
#pragma once

#include <QPointer>

#include <vector>

#include "windows/TformVXUI.h"
#include "windows/core/PSTHSelections.h"
#include "windows/core/PSTHShapes.h"
#include "windows/core/SpikeTally.h"

class QLabel;
class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
struct ChartMouseEvent;
class HistogramSeries;
class ShapeSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;

/// `TformPSTH` ("PSTH"). The left button draws the signal window, the right button the noise window.
class TformPSTH : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the histogram and the two hidden shapes (y 0 .. 1 on the right axis).
    TformPSTH(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
              TformSetParameters* setParameters = nullptr);
    /// Writes SelectionX0, SelectionX1, NoiseSelectionX0, NoiseSelectionX1 of the shapes.
    ~TformPSTH() override;

    /// Bottom axis 0 .. epoch ms, bins from [Settings] PSTHBinSize, both shapes inactive, n new windows
    /// per list.
    void Init(int channels);
    /// Shows the channel's histogram; a channel change or force takes the channel's windows.
    void ShowChannel(int channel, bool force);
    /// Empties the histogram.
    void Clear();
    /// Whether the signal shape is active.
    bool IsSignalActive() const;
    /// Whether the noise shape is active.
    bool IsNoiseActive() const;
    /// Signal and noise window of the shapes in seconds, [min, max] / 1000.
    PSTHWindowsSeconds GetSelections() const;
    /// Copies the signal (noise) shape into the shown channel's window.
    void StoreSelection(bool noise);

    /// The signal and noise windows of every channel.
    PSTHSelections& Selections() { return selections_; }
    /// Takes the channels' windows as a loaded result gives them and shows the shown channel's.
    void SetSelections(const std::vector<common::PSTHChannelSelection>& channels);

    /// Mouse handlers of the chart.
    void chrtMouseDown(const platform::chart::ChartMouseEvent& event);
    void chrtMouseMove(const platform::chart::ChartMouseEvent& event);
    void chrtMouseUp(const platform::chart::ChartMouseEvent& event);
    /// The bottom axis opens the range dialog (reset 0 .. epoch ms).
    void chrtClickAxis(int axis);
    /// Setting the signal (noise) window by numbers.
    void tbtnSelClick(bool noise);
    /// Clearing the signal (noise) window.
    void tbtnSelClearClick(bool noise);
    /// Bin count x 2 (below 1000) or / 2 (above 2).
    void tbtnZoomClick(bool zoomIn);
    /// The bin-width entry.
    void tbtnBinSizeClick();

    /// The bin count.
    int Bins() const { return bins_; }
    /// Takes a bin count of 1 or more and shows the histogram with it; nothing for less.
    void SetBins(int bins);
    /// The channel shown.
    int Channel() const { return channel_; }
    /// The bar heights shown.
    const std::vector<double>& Heights() const;
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }
    /// The signal (noise) shape series.
    const platform::chart::ShapeSeries& Shape(bool noise) const { return noise ? *csNoiseSelection : *csSelection; }

    QToolButton* tbtnZoomOut;
    QToolButton* tbtnZoomIn;
    QToolButton* tbtnSel;
    QToolButton* tbtnSelClear;
    QToolButton* tbtnNoiseSel;
    QToolButton* tbtnNoiseSelClear;
    QToolButton* tbtnBinSize;
    QLabel* lblBinSize;

private:
    double EpochMs() const;
    void Recount();
    // Empties the histogram and lets its axis follow the counts again, without a paint.
    void ResetCounts();
    void ShowShapes();
    void UpdateLabel();
    void Changed();

    IAnalysisHost& host_;
    QPointer<TformSetParameters> setParameters_;
    platform::chart::ChartWidget* chrt;
    platform::chart::HistogramSeries* csData;
    platform::chart::ShapeSeries* csSelection;
    platform::chart::ShapeSeries* csNoiseSelection;
    PSTHSelections selections_;
    PSTHShapes shapes_;
    // The bars of the shown channel, counted on from one refresh to the next.
    std::vector<double> counts_;
    SpikeTally tally_;
    int bins_ = 100;
    int channel_ = 0;
    int busy_ = 0;
};

}  // namespace vorlix::windows
