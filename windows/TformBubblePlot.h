// The parameter window: bubbles over two stimulus parameters, a response curve over one, or the search grid.
#pragma once

#include <QPointer>

#include <vector>

#include "windows/TformVXUI.h"
#include "windows/core/BubbleGrid.h"
#include "windows/core/TBubblePlotData.h"

class QCheckBox;
class QPainter;

namespace vorlix::platform::chart {
class BubbleSeries;
class ChartWidget;
class LineSeries;
struct ChartMouseEvent;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformBubbleData;
class TformPSTH;
class TformSetParameters;
class TformStimuli;
class TformVectorStrength;

/// The fixed windows a parameter window reaches (each may be null).
struct BubblePlotLinks {
    QPointer<TformPSTH> psth;
    QPointer<TformBubbleData> bubbleData;
    QPointer<TformVectorStrength> vectorStrength;
    QPointer<TformStimuli> stimuli;
};

/// `TformBubblePlot` ("Parameters"). A bubble per pair of values of the x and y parameter, grown with the
/// count of signal-window spikes minus noise-window spikes of its stimuli; with y "Response" a curve over
/// x; in search mode the grid of the two search parameters with the playing stimulus marked.
class TformBubblePlot : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the window for stimulus parameters x and y (y = the parameter count: a response curve) and
    /// builds its grid. The layout section is "formSearchParam" in search mode, else "Param_" + x name +
    /// "_" + ("Response" or y name), the names percent-encoded.
    TformBubblePlot(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, BubblePlotLinks links,
                    bool search, int x, int y, TformSetParameters* setParameters = nullptr);

    /// Axis titles, logarithm and increments, the bubbles (or the response points), their values and ranges.
    void Build();
    /// Counts the channel's selected spikes into the bubbles (response mode: UpdateResponse), sets the
    /// caption and the title; nothing while an update runs.
    void UpdateBubbles(int channel);
    /// The response curve for the channel; keeps its values while no PSTH window is active.
    void UpdateResponse(int channel);
    /// Search mode: the bubble of the stimulus row gets 1, every other -1; no match changes nothing.
    void MarkStimulus(int row);
    /// Decimal labels on a logarithmic axis whose range is not empty.
    void SetDecimalLabels(int axis);

    /// The bubble circles for a plot of the given pixel size (what painting uses).
    void ApplyCircles(int plotWidth, int plotHeight);

    /// Mouse handlers of the chart.
    void chrtMouseDown(const platform::chart::ChartMouseEvent& event);
    void chrtMouseMove(const platform::chart::ChartMouseEvent& event);
    /// The axis-range dialog with the stored reset range, then decimal labels again.
    void chrtClickAxis(int axis);

    /// True in search mode.
    bool IsSearch() const { return search_; }
    /// True for a response curve.
    bool IsResponse() const { return response_; }
    /// The x and y parameter indices.
    int XIndex() const { return x_; }
    int YIndex() const { return y_; }
    /// The channel shown (its Tag; 0 before the first update).
    int Channel() const { return channel_; }
    /// The bubble values.
    const std::vector<double>& Values() const { return values_; }
    /// The bubbles' spike times, phases and vector strengths.
    const TBubblePlotData& Data() const { return data_; }
    /// The grid and its look-ups.
    const BubbleGrid& Grid() const { return grid_; }
    /// The marked bubble in search mode (-1: none).
    int Marked() const { return marked_; }
    /// The clicked bubble (-1: none).
    int Selected() const { return selected_; }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }
    /// The bubble series (positions; radii from ApplyCircles).
    const platform::chart::BubbleSeries& Bubbles() const { return *csDisplayData; }
    /// The response series.
    const platform::chart::LineSeries& Response() const { return *csResponseData; }

    QCheckBox* cbOnlyActiveBubble;

protected:
    /// FormClose: the base close; a parameter window then asks the main window to release it.
    void closeEvent(QCloseEvent* event) override;

private:
    void SetParameterAxis(int axis, int parameter);
    void SetMarked(int b);
    void BeforeDrawSeries(QPainter& painter, const QRect& plot) const;

    IAnalysisHost& host_;
    BubblePlotLinks links_;
    QPointer<TformSetParameters> setParameters_;
    bool search_;
    bool response_;
    int x_;
    int y_;
    TBubblePlotData data_;
    BubbleGrid grid_;
    std::vector<double> values_;
    int marked_ = -1;
    int selected_ = -1;
    double windowSeconds_ = 0.0;
    int busy_ = 0;
    int channel_ = 0;
    platform::chart::ChartWidget* chrt;
    platform::chart::BubbleSeries* csDisplayData;
    platform::chart::LineSeries* csResponseData;
};

}  // namespace vorlix::windows
