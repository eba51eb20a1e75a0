// Painting of line series with per-pixel-column decimation of long lines.
#include "platform/chart/LineSeries.h"

#include <QPainter>

#include <cmath>

#include "platform/chart/MinMaxDecimator.h"

namespace vorlix::platform::chart {

void LineSeries::setData(std::vector<double> x, std::vector<double> y) {
    // Pairs beyond the shorter vector are dropped; for example, 5 x and 3 y values keep 3 pairs.
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    x_ = std::move(x);
    y_ = std::move(y);
}

void LineSeries::setValues(const std::vector<double>& y) {
    // x becomes the indices 0 to n-1, one per y value.
    x_.resize(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) x_[i] = static_cast<double>(i);
    y_ = y;
}

void LineSeries::add(double x, double y) {
    x_.push_back(x);
    y_.push_back(y);
}

void LineSeries::clear() {
    x_.clear();
    y_.clear();
}

void LineSeries::paintPolyline(QPainter& painter, const Axis::Mapping& h, const Axis::Mapping& v, const double* x,
                               const double* y, std::size_t n, double plotWidth, std::vector<QPointF>& pixels,
                               std::vector<QPointF>& reduced) {
    if (n == 0) return;
    // Clearing keeps the buffer's capacity, so repeated paints reuse the same memory.
    pixels.clear();
    pixels.reserve(n);
    // This stays true while pixel x never decreases; per-column decimation is only applied to
    // lines in that order.
    bool ordered = true;
    for (std::size_t i = 0; i < n; ++i) {
        const QPointF p = toPixels(h, v, x != nullptr ? x[i] : static_cast<double>(i), y[i]);
        // A point that maps to NaN is left out, so the line joins its neighbours across it.
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;
        if (!pixels.empty() && p.x() < pixels.back().x()) ordered = false;
        pixels.push_back(p);
    }
    const std::vector<QPointF>* line = &pixels;
    // For a 400-pixel plot, 1000 points are decimated, while 800 points are drawn as they are.
    if (ordered && static_cast<double>(pixels.size()) > 2.0 * plotWidth) {
        reduced.clear();
        MinMaxDecimator::decimateInto(pixels, reduced);
        line = &reduced;
    }
    painter.drawPolyline(line->data(), static_cast<int>(line->size()));
}

void LineSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    if (y_.empty()) return;
    const Axis::Mapping h = horizontal.mapping();
    const Axis::Mapping v = vertical.mapping();
    painter.setPen(QPen(color(), lineWidth_));
    // The axis span is passed as the plot width, and the mutable members serve as scratch buffers.
    paintPolyline(painter, h, v, x_.data(), y_.data(), y_.size(), std::abs(horizontal.spanEnd() - horizontal.spanStart()),
                  pixels_, reduced_);
    // Markers are drawn after the line, so they appear over it.
    if (!pointsVisible_) return;
    painter.setBrush(color());
    // Marker outlines are always 1 pixel wide, whatever the line width.
    painter.setPen(QPen(color(), 1));
    for (std::size_t i = 0; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;
        drawMarker(painter, pointStyle(i), p, pointSize_);
    }
    // The brush is reset so that later shapes drawn with this painter are not filled.
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
