// Histogram bars, either counted from values by a histogram function or given directly.
#pragma once

#include <vector>

#include "platform/chart/HistogramFunction.h"
#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// Bars of equal width over the range of its histogram function.
class HistogramSeries : public Series {
public:
    /// The function that turns values into bar heights (bin count and range).
    HistogramFunction& function() { return function_; }
    /// The histogram function.
    const HistogramFunction& function() const { return function_; }
    /// Sets the bin count and recounts the last values.
    void setBinCount(int count);
    /// Sets the range the bins divide and recounts the last values.
    void setBinRange(double lower, double upper);
    /// Counts these values into the bars (the function's only source).
    void setSourceValues(std::vector<double> values);
    /// Sets the bar heights directly (one per bin; the bin count follows).
    void setHeights(std::vector<double> heights);
    /// Removes values and bars.
    void clear();
    /// The bar heights.
    const std::vector<double>& heights() const { return heights_; }
    /// The highest bar, 0 without bars.
    double largest() const;
    /// Sum of all bar heights.
    double total() const;

    /// Colour of the bar outlines.
    void setOutlineColor(const QColor& color) { outline_ = color; }
    /// Outlines are drawn only with at most this many bins.
    void setOutlineMaxBins(int bins) { outlineMaxBins_ = bins; }

    std::size_t count() const override { return heights_.size(); }
    QPointF point(std::size_t i) const override;
    bool dataRange(AxisOrientation orientation, double& lower, double& upper) const override;
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;

private:
    HistogramFunction function_;
    std::vector<double> values_;
    std::vector<double> heights_;
    QColor outline_ = Qt::black;
    int outlineMaxBins_ = 100;
};

}  // namespace vorlix::platform::chart
