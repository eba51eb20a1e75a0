// Painting of line series with per-pixel-column decimation of long lines.
#include "platform/chart/LineSeries.h"

#include <QPainter>

#include <cmath>

#include "platform/chart/MinMaxDecimator.h"

namespace vorlix::platform::chart {

void LineSeries::setData(std::vector<double> x, std::vector<double> y) {
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    x_ = std::move(x);
    y_ = std::move(y);
}

void LineSeries::setValues(const std::vector<double>& y) {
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

void LineSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    if (y_.empty()) return;
    pixels_.clear();
    pixels_.reserve(y_.size());
    bool ordered = true;
    const Axis::Mapping h = horizontal.mapping();
    const Axis::Mapping v = vertical.mapping();
    for (std::size_t i = 0; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;
        if (!pixels_.empty() && p.x() < pixels_.back().x()) ordered = false;
        pixels_.push_back(p);
    }
    const double width = std::abs(horizontal.spanEnd() - horizontal.spanStart());
    const std::vector<QPointF>* line = &pixels_;
    if (ordered && static_cast<double>(pixels_.size()) > 2.0 * width) {
        reduced_.clear();
        MinMaxDecimator::decimateInto(pixels_, reduced_);
        line = &reduced_;
    }
    painter.setPen(QPen(color(), lineWidth_));
    painter.drawPolyline(line->data(), static_cast<int>(line->size()));
    if (!pointsVisible_) return;
    painter.setBrush(color());
    painter.setPen(QPen(color(), 1));
    for (std::size_t i = 0; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;
        drawMarker(painter, pointStyle(i), p, pointSize_);
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
