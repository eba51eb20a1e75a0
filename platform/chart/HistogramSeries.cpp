// Histogram bars and their counting.
#include "platform/chart/HistogramSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vorlix::platform::chart {

void HistogramSeries::setBinCount(int count) {
    function_.setBinCount(count);
    heights_ = function_.compute(values_);
}

void HistogramSeries::setBinRange(double lower, double upper) {
    function_.setRange(lower, upper);
    heights_ = function_.compute(values_);
}

void HistogramSeries::setSourceValues(std::vector<double> values) {
    values_ = std::move(values);
    heights_ = function_.compute(values_);
}

void HistogramSeries::setHeights(std::vector<double> heights) {
    values_.clear();
    if (!heights.empty()) function_.setBinCount(static_cast<int>(heights.size()));
    heights_ = std::move(heights);
}

void HistogramSeries::clear() {
    values_.clear();
    heights_.clear();
}

double HistogramSeries::largest() const {
    return heights_.empty() ? 0.0 : *std::max_element(heights_.begin(), heights_.end());
}

double HistogramSeries::total() const { return std::accumulate(heights_.begin(), heights_.end(), 0.0); }

QPointF HistogramSeries::point(std::size_t i) const {
    return {function_.lower() + (static_cast<double>(i) + 0.5) * function_.binWidth(), heights_[i]};
}

bool HistogramSeries::dataRange(AxisOrientation orientation, double& lower, double& upper) const {
    if (heights_.empty()) return false;
    if (orientation == AxisOrientation::Horizontal) {
        lower = function_.lower();
        upper = function_.upper();
    } else {
        lower = std::min(0.0, *std::min_element(heights_.begin(), heights_.end()));
        upper = largest();
    }
    return true;
}

void HistogramSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    const bool outlined = static_cast<int>(heights_.size()) <= outlineMaxBins_;
    painter.setPen(outlined ? QPen(outline_, 1) : QPen(Qt::NoPen));
    painter.setBrush(color());
    const double width = function_.binWidth();
    const double base = vertical.toPixel(0.0);
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        if (heights_[i] == 0.0 || !std::isfinite(heights_[i])) continue;
        const double left = function_.lower() + static_cast<double>(i) * width;
        const QPointF a = toPixels(horizontal, vertical, left, heights_[i]);
        const QPointF b = toPixels(horizontal, vertical, left + width, 0.0);
        QRectF bar(QPointF(a.x(), a.y()), QPointF(b.x(), base));
        painter.drawRect(bar.normalized());
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
