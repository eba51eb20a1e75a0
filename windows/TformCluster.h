// The cluster plot: the spikes of one channel over two spike parameters, sorted into clusters by rectangles.
#pragma once

#include <QPointer>
#include <QRgb>

#include <array>
#include <cstdint>
#include <vector>

#include "windows/TformVXUI.h"
#include "windows/core/ClusterRules.h"

class QToolButton;

namespace vorlix::platform::chart {
class ChartWidget;
struct ChartMouseEvent;
class PointSeries;
class ShapeSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;

/// `TformCluster` ("Cluster"), made on demand for a pair of spike parameters. Slot k of a channel is
/// the rectangle of cluster number k; only one cluster window at a time has its selection switched on.
class TformCluster : public TformVXUI {
    Q_OBJECT

public:
    /// The window "Cluster_<x id>_<y id>" with one hidden rectangle per cluster colour.
    TformCluster(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, int x, int y,
                 TformSetParameters* setParameters = nullptr);
    /// Writes X and Y (the parameter identifiers) into the window's section.
    ~TformCluster() override;

    /// Settings, empty points, axis titles and ranges from the parameters, n channels of empty slots
    /// with the selection off; the first cluster window switches its selection on.
    void Init(int channels, bool firstWindow);
    /// Shows the channel's spikes as points coloured by cluster number; the new spikes of every channel whose
    /// selection is on get the numbers of its rectangles, the shown one's while the selection button is down.
    void ShowChannel(int channel);
    /// Recolours the points by cluster number; the caption counts the selected spikes while the
    /// selection is on.
    void UpdateColors();
    /// Switches the selection button and the shown channel's SelectionOn; on shows and applies the
    /// rectangles, off hides them; cluster numbers stay.
    void SetSelectionActive(bool on);
    /// Resets the shown channel's rectangles (and, unless keepNumbers, its cluster numbers) under the
    /// main window's lock, then applies and marks the document modified after the lock.
    void ClearSelections(bool keepNumbers);
    /// Gives every spike of the shown channel the number of the first active rectangle holding its point
    /// and marks the document modified.
    void Apply();
    /// Sets the bottom (x) and left (y) axis ranges; an empty one keeps its axis.
    void SetAxes(std::optional<AxisRange> x, std::optional<AxisRange> y);
    /// Sets each given bound: the bottom axis's minimum and maximum, then the left axis's.
    void SetAxisBounds(std::optional<double> xMin, std::optional<double> xMax, std::optional<double> yMin,
                       std::optional<double> yMax);

    /// Mouse handlers of the chart.
    void chrtMouseDown(const platform::chart::ChartMouseEvent& event);
    void chrtMouseMove(const platform::chart::ChartMouseEvent& event);
    void chrtMouseUp(const platform::chart::ChartMouseEvent& event);
    /// The range dialog of the clicked axis with the parameter's registered range.
    void chrtClickAxis(int axis);
    /// The selection button: pressing activates this window; releasing is refused.
    void tbtnSelActiveClick();

    /// The x spike parameter.
    int XIndex() const { return x_; }
    /// The y spike parameter.
    int YIndex() const { return y_; }
    /// The channel shown.
    int Channel() const { return channel_; }
    /// Per channel: whether the selection is on (SelectionOn) and the rectangle slots.
    std::vector<common::ClusterChannelSelection>& Selections() { return channels_; }
    /// Takes the channels' selections as a loaded result gives them (each channel keeps one slot per
    /// colour) and shows the shown channel's: its rectangles are applied when its selection is on.
    void SetSelections(const std::vector<common::ClusterChannelSelection>& channels);
    /// Whether the selection button is down.
    bool IsSelectionActive() const;
    /// The slot's rectangle shape.
    const platform::chart::ShapeSeries& Shape(int slot) const { return *shapes_.at(static_cast<std::size_t>(slot)); }
    /// The point series.
    const platform::chart::PointSeries& Points() const { return *csData; }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }

    QToolButton* tbtnSelActive;  ///< "Activate cluster selection"
    QToolButton* tbtnSelClear;   ///< "Clear all cluster selections"

protected:
    /// FormClose: the base close, the cluster numbers of every channel whose selection was on reset
    /// under the main window's lock, the refresh after it, then the main window releases the window.
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<common::TQDClusterSelection>* Slots();
    void ShowShapes();
    // Sets the selection button and the shown channel's SelectionOn and shows its rectangles, applying none.
    void ShowSelection(bool on);
    void RemoveSlot(int slot);
    // Numbers the spikes from the first given by the rectangles, then recolours and refreshes; true when a
    // spike got another number.
    bool ApplyFrom(std::size_t first);
    // Numbers the spikes of every channel not shown whose selection is on by that channel's rectangles,
    // from the first spike not numbered or changed since they last did; true when a spike got another number.
    bool NumberOtherChannels();

    IAnalysisHost& host_;
    QPointer<TformSetParameters> setParameters_;
    int x_;
    int y_;
    platform::chart::ChartWidget* chrt;
    platform::chart::PointSeries* csData;
    std::vector<platform::chart::ShapeSeries*> shapes_;
    std::vector<common::ClusterChannelSelection> channels_;
    bool selectAllOnNoSelection_ = false;
    int drawing_ = -1;
    int channel_ = 0;
    int pointsChannel_ = -1;  // the channel whose spikes the points are
    ClusterNumbering numbering_;
    std::vector<NumberedSpikes> othersNumbered_;  // per channel: what its rectangles numbered while not shown
    std::vector<QRgb> colorScratch_;  // the colours of a recolouring, kept for the next one
    // What the points' colours were taken from: the channel, the colour table, the spikes' clusters (one
    // per point coloured) and the store's edit mark then. A recolouring starts at the first point whose
    // spike was renumbered or removed since.
    struct Coloured {
        int channel = -1;
        std::array<QRgb, ClusterRules::kSlots + 1> table{};
        std::vector<int32_t> clusters;
        int selected = 0;
        std::uint64_t mark = 0;
    };
    Coloured coloured_;
    std::uint64_t pointsMark_ = 0;  // the store's edit mark when the points were last taken
    std::uint64_t numberingMark_ = 0;  // the store's edit mark when the rectangles last numbered spikes
    int busy_ = 0;
};

}  // namespace vorlix::windows
