// The vector-strength window: phase locking over frequency for the bubbles of one row of a parameter window.
#pragma once

#include "windows/TformVXUI.h"

namespace vorlix::platform::chart {
class ChartWidget;
class LineSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class TBubblePlotData;

/// `TformVectorStrength` ("Vector Strength Plot"): vector strength over frequency on a logarithmic axis,
/// each point a circle when its Rayleigh test is significant (p < 0.05), else a diagonal cross.
class TformVectorStrength : public TformVXUI {
    Q_OBJECT

public:
    /// Makes the chart (no Windows-menu item).
    TformVectorStrength(QWidget* owner, IWindowPlacement& placement);

    /// The points (frequency, vector strength) and (frequency, p) of every bubble whose other-axis value
    /// equals bubble b's exactly, in bubble order; nothing while a fill runs.
    void ShowBubbles(const TBubblePlotData& data, int b);
    /// Kept as it is: the points stay until the next fill.
    void Clear();

    /// The vector-strength series.
    const platform::chart::LineSeries& VectorStrengths() const { return *csVS; }
    /// The Rayleigh p series (not drawn).
    const platform::chart::LineSeries& PValues() const { return *csP; }
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }

private:
    platform::chart::ChartWidget* chrt;
    platform::chart::LineSeries* csVS;
    platform::chart::LineSeries* csP;
    int busy_ = 0;
};

}  // namespace vorlix::windows
