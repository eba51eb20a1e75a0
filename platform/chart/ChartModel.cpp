// Layout, ranges, mapping, hit tests and zoom of a chart.
#include "platform/chart/ChartModel.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/chart/HitTest.h"
#include "platform/chart/ShapeSeries.h"

namespace vorlix::platform::chart {

namespace {
// Blank margin in pixels: above the title, below the foot, inset of the legend, and the least side
// margin.
constexpr int kPadding = 6;
// Number of standard axes; custom axes get ids from this value on.
constexpr int kStandardAxes = 4;
constexpr int kSideMarginPercent = 3;
}  // namespace

ChartModel::ChartModel() {
    // The push order fixes the ids (index 0 left, 1 bottom, 2 top, 3 right), which axis(),
    // clearCustomAxes and the layout rely on.
    axes_.push_back(std::make_unique<Axis>(AxisOrientation::Vertical));    // left
    axes_.push_back(std::make_unique<Axis>(AxisOrientation::Horizontal));  // bottom
    axes_.push_back(std::make_unique<Axis>(AxisOrientation::Horizontal));  // top
    axes_.push_back(std::make_unique<Axis>(AxisOrientation::Vertical));    // right
    // The right axis is left non-automatic, so updateRanges never fits it to data.
    for (AxisId id : {LeftAxis, BottomAxis, TopAxis}) axes_[static_cast<std::size_t>(id)]->setAutomatic(true);
    axes_[TopAxis]->setVisible(false);
    axes_[RightAxis]->setVisible(false);
}

ChartModel::~ChartModel() = default;

Axis& ChartModel::axis(AxisId id) {
    if (!hasAxis(id)) throw std::out_of_range("unknown chart axis");
    return *axes_[static_cast<std::size_t>(id)];
}

const Axis& ChartModel::axis(AxisId id) const {
    if (!hasAxis(id)) throw std::out_of_range("unknown chart axis");
    return *axes_[static_cast<std::size_t>(id)];
}

AxisId ChartModel::addCustomAxis(AxisOrientation orientation) {
    axes_.push_back(std::make_unique<Axis>(orientation));
    // Hidden, so axisThickness gives it no room and paintAxis skips it; it still maps pixels
    // across the plot width once laid out.
    if (orientation == AxisOrientation::Horizontal) axes_.back()->setVisible(false);
    // The new id is its index, one past the last existing axis.
    return static_cast<AxisId>(axes_.size() - 1);
}

void ChartModel::clearCustomAxes() {
    // Truncating destroys the custom axes; their ids become unknown, so axis() throws for them.
    axes_.resize(kStandardAxes);
    // Without this, a custom axis added later under a reused id would inherit the old link.
    std::erase_if(links_, [](const Link& l) { return l.follower >= kStandardAxes || l.leader >= kStandardAxes; });
    // The saved ranges are indexed by axis, so after the custom axes go they would no longer
    // match.
    beforeZoom_.reset();
}

void ChartModel::linkAxis(AxisId follower, AxisId leader, std::function<double(double)> map) {
    // A follower has at most one leader: linking it again replaces its earlier link.
    std::erase_if(links_, [follower](const Link& l) { return l.follower == follower; });
    links_.push_back({follower, leader, std::move(map)});
}

void ChartModel::removeSeries(const Series& series) {
    // Matches by address; a series not owned by this chart leaves the list as it is.
    std::erase_if(series_, [&series](const std::unique_ptr<Series>& s) { return s.get() == &series; });
}

void ChartModel::clearSeries() { series_.clear(); }

std::vector<std::pair<const Series*, QString>> ChartModel::legendEntries() const {
    std::vector<std::pair<const Series*, QString>> entries;
    for (const auto& s : series_) {
        if (!s->visible() || !s->showInLegend()) continue;
        QString text = s->title();
        // The callback gets the entry's index among listed series, not among all series; e.g. with
        // the second of three series hidden, the third gets 1.
        if (legendText_) legendText_(entries.size(), text);
        entries.emplace_back(s.get(), text);
    }
    return entries;
}

// Two passes: each automatic axis first takes the joint data range of the visible series on it,
// then every link copies the mapped leader range onto its follower, so a link overrides the data
// range. Links run in the order added, so a follower that leads another is current only if its own
// link came first.
void ChartModel::updateRanges() {
    for (AxisId id = 0; id < axisCount(); ++id) {
        Axis& a = axis(id);
        // Only an axis with both ends fixed is skipped; with one automatic end, applyDataRange
        // still receives the whole data range.
        if (!a.automaticMinimum() && !a.automaticMaximum()) continue;
        bool any = false;
        double lower = 0.0;
        double upper = 0.0;
        for (const auto& s : series_) {
            if (!s->visible()) continue;
            const AxisId sid = a.orientation() == AxisOrientation::Horizontal ? s->horizontalAxis() : s->verticalAxis();
            double lo = 0.0;
            double hi = 0.0;
            // A series counts only when it lies on this axis in this orientation and reports a
            // range; e.g. ranges 0..5 and -2..3 give -2..5.
            if (sid != id || !s->dataRange(a.orientation(), lo, hi)) continue;
            lower = any ? std::min(lower, lo) : lo;
            upper = any ? std::max(upper, hi) : hi;
            any = true;
        }
        // With no data on it, the axis keeps its previous range.
        if (any) a.applyDataRange(lower, upper);
    }
    for (const Link& l : links_) {
        if (!hasAxis(l.follower) || !hasAxis(l.leader)) continue;
        const Axis& leader = axis(l.leader);
        axis(l.follower).setRange(l.map(leader.minimum()), l.map(leader.maximum()));
    }
}

bool ChartModel::axisShown(AxisId id) const { return hasAxis(id) && axis(id).visible(); }

int ChartModel::labelWidth(AxisId id) const {
    int widest = 0;
    // Widths come from the metrics of the current layout, and the texts are the ones after the
    // label callback.
    for (const AxisLabel& label : axisLabels(id)) widest = std::max(widest, metrics_.width(label.text));
    return widest;
}

int ChartModel::axisThickness(AxisId id, AxisOrientation orientation) const {
    if (!axisShown(id)) return 0;
    const Axis& a = axis(id);
    int thickness = kTickLength + kTextGap;
    if (a.labelsVisible()) thickness += orientation == AxisOrientation::Horizontal ? metrics_.height : labelWidth(id) + kTextGap;
    if (!a.title().isEmpty()) thickness += metrics_.height + kTextGap;
    return thickness;
}

double ChartModel::labelSpacing(AxisId id) const {
    const Axis& a = axis(id);
    // Vertical labels are one line high, so two lines of step leave a line of space between them.
    if (a.orientation() == AxisOrientation::Vertical) return 2.0 * metrics_.height;
    // Start from the widths of the end values, then widen once for the labels that step gives.
    const auto& [low, high] = a.endTexts();
    // With the default metrics (7 px per character, 13 high) and end texts "0" and "1000", spacing
    // = 28 + 13 = 41; a 5-character label at that step then gives max(41, 35 + 13) = 48.
    double spacing = std::max(metrics_.width(low), metrics_.width(high)) + metrics_.height;
    int widest = 0;
    for (const AxisLabel& label : a.labels(spacing)) widest = std::max(widest, metrics_.width(label.text));
    return std::max(spacing, static_cast<double>(widest + metrics_.height));
}

// Works inward: ranges are updated first, then title, subtitle, legend and top axis stack down
// from the top while foot and bottom axis stack up from the bottom. E.g. at 400 by 300 with
// default metrics, a one-line title, hidden top axis and a labelled bottom axis: top = 6 + 13 + 2
// + 0 + 6 = 27, bottom = 294 - 19 = 275, side = max(6, 12) = 12.
void ChartModel::layout(const QSize& size, const TextMetrics& metrics) {
    metrics_ = metrics;
    updateRanges();
    const int h = metrics_.height;
    ChartLayout g;
    int top = kPadding;
    if (!title_.isEmpty()) {
        // Each '\n' adds a line, so "a\nb" reserves 2 * h.
        const int lines = static_cast<int>(title_.count(QLatin1Char('\n'))) + 1;
        g.title = QRect(0, top, size.width(), lines * h);
        top += lines * h + kTextGap;
    }
    if (!subtitle_.isEmpty()) {
        g.subtitle = QRect(0, top, size.width(), h);
        top += h + kTextGap;
    }
    if (legendVisible_ && !legendEntries().empty()) {
        g.legend = QRect(kPadding, top, size.width() - 2 * kPadding, h);
        top += h + kTextGap;
    }
    const int topAxis = axisThickness(TopAxis, AxisOrientation::Horizontal);
    // Half a line more, so the topmost vertical label, centred on its tick at the plot's top,
    // stays clear of what lies above.
    top += topAxis + h / 2;
    int bottom = size.height() - kPadding;
    if (!foot_.isEmpty()) {
        g.foot = QRect(0, bottom - h, size.width(), h);
        bottom -= h + kTextGap;
    }
    const int bottomAxis = axisThickness(BottomAxis, AxisOrientation::Horizontal);
    bottom -= bottomAxis;
    // Keeps the plot at least one pixel high when the widget is too small for its texts.
    bottom = std::max(bottom, top + 1);

    // Vertical spans first: their labels decide the side margins.
    for (AxisId id = 0; id < axisCount(); ++id) {
        Axis& a = axis(id);
        if (a.orientation() != AxisOrientation::Vertical) continue;
        const double height = bottom - top;
        a.setPixelSpan(top + height * a.bandEnd() / 100.0, top + height * a.bandStart() / 100.0);
    }
    int leftWidth = axisThickness(LeftAxis, AxisOrientation::Vertical);
    // Custom vertical axes are drawn in the left zone too, so it takes the widest of them and the
    // left axis.
    for (AxisId id = kStandardAxes; id < axisCount(); ++id) {
        if (axis(id).orientation() == AxisOrientation::Vertical) {
            leftWidth = std::max(leftWidth, axisThickness(id, AxisOrientation::Vertical));
        }
    }
    const int rightWidth = axisThickness(RightAxis, AxisOrientation::Vertical);
    // Like the side margins of the original charts: 3 % of the width, so that windows can
    // draw beside the plot (band numbers).
    const int side = std::max(kPadding, size.width() * kSideMarginPercent / 100);
    const int left = side + leftWidth;
    // At least 2 * h stays free on the right so the last bottom label, centred on the plot's right
    // end, has room; right stays at least one pixel past left.
    const int right = std::max(left + 1, size.width() - side - std::max(rightWidth, 2 * h));
    for (AxisId id = 0; id < axisCount(); ++id) {
        if (axis(id).orientation() == AxisOrientation::Horizontal) axis(id).setPixelSpan(left, right);
    }

    // QRect's corner form is inclusive, hence the -1: the plot covers pixels left .. right - 1,
    // while the pixel spans end at right and bottom.
    g.plot = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    g.leftZone = QRect(QPoint(left - leftWidth, top), QPoint(left - 1, bottom - 1));
    g.rightZone = QRect(QPoint(right, top), QPoint(right + rightWidth - 1, bottom - 1));
    g.bottomZone = QRect(QPoint(left, bottom), QPoint(right - 1, bottom + bottomAxis - 1));
    g.topZone = QRect(QPoint(left, top - topAxis), QPoint(right - 1, top - 1));
    layout_ = g;
}

bool ChartModel::insidePlot(const QPointF& pixel) const {
    const QRect& r = layout_.plot;
    // The +1 takes in the pixel lines at right and bottom where the spans end and the bottom and
    // right axis lines are drawn.
    return pixel.x() >= r.left() && pixel.x() <= r.right() + 1 && pixel.y() >= r.top() && pixel.y() <= r.bottom() + 1;
}

bool ChartModel::strictlyInsidePlot(const QPointF& pixel) const {
    const QRect& r = layout_.plot;
    return pixel.x() > r.left() && pixel.x() < r.right() + 1 && pixel.y() > r.top() && pixel.y() < r.bottom() + 1;
}

std::optional<AxisId> ChartModel::axisAt(const QPointF& pixel) const {
    const QPoint p = pixel.toPoint();
    // Zones are tried bottom, top, right, then left; a zone counts only while its axis is shown.
    if (layout_.bottomZone.contains(p) && axisShown(BottomAxis)) return BottomAxis;
    if (layout_.topZone.contains(p) && axisShown(TopAxis)) return TopAxis;
    if (layout_.rightZone.contains(p) && axisShown(RightAxis)) return RightAxis;
    if (!layout_.leftZone.contains(p)) return std::nullopt;
    // A shown left axis takes the whole left zone before any custom axis.
    if (axisShown(LeftAxis)) return LeftAxis;
    for (AxisId id = kStandardAxes; id < axisCount(); ++id) {
        const Axis& a = axis(id);
        // A custom vertical axis claims the pixel only between its span ends; the first such by id
        // wins.
        if (a.visible() && a.orientation() == AxisOrientation::Vertical && pixel.y() <= a.spanStart() && pixel.y() >= a.spanEnd()) return id;
    }
    return std::nullopt;
}

double ChartModel::valueAt(AxisId id, double pixel) const { return axis(id).toValue(pixel); }

double ChartModel::valueInPlot(AxisId id, double pixel) const {
    const Axis& a = axis(id);
    // Taking min and max makes the clamp work whichever of minimum and maximum is larger.
    return std::clamp(a.toValue(pixel), std::min(a.minimum(), a.maximum()), std::max(a.minimum(), a.maximum()));
}

double ChartModel::pixelOf(AxisId id, double value) const { return axis(id).toPixel(value); }

std::vector<AxisLabel> ChartModel::axisLabels(AxisId id) const {
    std::vector<AxisLabel> labels = axis(id).labels(labelSpacing(id));
    if (labelCallback_) {
        // Applied here, so layout widths, painting and the background key all see the same texts.
        for (AxisLabel& label : labels) labelCallback_(id, label.value, label.text);
    }
    return labels;
}

std::optional<std::size_t> ChartModel::nearestPoint(const Series& series, const QPointF& pixel) const {
    // A series whose axis no longer exists, e.g. after clearCustomAxes, has no nearest point.
    if (!hasAxis(series.horizontalAxis()) || !hasAxis(series.verticalAxis())) return std::nullopt;
    return HitTest::nearest(series.pixelPoints(axis(series.horizontalAxis()), axis(series.verticalAxis())), pixel);
}

const ShapeSeries* ChartModel::shapeAt(const QPointF& pixel) const {
    // Walks backwards so the last-added shape, painted over earlier ones, wins.
    for (auto it = series_.rbegin(); it != series_.rend(); ++it) {
        const auto* shape = dynamic_cast<const ShapeSeries*>(it->get());
        if (!shape || !shape->visible() || !hasAxis(shape->horizontalAxis()) || !hasAxis(shape->verticalAxis())) continue;
        if (shape->contains(pixel, axis(shape->horizontalAxis()), axis(shape->verticalAxis()))) return shape;
    }
    return nullptr;
}

void ChartModel::zoomTo(const QRectF& pixels) {
    const QRectF r = pixels.normalized();
    // Only the first zoom saves; later zooms nest, and undoZoom goes back past all of them at
    // once.
    if (!beforeZoom_) {
        std::vector<SavedRange> saved;
        for (const auto& a : axes_) {
            saved.push_back({a->minimum(), a->maximum(), a->automaticMinimum(), a->automaticMaximum()});
        }
        beforeZoom_ = std::move(saved);
    }
    // Every axis, hidden ones and link followers included, is zoomed from the same pixel
    // rectangle.
    for (auto& a : axes_) {
        if (a->orientation() == AxisOrientation::Horizontal) {
            a->setRange(a->toValue(r.left()), a->toValue(r.right()));
        } else {
            // Pixel y grows downward, so the rectangle's bottom gives the lower end of the range.
            a->setRange(a->toValue(r.bottom()), a->toValue(r.top()));
        }
    }
}

bool ChartModel::undoZoom() {
    if (!beforeZoom_) return false;
    const std::vector<SavedRange>& saved = *beforeZoom_;
    // Bounded by both sizes, in case the number of axes changed since the zoom.
    for (std::size_t i = 0; i < saved.size() && i < axes_.size(); ++i) {
        // The range is set before the automatic flags, so the flags end as saved.
        axes_[i]->setRange(saved[i].minimum, saved[i].maximum);
        axes_[i]->setAutomaticMinimum(saved[i].automaticMinimum);
        axes_[i]->setAutomaticMaximum(saved[i].automaticMaximum);
    }
    beforeZoom_.reset();
    return true;
}

}  // namespace vorlix::platform::chart
