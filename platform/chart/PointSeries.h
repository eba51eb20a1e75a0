// Point series with one colour per point, drawn in one call per colour.
#pragma once

#include <QImage>
#include <QRegion>
#include <QRgb>

#include <optional>
#include <span>
#include <vector>

#include "platform/chart/LayerKey.h"
#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// Unconnected points; each point may carry its own colour. Circles up to 3 pixels are set
/// as dots in point order; larger markers are drawn per colour. The dots stay in a layer between
/// paints: a paint sets only the points appended since, unless points already set changed (moved,
/// recoloured, removed) or the axes, the size, the clip or the dot size did.
class PointSeries : public Series {
public:
    /// Replaces the points; colors may be empty (all in the series colour) or one per point.
    void setPoints(std::vector<double> x, std::vector<double> y, std::vector<QRgb> colors = {});
    /// Recolours the points (one colour per point; missing ones use the series colour).
    void setColors(std::span<const QRgb> colors);
    /// Recolours the points from first on (one colour each; missing ones use the series colour); the
    /// points before first keep theirs.
    void setColorsFrom(std::size_t first, std::span<const QRgb> colors);
    /// Appends one point in the series colour.
    void add(double x, double y);
    /// Moves point i.
    void setPoint(std::size_t i, double x, double y);
    /// Removes all points.
    void clear();

    /// Marker style.
    void setPointStyle(PointStyle style) { style_ = style; }
    /// Marker size in pixels.
    void setPointSize(int size) { size_ = size; }
    /// Pen width of cross markers in pixels.
    void setPenWidth(int width) { penWidth_ = width; }

    std::size_t count() const override { return y_.size(); }
    QPointF point(std::size_t i) const override { return {x_[i], y_[i]}; }
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;

    /// The colour point i is painted in.
    QRgb colorOf(std::size_t i) const;
    /// How often the dot layer was set again from the first point.
    std::size_t fullRedraws() const { return fullRedraws_; }
    void invalidateCache() override { valid_ = false; }
    /// The pixels of the points appended since the last paint, while that paint's dots stay as they are.
    std::optional<QRegion> changedSincePaint(const Axis& horizontal, const Axis& vertical) const override;

private:
    void paintDots(QPainter& painter, const Axis& horizontal, const Axis& vertical) const;
    // Points before the first that differs between the shown ones and x, y in the colours colorOf gives.
    std::size_t samePrefix(const std::vector<double>& x, const std::vector<double>& y,
                           std::span<const QRgb> colors) const;

    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<QRgb> colors_;
    PointStyle style_ = PointStyle::Circle;
    int size_ = 2;
    int penWidth_ = 1;
    mutable QImage layer_;  // the dots set so far
    mutable std::optional<LayerKey> key_;
    mutable QRect area_;
    mutable int drawnSize_ = 0;
    mutable QRgb drawnColor_ = 0;
    mutable bool valid_ = false;
    mutable std::size_t drawn_ = 0;      // points set in the layer
    mutable std::size_t unchanged_ = 0;  // leading points unchanged since they were set
    mutable std::size_t fullRedraws_ = 0;
    // What changedSincePaint marked since the paint that set markedFrom_ points.
    mutable std::size_t markedFrom_ = 0;
    mutable std::size_t markedTo_ = 0;  // points marked; a change before it lowers it
    mutable int markedReach_ = 0;
    mutable Axis::Mapping markedHorizontal_{};
    mutable Axis::Mapping markedVertical_{};
    mutable QRegion markedDots_;  // the squares of the first new points
    mutable QRect markedAround_;  // around all marked ones
};

}  // namespace vorlix::platform::chart
