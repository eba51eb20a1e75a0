// Translucent rectangle shapes given by two corners (X0, Y0) and (X1, Y1) in axis values.
#pragma once

#include <QRectF>
#include <QRgb>

#include <optional>

#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// A filled rectangle; the corners need not be ordered.
class ShapeSeries : public Series {
public:
    /// Sets all four corner values.
    void setCorners(double x0, double y0, double x1, double y1);
    /// Sets the horizontal edges alone.
    void setX(double x0, double x1);
    /// Sets the vertical edges alone.
    void setY(double y0, double y1);
    /// First x edge.
    double x0() const { return x0_; }
    /// Second x edge.
    double x1() const { return x1_; }
    /// First y edge.
    double y0() const { return y0_; }
    /// Second y edge.
    double y1() const { return y1_; }
    /// Transparency in percent (0 opaque, 100 invisible fill).
    void setTransparency(int percent) { transparency_ = percent; }
    /// The fill alpha: 255 x (100 - transparency) / 100.
    int alpha() const;
    /// Outline width in pixels (0: no outline).
    void setPenWidth(int width) { penWidth_ = width; }

    /// Whether a pixel lies on the shape with the given axes.
    bool contains(const QPointF& pixel, const Axis& horizontal, const Axis& vertical) const;

    std::size_t count() const override { return 2; }
    QPointF point(std::size_t i) const override { return i == 0 ? QPointF(x0_, y0_) : QPointF(x1_, y1_); }
    bool dataRange(AxisOrientation, double&, double&) const override { return false; }
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;
    std::optional<QRegion> changedSincePaint(const Axis& horizontal, const Axis& vertical) const override;

private:
    // What a paint draws: the rectangle in pixels, its colour, fill alpha and outline.
    struct Drawn {
        QRectF rect;
        QRgb color = 0;
        int alpha = 0;
        int penWidth = 0;
        bool operator==(const Drawn&) const = default;
    };
    Drawn shown(const Axis& horizontal, const Axis& vertical) const;
    // The pixels a drawing covers.
    static QRegion covered(const Drawn& drawn);

    QRectF pixelRect(const Axis& horizontal, const Axis& vertical) const;

    double x0_ = 0.0;
    double y0_ = 0.0;
    double x1_ = 0.0;
    double y1_ = 0.0;
    int transparency_ = 0;
    int penWidth_ = 1;
    mutable std::optional<Drawn> painted_;
};

}  // namespace vorlix::platform::chart
