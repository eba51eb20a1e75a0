// The spike window: the newest selected spike waveforms of one channel in their cluster colours, with paging.
#pragma once

#include <QPointer>

#include <functional>
#include <vector>

#include "platform/chart/WaveformSeries.h"
#include "windows/TformVXUI.h"
#include "windows/core/SpikeIdentity.h"
#include "windows/core/SpikeTally.h"

class QCheckBox;
class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;

/// `TformSpikes` ("Spikes"). The waveforms of a pass are one stack series, newest at the bottom; the
/// chart draws only the waveforms new since its last paint while the others stay as they were.
class TformSpikes : public TformVXUI {
    Q_OBJECT

public:
    /// Reads [Settings] MaxNumSpikes (default 2000, at least 1), the most waveforms a pass visits.
    TformSpikes(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
                TformSetParameters* setParameters = nullptr);
    /// Saves the vertical axis, hides every waveform.
    ~TformSpikes() override;

    /// Top axis 0 .. rate x spike length - 1 (samples), bottom 0 .. spike length x 1000 (ms), then the
    /// saved vertical axis.
    void InitAxes();
    /// Takes the shown channel's threshold and repaints.
    void UpdateThreshold();
    /// Removes every waveform.
    void Clear();
    /// Draws the channel's spikes of the present page (nothing while hidden, minimised, before the
    /// windows exist or during another redraw).
    void ShowChannel(int channel);
    /// Paging: back (older spikes) or forward; ignored while the engine is started.
    void tbtnSpikesClick(bool back);
    /// A click on an axis; the vertical one opens the range dialog (reset -1 .. 1) and hands an
    /// accepted range to the epoch strip.
    void chrtClickAxis(int axis);

    /// The epoch window's review position: the epoch index shown, or -1 while no result's epochs
    /// are under review. Without it "Plot current epoche only" has no effect.
    void SetReviewEpoch(std::function<int()> reviewEpoch);
    /// The epoch strip of the shown channel takes the vertical range (set by the epoch window).
    void SetStripRangeHandler(std::function<void(int channel, double minimum, double maximum)> handler);
    /// Enables "Plot current epoche only" once a result's epochs are loaded for review; disabling
    /// also unchecks it.
    void SetReviewAvailable(bool available);
    /// The epoch window showed another epoch for review: with "Plot current epoche only" checked the
    /// shown channel is drawn again.
    void ReviewEpocheShown();
    /// An epoch strip's vertical range: taken when the window shows that channel or adjustAll ("Adjust
    /// all axis") is set.
    void TakeStripRange(int channel, double minimum, double maximum, bool adjustAll);

    /// The most waveforms a pass visits.
    int MaxNumSpikes() const { return maxNumSpikes_; }
    /// The channel shown.
    int Channel() const { return channel_; }
    /// The page, 0 = newest spikes.
    int Page() const { return page_; }
    /// The shown channel's threshold (kept, not drawn).
    double Threshold() const { return threshold_; }
    /// Waveform i (in visiting order, 0 = newest, drawn first).
    const platform::chart::WaveformSeries::Line& Waveform(int i) const;
    /// Number of waveforms shown.
    int ShownWaveforms() const;
    /// The waveform stack.
    const platform::chart::WaveformSeries& Waveforms() const { return *waveforms_; }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }

    QToolButton* btnPlot;            ///< "Update display"
    QToolButton* tbtnSpikesBack;     ///< older spikes
    QToolButton* tbtnSpikesForward;  ///< newer spikes
    QCheckBox* cbPlotEpocheSpikesOnly;  ///< "Plot current epoche only"

private:
    IAnalysisHost& host_;
    QPointer<TformSetParameters> setParameters_;
    platform::chart::ChartWidget* chrt;
    platform::chart::WaveformSeries* waveforms_;
    std::vector<platform::chart::WaveformSeries::LineRef> pass_;
    std::function<int()> reviewEpoch_;
    std::function<void(int, double, double)> stripRange_;
    int maxNumSpikes_ = 2000;
    // Indexes of the shown channel's selected spikes, kept from one refresh to the next.
    std::vector<std::size_t> selected_;
    SpikeTally selectedTally_;
    SpikeIdentity identity_;
    int channel_ = 0;
    int page_ = 0;
    int busy_ = 0;
    double threshold_ = 0.0;
};

}  // namespace vorlix::windows
