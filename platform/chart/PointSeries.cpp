// Painting of point series grouped by colour.
#include "platform/chart/PointSeries.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vorlix::platform::chart {

namespace {

// Circles are set as pixel patterns: size 1 one pixel, size 2 a 2 x 2 block, size 3 a plus of five
// pixels, larger sizes the pixels within half the size of the centre; a cluster plot sets 10^5 of them.
constexpr int kLargestDot = 16;

std::vector<QPoint> dotOffsets(int size) {
    switch (size) {
    case 2:
        return {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    case 3:
        return {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    default:
        break;
    }
    if (size < 2) return {{0, 0}};
    const int r = size / 2;
    std::vector<QPoint> disc;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            if (4 * (dx * dx + dy * dy) <= size * size) disc.emplace_back(dx, dy);
        }
    }
    return disc;
}

}  // namespace

std::size_t PointSeries::samePrefix(const std::vector<double>& x, const std::vector<double>& y,
                                   std::span<const QRgb> colors) const {
    const std::size_t n = std::min({y_.size(), x.size(), y.size()});
    const QRgb plain = color().rgb();
    std::size_t i = 0;
    while (i < n && x_[i] == x[i] && y_[i] == y[i] && colorOf(i) == (i < colors.size() ? colors[i] : plain)) ++i;
    return i;
}

void PointSeries::setPoints(std::vector<double> x, std::vector<double> y, std::vector<QRgb> colors) {
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    const std::size_t same = samePrefix(x, y, colors);
    unchanged_ = std::min(unchanged_, same);
    markedTo_ = std::min(markedTo_, same);
    x_ = std::move(x);
    y_ = std::move(y);
    colors_ = std::move(colors);
}

void PointSeries::setColors(std::span<const QRgb> colors) { setColorsFrom(0, colors); }

void PointSeries::setColorsFrom(std::size_t first, std::span<const QRgb> colors) {
    const QRgb plain = color().rgb();
    first = std::min(first, y_.size());
    std::size_t i = first;
    while (i < y_.size() && colorOf(i) == (i - first < colors.size() ? colors[i - first] : plain)) ++i;
    unchanged_ = std::min(unchanged_, i);
    colors_.resize(first, plain);
    colors_.insert(colors_.end(), colors.begin(), colors.end());
}

void PointSeries::add(double x, double y) {
    x_.push_back(x);
    y_.push_back(y);
    if (!colors_.empty()) colors_.push_back(color().rgb());
}

void PointSeries::setPoint(std::size_t i, double x, double y) {
    x_.at(i) = x;
    y_.at(i) = y;
    unchanged_ = std::min(unchanged_, i);
    markedTo_ = std::min(markedTo_, i);
}

void PointSeries::clear() {
    x_.clear();
    y_.clear();
    colors_.clear();
    unchanged_ = 0;
    markedTo_ = 0;
}

QRgb PointSeries::colorOf(std::size_t i) const { return i < colors_.size() ? colors_[i] : color().rgb(); }

void PointSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    if (style_ == PointStyle::Circle && size_ <= kLargestDot) {
        paintDots(painter, horizontal, vertical);
        return;
    }
    // Group the points by colour; cluster plots use a handful of colours.
    std::vector<std::pair<QRgb, QPolygonF>> groups;
    const Axis::Mapping h = horizontal.mapping();
    const Axis::Mapping v = vertical.mapping();
    for (std::size_t i = 0; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;
        const QRgb c = colorOf(i);
        auto it = std::find_if(groups.begin(), groups.end(), [c](const auto& g) { return g.first == c; });
        if (it == groups.end()) {
            groups.emplace_back(c, QPolygonF());
            it = groups.end() - 1;
        }
        it->second.append(p);
    }
    for (const auto& [rgb, points] : groups) {
        const QColor c = QColor::fromRgb(rgb);
        painter.setPen(QPen(c, style_ == PointStyle::Circle ? 1 : penWidth_));
        painter.setBrush(style_ == PointStyle::Circle ? QBrush(c) : QBrush());
        for (const QPointF& p : points) drawMarker(painter, style_, p, size_);
    }
    painter.setBrush(Qt::NoBrush);
}

std::optional<QRegion> PointSeries::changedSincePaint(const Axis& horizontal, const Axis& vertical) const {
    const bool kept = style_ == PointStyle::Circle && size_ <= kLargestDot && valid_ && key_ &&
                      key_->horizontal == horizontal.mapping() && key_->vertical == vertical.mapping() &&
                      drawnSize_ == size_ && drawnColor_ == color().rgb() && unchanged_ >= drawn_ && drawn_ <= y_.size();
    if (!kept) return std::nullopt;
    // A square around each new dot; past a few dozen, the rectangle around them all. Many updates may
    // come between two paints (a drain of many epochs), so the squares marked since the paint are kept
    // and each call adds only the points appended since the one before; a point moved after it was
    // marked is marked again where it is now.
    constexpr std::size_t kSeparateDots = 64;
    const int reach = size_ / 2 + 2;
    const Axis::Mapping h = horizontal.mapping();
    const Axis::Mapping v = vertical.mapping();
    if (markedFrom_ != drawn_ || markedReach_ != reach || markedTo_ < drawn_ || !(markedHorizontal_ == h) ||
        !(markedVertical_ == v)) {
        markedFrom_ = drawn_;
        markedTo_ = drawn_;
        markedReach_ = reach;
        markedHorizontal_ = h;
        markedVertical_ = v;
        markedDots_ = QRegion();
        markedAround_ = QRect();
    }
    for (std::size_t i = markedTo_; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (!(p.x() > -2.0 && p.y() > -2.0 && p.x() < 1e6 && p.y() < 1e6)) continue;
        const QRect dot(static_cast<int>(p.x()) - reach, static_cast<int>(p.y()) - reach, 2 * reach + 1, 2 * reach + 1);
        if (i - drawn_ < kSeparateDots) markedDots_ += dot;
        markedAround_ |= dot;
    }
    markedTo_ = y_.size();
    return y_.size() - drawn_ <= kSeparateDots ? markedDots_ : QRegion(markedAround_);
}

void PointSeries::paintDots(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    // Small dots are set straight into a transparent layer over the plot, in point order,
    // and the layer is drawn in one call.
    const QRect area = painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect()
                                             : QRect(QPoint(0, 0), QSize(painter.device()->width(), painter.device()->height()));
    if (area.isEmpty()) return;
    const std::optional<LayerKey> key = LayerKey::Of(painter, horizontal, vertical);
    const bool keep = key && valid_ && key_ == key && area_ == area && drawnSize_ == size_ &&
                      drawnColor_ == color().rgb() && unchanged_ >= drawn_ && drawn_ <= y_.size();
    const std::size_t from = keep ? drawn_ : 0;
    if (!keep) {
        if (layer_.size() != area.size()) layer_ = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        std::memset(layer_.bits(), 0, static_cast<std::size_t>(layer_.sizeInBytes()));
        ++fullRedraws_;
    }
    const std::vector<QPoint> offsets = dotOffsets(size_);
    const int width = layer_.width();
    const int height = layer_.height();
    auto* bits = reinterpret_cast<QRgb*>(layer_.bits());
    const auto stride = static_cast<std::ptrdiff_t>(layer_.bytesPerLine() / 4);
    const Axis::Mapping h = horizontal.mapping();
    const Axis::Mapping v = vertical.mapping();
    // Nearest pixel, halves up; the values here are above -2, so truncation after the shift floors.
    auto nearest = [](double value) { return static_cast<int>(value + 2.5) - 2; };
    for (std::size_t i = from; i < y_.size(); ++i) {
        const QPointF p = toPixels(h, v, x_[i], y_[i]);
        if (!(p.x() > -2.0 && p.y() > -2.0 && p.x() < 1e6 && p.y() < 1e6)) continue;  // NaN fails too
        const QRgb c = colorOf(i) | 0xFF000000u;
        const int px = nearest(p.x()) - area.left();
        const int py = nearest(p.y()) - area.top();
        for (const QPoint& o : offsets) {
            const int x = px + o.x();
            const int y = py + o.y();
            if (x >= 0 && y >= 0 && x < width && y < height) bits[y * stride + x] = c;
        }
    }
    key_ = key;
    valid_ = key.has_value();
    area_ = area;
    drawnSize_ = size_;
    drawnColor_ = color().rgb();
    drawn_ = unchanged_ = y_.size();
    painter.drawImage(area.topLeft(), layer_);
}

}  // namespace vorlix::platform::chart
