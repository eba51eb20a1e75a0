// Painting and hit testing of rectangle shapes.
#include "platform/chart/ShapeSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlix::platform::chart {

void ShapeSeries::setCorners(double x0, double y0, double x1, double y1) {
    setX(x0, x1);
    setY(y0, y1);
}

void ShapeSeries::setX(double x0, double x1) {
    x0_ = x0;
    x1_ = x1;
}

void ShapeSeries::setY(double y0, double y1) {
    y0_ = y0;
    y1_ = y1;
}

// Transparency is clamped to 0..100 before the integer division truncates; for example, 30 gives
// 255 × 70 / 100 = 178, and -5 is treated as 0 and gives 255.
int ShapeSeries::alpha() const { return 255 * (100 - std::clamp(transparency_, 0, 100)) / 100; }

// Normalizing lets the corners come in any order, and also covers a vertical mapping that flips y.
QRectF ShapeSeries::pixelRect(const Axis& horizontal, const Axis& vertical) const {
    return QRectF(toPixels(horizontal, vertical, x0_, y0_), toPixels(horizontal, vertical, x1_, y1_)).normalized();
}

bool ShapeSeries::contains(const QPointF& pixel, const Axis& horizontal, const Axis& vertical) const {
    const QRectF r = pixelRect(horizontal, vertical);
    // All four edges count as inside, so a pixel on the outline hits the shape.
    return pixel.x() >= r.left() && pixel.x() <= r.right() && pixel.y() >= r.top() && pixel.y() <= r.bottom();
}

ShapeSeries::Drawn ShapeSeries::shown(const Axis& horizontal, const Axis& vertical) const {
    // Drawn holds everything a paint depends on, so two equal values draw the same pixels.
    return Drawn{pixelRect(horizontal, vertical), color().rgba(), alpha(), penWidth_};
}

QRegion ShapeSeries::covered(const Drawn& drawn) {
    // Half the pen width covers the outline reaching past the edge, plus two pixels more; for
    // example, pen 3 gives a margin of 3.
    const int margin = drawn.penWidth / 2 + 2;
    return drawn.rect.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

std::optional<QRegion> ShapeSeries::changedSincePaint(const Axis& horizontal, const Axis& vertical) const {
    // Before the first paint there is nothing to compare against.
    if (!painted_) return std::nullopt;
    const Drawn now = shown(horizontal, vertical);
    if (now == *painted_) return QRegion();
    // A rectangle far beyond the device (or not a number) is not worth a region.
    const auto near = [](const QRectF& r) {
        return std::abs(r.left()) < 1e6 && std::abs(r.right()) < 1e6 && std::abs(r.top()) < 1e6 && std::abs(r.bottom()) < 1e6;
    };
    if (!near(now.rect) || !near(painted_->rect)) return std::nullopt;
    // The union covers both erasing the old rectangle and drawing the new one.
    return covered(now) + covered(*painted_);
}

void ShapeSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    // Records what this paint draws so that changedSincePaint can compare against it.
    painted_ = shown(horizontal, vertical);
    QColor fill = color();
    fill.setAlpha(alpha());
    painter.setBrush(fill);
    painter.setPen(penWidth_ > 0 ? QPen(color(), penWidth_) : QPen(Qt::NoPen));
    painter.drawRect(pixelRect(horizontal, vertical));
    // Resets the brush so later drawing with this painter is not filled.
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
