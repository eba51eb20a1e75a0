// Chart widget: painting, lamp placement, mouse forwarding and rubber-band zoom.
#include "platform/chart/ChartWidget.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include "platform/chart/LampWidget.h"

namespace vorlix::platform::chart {

namespace {

// A rubber band smaller than this in either direction is a click, not a zoom.
constexpr int kMinimumDrag = 4;

// A paint through more rectangles than this paints the rectangle around them.
constexpr int kMaxPaintRects = 8;

ChartMouseEvent toChartEvent(const QMouseEvent& e) {
    ChartMouseEvent c;
    c.pos = e.position().toPoint();
    c.button = e.button();
    c.buttons = e.buttons();
    c.shift = e.modifiers().testFlag(Qt::ShiftModifier);
    c.ctrl = e.modifiers().testFlag(Qt::ControlModifier);
    return c;
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent), lamp_(new LampWidget(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    lamp_->hide();
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::relayout() {
    model_.layout(size(), ChartPainter::metricsFor(font()));
    placeLamp();
}

void ChartWidget::placeLamp() {
    const QRect area = model_.geometry().subtitle;
    if (area.isEmpty()) return;
    const int textWidth = QFontMetrics(font()).horizontalAdvance(model_.subtitle());
    lamp_->move(area.center().x() + textWidth / 2 + 6, area.center().y() - lamp_->height() / 2);
}

void ChartWidget::undoZoom() {
    if (model_.undoZoom()) update();
}

void ChartWidget::redrawAll() {
    for (std::size_t i = 0; i < model_.seriesCount(); ++i) model_.series(i).invalidateCache();
    background_.clear();
    shown_.reset();
    update();
}

std::vector<ChartWidget::SeriesShown> ChartWidget::seriesShown() const {
    std::vector<SeriesShown> shown;
    for (std::size_t i = 0; i < model_.seriesCount(); ++i) {
        const Series& s = model_.series(i);
        shown.push_back(SeriesShown{&s, s.visible(), s.color().rgba(), s.horizontalAxis(), s.verticalAxis()});
    }
    return shown;
}

std::optional<QRegion> ChartWidget::changedRegion() {
    if (!shown_ || shown_->size != size() || rubberStart_) return std::nullopt;
    model_.layout(size(), ChartPainter::metricsFor(font()));
    if (model_.plotRect() != shown_->plot || seriesShown() != shown_->series) return std::nullopt;
    QRegion region;
    for (std::size_t i = 0; i < model_.seriesCount(); ++i) {
        const Series& s = model_.series(i);
        if (!s.visible() || !model_.hasAxis(s.horizontalAxis()) || !model_.hasAxis(s.verticalAxis())) continue;
        const std::optional<QRegion> changed = s.changedSincePaint(model_.axis(s.horizontalAxis()), model_.axis(s.verticalAxis()));
        if (!changed) return std::nullopt;
        region += *changed;
    }
    // Last, as it costs the most: the axes' labels, texts and layout.
    const std::optional<std::string> key = ChartPainter::backgroundKey(model_, hooks_, font());
    if (!key || *key != shown_->key) return std::nullopt;
    // The series are drawn clipped to the plot.
    return region & model_.plotRect().adjusted(0, 0, 1, 1);
}

void ChartWidget::updateChanged() {
    if (wholeAsked_) return;
    const std::optional<QRegion> region = changedRegion();
    if (!region) {
        wholeAsked_ = true;
        update();
    } else if (!region->isEmpty()) {
        // Qt paints the union of everything asked for before the paint.
        asked_ = PaintArea(asked_ + *region);
        update(asked_);
    }
}

QRegion ChartWidget::PaintArea(const QRegion& changed) {
    return changed.rectCount() > kMaxPaintRects ? QRegion(changed.boundingRect()) : changed;
}

QImage ChartWidget::render(const QSize& size) {
    // The series' kept drawings follow this paint now, not what the widget shows.
    shown_.reset();
    const QSize target = size.isValid() ? size : this->size();
    QImage image(target, QImage::Format_RGB32);
    QPainter painter(&image);
    ChartPainter::paint(painter, model_, target, hooks_, font(), &background_, true);
    painter.end();
    if (target != this->size()) relayout();
    return image;
}

void ChartWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const bool paintsAll = QRegion(rect()).subtracted(event->region()).isEmpty();
    const std::optional<std::string> key =
        ChartPainter::paint(painter, model_, size(), hooks_, font(), &background_, paintsAll);
    placeLamp();
    if (rubberStart_) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(*rubberStart_, rubberEnd_).normalized());
    }
    // A paint into another device (a grab) leaves the screen as it was, though the series' kept drawings
    // follow it.
    const QPaintEngine* engine = painter.paintEngine();
    const bool onScreen = backingStore() != nullptr && engine != nullptr && engine->paintDevice() == backingStore()->paintDevice();
    // The paint that a whole update asked for is this one: Qt paints everything asked for at once.
    if (onScreen) {
        wholeAsked_ = false;
        asked_ = QRegion();
    }
    // Parts covered by other windows are not painted, and are painted once they show.
    const bool whole = visibleRegion().subtracted(event->region()).isEmpty();
    if (!onScreen) {
        shown_.reset();
    } else if (key && whole) {
        shown_ = Shown{*key, size(), model_.plotRect(), seriesShown()};
    } else if (!key || !shown_ || *key != shown_->key || shown_->size != size()) {
        // Outside this paint the chart may show an older background: the next update paints all of it.
        shown_.reset();
    }
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    const ChartMouseEvent e = toChartEvent(*event);
    pressed_ = true;
    if (zoomEnabled_ && e.button == Qt::LeftButton && model_.insidePlot(e.pos)) {
        rubberStart_ = e.pos;
        rubberEnd_ = e.pos;
    }
    if (mouse_.down) mouse_.down(e);
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    const ChartMouseEvent e = toChartEvent(*event);
    if (rubberStart_) {
        rubberEnd_ = e.pos;
        update();
    }
    if (mouse_.move) mouse_.move(e);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    const ChartMouseEvent e = toChartEvent(*event);
    if (rubberStart_ && e.button == Qt::LeftButton) {
        const QPoint start = *rubberStart_;
        rubberStart_.reset();
        const QPoint delta = e.pos - start;
        if (delta.x() >= kMinimumDrag && delta.y() >= kMinimumDrag) {
            model_.zoomTo(QRectF(start, e.pos));
        } else if (delta.x() <= -kMinimumDrag || delta.y() <= -kMinimumDrag) {
            model_.undoZoom();
        }
        update();
    }
    if (mouse_.up) mouse_.up(e);
    if (!pressed_) return;
    pressed_ = false;
    if (rect().contains(e.pos)) {
        if (const auto axis = model_.axisAt(e.pos); axis && mouse_.axisClick) mouse_.axisClick(*axis, e);
        if (mouse_.click) mouse_.click(e);
    }
}

void ChartWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (mouse_.leave) mouse_.leave();
}

}  // namespace vorlix::platform::chart
