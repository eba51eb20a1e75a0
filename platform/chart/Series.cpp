// Common parts of chart series.
#include "platform/chart/Series.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorlix::platform::chart {

Series::Series() = default;
Series::~Series() = default;

void Series::setAxes(AxisId horizontal, AxisId vertical) {
    horizontal_ = horizontal;
    vertical_ = vertical;
}

// Series that keep no record of their last paint inherit this answer, and then the whole plot may
// differ.
std::optional<QRegion> Series::changedSincePaint(const Axis&, const Axis&) const { return std::nullopt; }

// Values that are NaN or infinite are skipped, and lower and upper are written only once a finite
// value is seen, so on false they keep the caller's values; for example, the values NaN, 3 and -1
// give lower -1 and upper 3.
bool Series::dataRange(AxisOrientation orientation, double& lower, double& upper) const {
    bool any = false;
    for (std::size_t i = 0; i < count(); ++i) {
        const QPointF p = point(i);
        const double v = orientation == AxisOrientation::Horizontal ? p.x() : p.y();
        if (!std::isfinite(v)) continue;
        if (!any) {
            lower = upper = v;
            any = true;
        } else {
            lower = std::min(lower, v);
            upper = std::max(upper, v);
        }
    }
    return any;
}

// Each point goes through toPixels, so mapped values beyond kPixelLimit are clamped to ±1e6.
std::vector<QPointF> Series::pixelPoints(const Axis& horizontal, const Axis& vertical) const {
    std::vector<QPointF> pixels;
    pixels.reserve(count());
    for (std::size_t i = 0; i < count(); ++i) {
        const QPointF p = point(i);
        pixels.push_back(toPixels(horizontal, vertical, p.x(), p.y()));
    }
    return pixels;
}

// Fetches both mappings on every call; loops over many points take them once and call the overload
// that takes the mappings.
QPointF toPixels(const Axis& horizontal, const Axis& vertical, double x, double y) {
    return toPixels(horizontal.mapping(), vertical.mapping(), x, y);
}

// Size is the full width of the marker: for circles h is the radius, and for the crosses each arm
// reaches h to either side, so size 6 draws a cross 6 pixels across.
void drawMarker(QPainter& painter, PointStyle style, const QPointF& centre, double size) {
    const double h = size / 2.0;
    switch (style) {
    case PointStyle::Circle:
        painter.drawEllipse(centre, h, h);
        break;
    case PointStyle::Cross:
        painter.drawLine(QPointF(centre.x() - h, centre.y()), QPointF(centre.x() + h, centre.y()));
        painter.drawLine(QPointF(centre.x(), centre.y() - h), QPointF(centre.x(), centre.y() + h));
        break;
    case PointStyle::DiagonalCross:
        painter.drawLine(QPointF(centre.x() - h, centre.y() - h), QPointF(centre.x() + h, centre.y() + h));
        painter.drawLine(QPointF(centre.x() - h, centre.y() + h), QPointF(centre.x() + h, centre.y() - h));
        break;
    }
}

}  // namespace vorlix::platform::chart
