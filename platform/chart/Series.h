// Base of all chart series: axes, colour, title, visibility and data access for hit tests.
#pragma once

#include <QColor>
#include <QPointF>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/chart/Axis.h"

class QPainter;

namespace vorlix::platform::chart {

/// Identifies an axis of a chart: the four standard axes, then custom axes from 4 on.
using AxisId = int;
inline constexpr AxisId LeftAxis = 0;
inline constexpr AxisId BottomAxis = 1;
inline constexpr AxisId TopAxis = 2;
inline constexpr AxisId RightAxis = 3;

/// Marker shapes of points.
enum class PointStyle { Circle, Cross, DiagonalCross };

/// A series draws its data against one horizontal and one vertical axis.
class Series {
public:
    Series();
    virtual ~Series();
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;

    /// Title shown in the legend.
    void setTitle(const QString& title) { title_ = title; }
    /// The title.
    const QString& title() const { return title_; }
    /// Main colour (line, points, bars, shape).
    void setColor(const QColor& color) { color_ = color; }
    /// The main colour.
    QColor color() const { return color_; }
    /// Shows or hides the series (a hidden series is neither drawn nor ranged).
    void setVisible(bool on) { visible_ = on; }
    /// Whether the series is drawn.
    bool visible() const { return visible_; }
    /// Whether the legend lists this series.
    void setShowInLegend(bool on) { inLegend_ = on; }
    /// Whether the legend lists this series.
    bool showInLegend() const { return inLegend_; }
    /// Chooses the axes the series is drawn against.
    void setAxes(AxisId horizontal, AxisId vertical);
    /// The horizontal axis.
    AxisId horizontalAxis() const { return horizontal_; }
    /// The vertical axis.
    AxisId verticalAxis() const { return vertical_; }

    /// Number of data points (for hit tests and ranges).
    virtual std::size_t count() const = 0;
    /// Data point i in axis values.
    virtual QPointF point(std::size_t i) const = 0;
    /// Data range along one orientation; false when the series has no data for ranging.
    virtual bool dataRange(AxisOrientation orientation, double& lower, double& upper) const;
    /// Paints the series with the given axes; the painter is clipped to the plot.
    virtual void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const = 0;
    /// Whether the series is painted after all others (bubbles).
    virtual bool paintsLast() const { return false; }
    /// Drops a drawing the series keeps between paints: the next paint draws all its data.
    virtual void invalidateCache() {}
    /// The device pixels in which a paint with these axes would differ from the series' last paint, when the
    /// series can tell (empty: none); nothing when it cannot, and then the whole plot may differ.
    virtual std::optional<QRegion> changedSincePaint(const Axis& horizontal, const Axis& vertical) const;

    /// Pixel positions of all points with the given axes.
    std::vector<QPointF> pixelPoints(const Axis& horizontal, const Axis& vertical) const;

private:
    QString title_;
    QColor color_ = Qt::blue;
    bool visible_ = true;
    bool inLegend_ = true;
    AxisId horizontal_ = BottomAxis;
    AxisId vertical_ = LeftAxis;
};

/// Pixel coordinates are kept within this magnitude so the raster engine stays exact.
inline constexpr double kPixelLimit = 1e6;

/// Maps a data point to pixels, keeping far-off values within a range the painter handles.
QPointF toPixels(const Axis& horizontal, const Axis& vertical, double x, double y);
/// The same with the axes' mappings taken once before a loop over many points.
inline QPointF toPixels(const Axis::Mapping& horizontal, const Axis::Mapping& vertical, double x, double y) {
    return {std::clamp(horizontal(x), -kPixelLimit, kPixelLimit), std::clamp(vertical(y), -kPixelLimit, kPixelLimit)};
}

/// Draws one point marker of the given style and size (pixels) around centre.
void drawMarker(QPainter& painter, PointStyle style, const QPointF& centre, double size);

}  // namespace vorlix::platform::chart
