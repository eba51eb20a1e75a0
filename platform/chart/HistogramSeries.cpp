// Histogram bars and their counting.
#include "platform/chart/HistogramSeries.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numeric>

#include "platform/chart/DevicePixels.h"

namespace vorlix::platform::chart {

namespace {

// An edge at least this far from half a pixel falls between the same pixels however the device rounds.
constexpr double kClearOfHalf = 1.0 / 1024.0;

bool ClearOfHalf(double v) { return std::abs(v - std::floor(v) - 0.5) >= kClearOfHalf; }

// The pixels the device fills for this bar without antialiasing or outline: those whose centres it covers.
// Empty when the device's own rounding decides (an edge or a side near half a pixel, a side under a pixel,
// or far off the device).
std::optional<QRect> FilledPixels(const QRectF& bar) {
    const double sides[] = {bar.left(), bar.right(), bar.top(), bar.bottom(), bar.width(), bar.height()};
    for (double v : sides) {
        if (!(std::abs(v) < 1e6) || !ClearOfHalf(v)) return std::nullopt;
    }
    if (bar.width() < 1.0 || bar.height() < 1.0) return std::nullopt;
    const auto edge = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    return QRect(QPoint(edge(bar.left()), edge(bar.top())), QPoint(edge(bar.right()) - 1, edge(bar.bottom()) - 1));
}

// Whether the painter fills a bar without outline on the pixels FilledPixels names.
bool FillsWholePixels(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device != nullptr && device->devicePixelRatio() == 1.0 && painter.transform().isIdentity() &&
           !painter.testRenderHint(QPainter::Antialiasing);
}

// The pixels an outlined bar covers when the device draws it with a 1-pixel pen: the outline runs on the
// pixels of its edges' whole parts, and the fill shows only inside the outline. Empty where the device's
// own rounding decides: a side that spans no pixel edge or no pixel centre, or a bar that reaches past the
// device (the device cuts its outline there).
std::optional<QRect> OutlinedPixels(const QRectF& bar, const QRect& device) {
    const double edges[] = {bar.left(), bar.right(), bar.top(), bar.bottom()};
    for (double v : edges) {
        if (!(std::abs(v) < 1e6)) return std::nullopt;
    }
    const auto whole = [](double v) { return static_cast<int>(std::floor(v)); };
    const auto nearest = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
    if (whole(bar.right()) <= whole(bar.left()) || whole(bar.bottom()) <= whole(bar.top()) ||
        nearest(bar.right()) <= nearest(bar.left()) || nearest(bar.bottom()) <= nearest(bar.top())) {
        return std::nullopt;
    }
    const QRect box(QPoint(whole(bar.left()), whole(bar.top())), QPoint(whole(bar.right()), whole(bar.bottom())));
    if (!device.contains(box)) return std::nullopt;
    return box;
}

// The pixels of bars standing side by side on one bottom row, as few rectangles as their outline allows: each
// step up starts a rectangle as wide as the bars reach at that height. The same pixels, each in one rectangle,
// with far fewer rows to fill than the bars one by one.
void AddSlabs(std::vector<QRect>::const_iterator first, std::vector<QRect>::const_iterator last,
              std::vector<QRect>& slabs) {
    // The steps not yet closed, lowest first (the highest top row first), each from its left column.
    struct Step {
        int top;
        int left;
    };
    std::vector<Step> open;
    const int bottom = first->bottom();
    // Closes the steps higher than `top` at the column before `column`; the left column of the last one closed.
    const auto close = [&](int top, int column) {
        int left = column;
        while (!open.empty() && open.back().top < top) {
            const Step step = open.back();
            open.pop_back();
            const int floor = std::min(top, open.empty() ? bottom + 1 : open.back().top);
            slabs.push_back(QRect(QPoint(step.left, step.top), QPoint(column - 1, floor - 1)));
            left = step.left;
        }
        return left;
    };
    for (auto bar = first; bar != last; ++bar) {
        const int left = close(bar->top(), bar->left());
        if (open.empty() || open.back().top > bar->top()) open.push_back({bar->top(), left});
    }
    close(bottom + 1, std::prev(last)->right() + 1);
}

// The pixels of the bars, each in one rectangle: bars that stand side by side on one bottom row become slabs.
std::vector<QRect> Slabs(const std::vector<QRect>& bars) {
    std::vector<QRect> slabs;
    slabs.reserve(bars.size());
    auto first = bars.begin();
    while (first != bars.end()) {
        auto last = std::next(first);
        while (last != bars.end() && last->bottom() == first->bottom() && last->left() == std::prev(last)->right() + 1) {
            ++last;
        }
        AddSlabs(first, last, slabs);
        first = last;
    }
    return slabs;
}

}  // namespace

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

HistogramSeries::Drawn HistogramSeries::shown() const {
    return Drawn{heights_, function_.lower(), function_.binWidth(), color().rgba(), outline_.rgba(),
                 static_cast<int>(heights_.size()) <= outlineMaxBins_};
}

QRect HistogramSeries::barPixels(const Axis& horizontal, const Axis& vertical, std::size_t i, double height) const {
    if (height == 0.0 || !std::isfinite(height)) return {};
    const double left = function_.lower() + static_cast<double>(i) * function_.binWidth();
    const QRectF bar = QRectF(toPixels(horizontal, vertical, left, height), toPixels(horizontal, vertical, left + function_.binWidth(), 0.0))
                           .normalized();
    if (!(std::abs(bar.left()) < 1e6 && std::abs(bar.right()) < 1e6 && std::abs(bar.top()) < 1e6 && std::abs(bar.bottom()) < 1e6)) {
        return QRect(-1000000, -1000000, 2000000, 2000000);
    }
    return bar.toAlignedRect().adjusted(-2, -2, 2, 2);
}

std::optional<QRegion> HistogramSeries::changedSincePaint(const Axis& horizontal, const Axis& vertical) const {
    if (!painted_ || painted_->horizontal != horizontal.mapping() || painted_->vertical != vertical.mapping()) return std::nullopt;
    const Drawn now = shown();
    const Drawn& then = painted_->drawn;
    if (now.heights.size() != then.heights.size() || now.lower != then.lower || now.width != then.width ||
        now.color != then.color || now.outline != then.outline || now.outlined != then.outlined) {
        return std::nullopt;
    }
    QRegion region;
    for (std::size_t i = 0; i < now.heights.size(); ++i) {
        // Bit for bit: the same bits draw the same pixels.
        if (std::memcmp(&now.heights[i], &then.heights[i], sizeof(double)) == 0) continue;
        region += barPixels(horizontal, vertical, i, now.heights[i]) | barPixels(horizontal, vertical, i, then.heights[i]);
    }
    return region;
}

void HistogramSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    painted_ = Painted{shown(), horizontal.mapping(), vertical.mapping()};
    paintBars(painter, horizontal, vertical);
}

std::vector<QRectF> HistogramSeries::barRects(const Axis& horizontal, const Axis& vertical) const {
    std::vector<QRectF> bars;
    bars.reserve(heights_.size());
    const double width = function_.binWidth();
    const double base = vertical.toPixel(0.0);
    const Axis::Mapping across = horizontal.mapping();
    const Axis::Mapping up = vertical.mapping();
    for (std::size_t i = 0; i < heights_.size(); ++i) {
        if (heights_[i] == 0.0 || !std::isfinite(heights_[i])) continue;
        const double left = function_.lower() + static_cast<double>(i) * width;
        const QPointF a = toPixels(across, up, left, heights_[i]);
        const QPointF b = toPixels(across, up, left + width, 0.0);
        bars.push_back(QRectF(QPointF(a.x(), a.y()), QPointF(b.x(), base)).normalized());
    }
    return bars;
}

void HistogramSeries::paintBars(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    const bool outlined = static_cast<int>(heights_.size()) <= outlineMaxBins_;
    const QPen pen = outlined ? QPen(outline_, 1) : QPen(Qt::NoPen);
    painter.setPen(pen);
    painter.setBrush(color());
    // Bars are filled as whole pixels where that is what the device draws: a fill of whole pixels costs less
    // than the device's filling and outlining of a shape. Opaque outlined bars show their outline over the
    // fill, whatever lay below.
    const bool wholePixels = FillsWholePixels(painter);
    const bool wholeOutlined = outlined && wholePixels && color().alpha() == 255 && outline_.alpha() == 255 &&
                               painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    // Whole-pixel bars in opaque colours are set straight into the device's pixels where it lets them: that
    // costs less still than the device's fills of the same pixels.
    const std::optional<DevicePixels> pixels =
        !wholePixels ? std::nullopt
        : outlined   ? DevicePixels::Of(painter, {color(), outline_})
                     : DevicePixels::Of(painter, {color()});
    const QRgb fill = color().rgba();
    const QRgb outline = outline_.rgba();
    const QPaintDevice* device = painter.device();
    const QRect deviceRect = device != nullptr ? QRect(0, 0, device->width(), device->height()) : QRect();
    std::vector<QRect> filled;
    std::vector<QRect> boxes;
    // Outlined bars gathered since the last bar the device drew: their boxes meet at most on a shared outline
    // column, so the outlines first and the insides then show what drawing them one by one shows.
    int rightmost = std::numeric_limits<int>::min();
    const auto drawGathered = [&] {
        if (boxes.empty()) return;
        painter.setPen(Qt::NoPen);
        painter.setBrush(outline_);
        painter.drawRects(boxes.data(), static_cast<int>(boxes.size()));
        painter.setBrush(color());
        if (!filled.empty()) painter.drawRects(filled.data(), static_cast<int>(filled.size()));
        painter.setPen(pen);
        boxes.clear();
        filled.clear();
    };
    for (const QRectF& bar : barRects(horizontal, vertical)) {
        if (wholeOutlined) {
            if (const std::optional<QRect> box = OutlinedPixels(bar, deviceRect)) {
                const QRect inside = box->adjusted(1, 1, -1, -1);
                if (pixels) {
                    pixels->fill(*box, outline);
                    if (!inside.isEmpty()) pixels->fill(inside, fill);
                    continue;
                }
                if (box->left() < rightmost) drawGathered();
                rightmost = box->right();
                boxes.push_back(*box);
                if (!inside.isEmpty()) filled.push_back(inside);
                continue;
            }
            drawGathered();
            rightmost = std::numeric_limits<int>::min();
        } else if (!outlined && wholePixels) {
            if (const std::optional<QRect> whole = FilledPixels(bar)) {
                filled.push_back(*whole);
                continue;
            }
        }
        painter.drawRect(bar);
    }
    drawGathered();
    // Together, as slabs of far fewer rows than the bars; bars of one colour look the same whichever is
    // filled first.
    if (!filled.empty()) {
        const std::vector<QRect> slabs = Slabs(filled);
        if (pixels) {
            for (const QRect& slab : slabs) pixels->fill(slab, fill);
        } else {
            painter.drawRects(slabs.data(), static_cast<int>(slabs.size()));
        }
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
