// Line series: fast lines (min/max decimated per pixel column) and lines with point markers.
#pragma once

#include <functional>
#include <vector>

#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// A polyline through (x, y) pairs, optionally with a marker at every point.
class LineSeries : public Series {
public:
    /// Replaces the data by the pairs (x[i], y[i]); the shorter length counts.
    void setData(std::vector<double> x, std::vector<double> y);
    /// Replaces the data by y values at x = 0, 1, 2, ...
    void setValues(const std::vector<double>& y);
    /// Appends one point.
    void add(double x, double y);
    /// Sets the y value of an existing point.
    void setY(std::size_t i, double y) { y_.at(i) = y; }
    /// Removes all points.
    void clear();
    /// The x values.
    const std::vector<double>& xValues() const { return x_; }
    /// The y values.
    const std::vector<double>& yValues() const { return y_; }

    /// Line width in pixels.
    void setLineWidth(int width) { lineWidth_ = width; }
    /// Draws a marker at every point.
    void setPointsVisible(bool on) { pointsVisible_ = on; }
    /// Marker size in pixels (width = height).
    void setPointSize(int size) { pointSize_ = size; }
    /// Marker style of every point.
    void setPointStyle(PointStyle style) { pointStyle_ = style; }
    /// Chooses the marker style per point index (replaces the common style).
    void setPointStyleFunction(std::function<PointStyle(std::size_t)> styleOf) { styleOf_ = std::move(styleOf); }
    /// The marker style of point i.
    PointStyle pointStyle(std::size_t i) const { return styleOf_ ? styleOf_(i) : pointStyle_; }

    std::size_t count() const override { return y_.size(); }
    QPointF point(std::size_t i) const override { return {x_[i], y_[i]}; }
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;

    /// Draws the line through (x[i], y[i]) (x null: x = i) with the painter's pen, skipping points that
    /// map to NaN; ordered lines longer than twice the plot width are reduced to their minimum and
    /// maximum per pixel column. pixels and reduced are scratch buffers kept by the caller.
    static void paintPolyline(QPainter& painter, const Axis::Mapping& h, const Axis::Mapping& v, const double* x,
                              const double* y, std::size_t n, double plotWidth, std::vector<QPointF>& pixels,
                              std::vector<QPointF>& reduced);

private:
    std::vector<double> x_;
    std::vector<double> y_;
    int lineWidth_ = 1;
    bool pointsVisible_ = false;
    int pointSize_ = 5;
    PointStyle pointStyle_ = PointStyle::Circle;
    std::function<PointStyle(std::size_t)> styleOf_;
    mutable std::vector<QPointF> pixels_;
    mutable std::vector<QPointF> reduced_;
};

}  // namespace vorlix::platform::chart
