// The stimulus PSTH: one histogram per stimulus of one channel in stacked bands with one common scale.
#pragma once

#include <QPointer>

#include <vector>

#include "windows/TformVXUI.h"
#include "windows/core/SpikeTally.h"
#include "windows/core/StimulusPSTH.h"

class QLabel;
class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
class HistogramSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;

/// `TformSignalPSTH` ("Signal-PSTH"). The spikes are bucketed by stimulus in one pass per redraw.
class TformSignalPSTH : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the empty window (no histograms until Init).
    TformSignalPSTH(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
                    TformSetParameters* setParameters = nullptr);
    /// Writes the bin count to NumBins.
    ~TformSignalPSTH() override;

    /// Rebuilds the bands for the stimulus set: NumBins of the window's section (default 100), one
    /// histogram "Hist_" + i per stimulus on its own band axis, bottom axis 0 .. epoch ms.
    void Init();
    /// Takes the channel (also while hidden); draws it while visible and not inside another redraw.
    void ShowChannel(int channel);
    /// Empties every histogram.
    void Clear();
    /// Every histogram gets n bins (at least 1), stored in NumBins; the common scale is recomputed.
    void SetBins(int n);
    /// Every band's maximum becomes m; for m < 0 the largest bar of all histograms, at least 1.
    void SetMaxima(double m);
    /// Bin count x 2 (below 1000) or / 2 (above 2); nothing without histograms.
    void tbtnZoomClick(bool zoomIn);
    /// The bin-width entry; nothing without histograms.
    void tbtnBinSizeClick();
    /// The bottom axis opens the axis-range dialog with the reset range 0 .. epoch ms.
    void chrtClickAxis(int axis);

    /// The bin count.
    int Bins() const { return bins_; }
    /// The channel shown.
    int Channel() const { return channel_; }
    /// The common maximum of the bands.
    double Maximum() const { return maximum_; }
    /// Number of histograms (stimuli).
    int Count() const { return static_cast<int>(histograms_.size()); }
    /// The histogram of stimulus i.
    const platform::chart::HistogramSeries& Histogram(int i) const;
    /// The band axis of stimulus i.
    int BandAxis(int i) const { return axes_.at(static_cast<std::size_t>(i)); }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }

    QToolButton* tbtnZoomOut;
    QToolButton* tbtnZoomIn;
    QToolButton* tbtnBinSize;
    QLabel* pnlBinSize;

protected:
    /// FormShow: the base, then the shown channel.
    void showEvent(QShowEvent* event) override;

private:
    double EpochMs() const;
    double Recount();
    void UpdateLabel();
    void LabelRows();
    void DrawBands(QPainter& painter, const QRect& plot);

    IAnalysisHost& host_;
    QPointer<TformSetParameters> setParameters_;
    platform::chart::ChartWidget* chrt;
    std::vector<platform::chart::HistogramSeries*> histograms_;
    std::vector<int> axes_;
    // The histograms of the shown channel, counted on from one refresh to the next.
    StimulusHistograms counts_;
    SpikeTally tally_;
    int bins_ = 100;
    int channel_ = 0;
    int busy_ = 0;
    double maximum_ = 0.0;
};

}  // namespace vorlix::windows
