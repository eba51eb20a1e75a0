// Histogram bars, either counted from values by a histogram function or given directly.
#pragma once

#include <QRect>

#include <optional>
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
    /// Draws the bars and notes what it drew, for changedSincePaint.
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;
    /// Around the bars whose heights changed since the last paint, while the bins, colours and axes stay.
    std::optional<QRegion> changedSincePaint(const Axis& horizontal, const Axis& vertical) const override;

    /// Draws the bars with the painter, or sets those of whole pixels straight into the device's pixels.
    void paintBars(QPainter& painter, const Axis& horizontal, const Axis& vertical) const;

private:
    // What a paint shows.
    struct Drawn {
        std::vector<double> heights;
        double lower = 0.0;
        double width = 0.0;
        QRgb color = 0;
        QRgb outline = 0;
        bool outlined = false;
        bool operator==(const Drawn&) const = default;
    };
    Drawn shown() const;
    // What the last paint drew, and with which axes.
    struct Painted {
        Drawn drawn;
        Axis::Mapping horizontal;
        Axis::Mapping vertical;
    };
    // The pixels bar i of the given height covers, with its outline.
    QRect barPixels(const Axis& horizontal, const Axis& vertical, std::size_t i, double height) const;
    // The bars with a height, in the order of their bins.
    std::vector<QRectF> barRects(const Axis& horizontal, const Axis& vertical) const;

    HistogramFunction function_;
    std::vector<double> values_;
    std::vector<double> heights_;
    QColor outline_ = Qt::black;
    int outlineMaxBins_ = 100;
    mutable std::optional<Painted> painted_;
};

}  // namespace vorlix::platform::chart
