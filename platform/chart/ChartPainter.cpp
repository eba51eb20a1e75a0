// Painting of titles, legend, axes with labels and grid, series and hooks.
#include "platform/chart/ChartPainter.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <string>
#include <vector>

#include "platform/chart/ChartModel.h"
#include "platform/chart/DevicePixels.h"
#include "platform/chart/TextWidths.h"

namespace vorlix::platform::chart {

namespace {

// Length in pixels of the coloured line before each legend text.
constexpr int kSwatchWidth = 16;

// The painter's font's metrics, and the widths it measured before on a device of this resolution.
struct PainterText {
    // Without a device the width cache is chosen with resolution 0, the same one metricsFor uses.
    explicit PainterText(const QPainter& painter)
        : metrics(painter.font()),
          widths(TextWidths::Of(painter.font(), painter.device() != nullptr ? painter.device()->logicalDpiY() : 0)) {}
    int width(const QString& text) { return widths.width(metrics, text); }
    QFontMetrics metrics;
    TextWidths& widths;
};

// Draws one dotted line across the plot at each label's value, so the grid follows the labels
// after the label callback.
void paintGrid(QPainter& painter, const ChartModel& model, AxisId id, const std::vector<AxisLabel>& labels) {
    const Axis& a = model.axis(id);
    if (!a.visible() || !a.gridVisible()) return;
    const QRect plot = model.plotRect();
    painter.setPen(QPen(a.gridColor(), 1, Qt::DotLine));
    // The dots are set straight into the device's pixels where it lets them: the painter sets them one by one.
    const std::optional<DevicePixels> pixels = DevicePixels::Of(painter, {a.gridColor()});
    for (const AxisLabel& label : labels) {
        // Rounded to a whole pixel so each dotted line lies on one pixel row or column; keyOf
        // records the same rounded position.
        const double p = std::round(a.toPixel(label.value));
        if (a.orientation() == AxisOrientation::Horizontal) {
            DevicePixels::DrawLine(painter, pixels, QPointF(p, plot.top()), QPointF(p, plot.bottom()));
        } else if (p >= std::min(a.spanEnd(), a.spanStart()) && p <= std::max(a.spanEnd(), a.spanStart())) {
            DevicePixels::DrawLine(painter, pixels, QPointF(plot.left(), p), QPointF(plot.right(), p));
        }
    }
}

// Draws the axis line on its plot edge, a tick per label, the texts beyond the ticks and the title
// beyond them; the offsets repeat the sums in ChartModel::axisThickness so the text fits the zone
// the layout reserved.
void paintAxis(QPainter& painter, const ChartModel& model, AxisId id, const std::vector<AxisLabel>& labels) {
    const Axis& a = model.axis(id);
    if (!a.visible()) return;
    const QRect plot = model.plotRect();
    PainterText widths(painter);
    const int h = widths.metrics.height();
    painter.setPen(QPen(Qt::black, 1));
    const std::optional<DevicePixels> pixels = DevicePixels::Of(painter, {Qt::black});
    const bool horizontal = a.orientation() == AxisOrientation::Horizontal;
    const bool atTop = id == TopAxis;
    const bool atRight = id == RightAxis;
    const double lo = std::min(a.spanStart(), a.spanEnd());
    const double hi = std::max(a.spanStart(), a.spanEnd());
    // The bottom and right axes sit one past the plot rectangle, where the layout's spans end; the
    // top and left axes sit on its first row or column.
    const int edge = horizontal ? (atTop ? plot.top() : plot.bottom() + 1) : (atRight ? plot.right() + 1 : plot.left());
    if (a.lineVisible()) {
        if (horizontal) {
            DevicePixels::DrawLine(painter, pixels, QPointF(lo, edge), QPointF(hi, edge));
        } else {
            DevicePixels::DrawLine(painter, pixels, QPointF(edge, lo), QPointF(edge, hi));
        }
    }
    int widest = 0;
    // A label that would overlap the last one drawn keeps its tick but not its text (labels set by the
    // window may lie closer than their width, e.g. 6000, 7000, 8000 on a logarithmic axis).
    QRectF last;
    const auto overlaps = [&last](const QRectF& text) {
        // The text grows by half the gap on each side, so neighbouring texts need at least
        // kTextGap pixels between them.
        return !last.isNull() && text.adjusted(-kTextGap / 2.0, -kTextGap / 2.0, kTextGap / 2.0, kTextGap / 2.0).intersects(last);
    };
    for (const AxisLabel& label : labels) {
        const double p = std::round(a.toPixel(label.value));
        // Half a pixel of slack keeps labels at a span end that rounding moved just outside.
        if (p < lo - 0.5 || p > hi + 0.5) continue;
        if (horizontal) {
            // Ticks and texts point away from the plot: up for the top axis, down for the others.
            const int dir = atTop ? -1 : 1;
            DevicePixels::DrawLine(painter, pixels, QPointF(p, edge), QPointF(p, edge + dir * kTickLength));
            if (!a.labelsVisible() || label.text.isEmpty()) continue;
            const int w = widths.width(label.text);
            const int y = atTop ? edge - kTickLength - kTextGap - h : edge + kTickLength + kTextGap;
            const QRectF text(p - w / 2.0, y, w, h);
            // A skipped text leaves last unchanged, so the next text is tested against the same
            // neighbour.
            if (overlaps(text)) continue;
            painter.drawText(text, Qt::AlignCenter, label.text);
            last = text;
        } else {
            const int dir = atRight ? 1 : -1;
            DevicePixels::DrawLine(painter, pixels, QPointF(edge, p), QPointF(edge + dir * kTickLength, p));
            if (!a.labelsVisible() || label.text.isEmpty()) continue;
            const int w = widths.width(label.text);
            // Counted before the overlap test, so a skipped text's width still moves the title
            // outward.
            widest = std::max(widest, w);
            const double x = atRight ? edge + kTickLength + kTextGap : edge - kTickLength - kTextGap - w;
            const QRectF text(x, p - h / 2.0, w, h);
            if (overlaps(text)) continue;
            painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, label.text);
            last = text;
        }
    }
    if (a.title().isEmpty()) return;
    if (horizontal) {
        const int labelRow = a.labelsVisible() ? h : 0;
        // Same stack as the layout: tick, gap, label row, gap, then the title line.
        const int y = atTop ? edge - kTickLength - kTextGap - labelRow - kTextGap - h : edge + kTickLength + kTextGap + labelRow + kTextGap;
        painter.drawText(QRectF(lo, y, hi - lo, h), Qt::AlignCenter, a.title());
        return;
    }
    const int labelColumn = a.labelsVisible() ? widest + kTextGap : 0;
    const double centre = (lo + hi) / 2.0;
    painter.save();
    // After rotate(-90) local y points right on screen, after rotate(90) it points left; so the
    // rect at y 0 .. h on the left and -h .. 0 on the right both take the h pixels right of the
    // translated point, centred on the span.
    if (atRight) {
        painter.translate(edge + kTickLength + kTextGap + labelColumn + kTextGap, centre);
        painter.rotate(90);
    } else {
        painter.translate(edge - kTickLength - kTextGap - labelColumn - kTextGap - h, centre);
        painter.rotate(-90);
    }
    const int w = widths.width(a.title());
    // Two pixels of margin are added on each side of the measured width.
    painter.drawText(QRectF(-w / 2.0 - 2, atRight ? -h : 0, w + 4, h), Qt::AlignCenter, a.title());
    painter.restore();
}

void paintLegend(QPainter& painter, const ChartModel& model) {
    const QRect area = model.geometry().legend;
    if (area.isEmpty()) return;
    PainterText widths(painter);
    const auto entries = model.legendEntries();
    int total = 0;
    // Same step per entry as the loop below (swatch, 4 px, text, 12 px); the sum centres the row,
    // and a row wider than the area starts at its left edge.
    for (const auto& entry : entries) total += kSwatchWidth + 4 + widths.width(entry.second) + 12;
    int x = area.left() + std::max(0, (area.width() - total) / 2);
    for (const auto& [series, text] : entries) {
        const int y = area.center().y();
        painter.setPen(QPen(series->color(), 2));
        painter.drawLine(x, y, x + kSwatchWidth, y);
        x += kSwatchWidth + 4;
        painter.setPen(Qt::black);
        const int w = widths.width(text);
        painter.drawText(QRect(x, area.top(), w, area.height()), Qt::AlignVCenter, text);
        x += w + 12;
    }
}

template <class T>
void append(std::string& key, const T& value) {
    // Appends the value's bytes as they lie in memory, so two keys are equal exactly when the
    // appended values are bytewise equal.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void append(std::string& key, const QString& text) {
    // The length goes first so adjacent texts cannot run together: "ab" then "c" differs from "a"
    // then "bc".
    append(key, text.size());
    key.append(reinterpret_cast<const char*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

void append(std::string& key, const QRect& rect) {
    for (const int v : {rect.left(), rect.top(), rect.width(), rect.height()}) append(key, v);
}

// Everything the background is drawn from: the layout, the texts, the legend and every axis with its labels
// where they land. The hooks that draw into it may draw only from these.
std::string keyOf(const ChartModel& model, const std::vector<std::vector<AxisLabel>>& labels) {
    std::string key;
    const ChartLayout& g = model.geometry();
    for (const QRect& r : {g.plot, g.title, g.subtitle, g.legend, g.foot, g.leftZone, g.bottomZone, g.topZone,
                           g.rightZone}) {
        append(key, r);
    }
    append(key, model.title());
    append(key, model.subtitle());
    append(key, model.foot());
    for (const auto& [series, text] : model.legendEntries()) {
        // Colour and text are what paintLegend draws from each entry.
        append(key, series->color().rgba());
        append(key, text);
    }
    // The count goes first so a change in the number of axes alters the key before any axis data.
    append(key, model.axisCount());
    for (AxisId id = 0; id < model.axisCount(); ++id) {
        const Axis& a = model.axis(id);
        const bool flags[] = {a.visible(), a.gridVisible(), a.lineVisible(), a.labelsVisible(),
                              a.orientation() == AxisOrientation::Horizontal};
        // Appended as the bytes of five bools.
        append(key, flags);
        append(key, a.gridColor().rgba());
        append(key, a.title());
        // Where values 0 and 1 land stands for the value-to-pixel mapping, so a range change moves
        // the key even where label pixels and texts stay alike.
        for (const double v : {a.spanStart(), a.spanEnd(), a.toPixel(0.0), a.toPixel(1.0)}) append(key, v);
        append(key, labels[static_cast<std::size_t>(id)].size());
        for (const AxisLabel& label : labels[static_cast<std::size_t>(id)]) {
            // Recorded at the same rounded pixel that paintGrid and paintAxis use.
            append(key, std::round(a.toPixel(label.value)));
            append(key, label.text);
        }
    }
    return key;
}

// Every axis' labels, by axis.
std::vector<std::vector<AxisLabel>> Labels(const ChartModel& model) {
    std::vector<std::vector<AxisLabel>> labels;
    // The index in the result is the axis id, as keyOf and paint expect.
    for (AxisId id = 0; id < model.axisCount(); ++id) labels.push_back(model.axisLabels(id));
    return labels;
}

// Whether the hooks that draw into the background draw from the model's axes and layout only.
bool Keepable(const ChartHooks& hooks) { return (!hooks.fillPlot && !hooks.beforeSeries) || hooks.backgroundFollowsModel; }

// The key of a laid-out model's background with the font (from the model's key), where the hooks draw from
// the model only.
std::optional<std::string> NamedBackground(std::string modelKey, const ChartHooks& hooks, const QFont& font) {
    // afterDraw paints over the whole chart after the series, so with it no key is given.
    if (hooks.afterDraw || !Keepable(hooks)) return std::nullopt;
    // The font goes into the key because it changes how the texts are drawn.
    append(modelKey, font.key());
    return modelKey;
}

}  // namespace

TextMetrics ChartPainter::metricsFor(const QFont& font) {
    const QFontMetrics fm(font);
    // Resolution 0 picks the cache for measuring without a device; the lambda holds a reference to
    // what Of returned.
    TextWidths& widths = TextWidths::Of(font, 0);
    TextMetrics m;
    m.width = [fm, &widths](const QString& s) { return widths.width(fm, s); };
    m.height = fm.height();
    return m;
}

// The model must already be laid out, since keyOf reads geometry() and the axes' spans; for the
// same laid-out model and font it gives what paint returns.
std::optional<std::string> ChartPainter::backgroundKey(const ChartModel& model, const ChartHooks& hooks,
                                                      const QFont& font) {
    if (hooks.afterDraw || !Keepable(hooks)) return std::nullopt;
    return NamedBackground(keyOf(model, Labels(model)), hooks, font);
}

std::optional<std::string> ChartPainter::paint(QPainter& painter, ChartModel& model, const QSize& size,
                                               const ChartHooks& hooks, const QFont& font, ChartBackground* background,
                                               bool paintsAll) {
    // Set first so PainterText in paintAxis and paintLegend measures with this font.
    painter.setFont(font);
    model.layout(size, metricsFor(font));
    const ChartLayout& g = model.geometry();
    const QRect plot = g.plot;
    // Computed once and shared by key and drawing, so both see the same label callback results.
    const std::vector<std::vector<AxisLabel>> labels = Labels(model);
    // Order matters: fill, texts, legend, fillPlot, then the grids of all axes before any axis, so
    // axis lines and ticks lie over the dots, then beforeSeries.
    const auto drawBackground = [&](QPainter& onto) {
        // The plot is white too unless a hook fills it: one fill then covers both.
        onto.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        onto.setPen(Qt::black);
        if (!model.title().isEmpty()) onto.drawText(g.title, Qt::AlignHCenter | Qt::AlignTop, model.title());
        if (!model.subtitle().isEmpty()) onto.drawText(g.subtitle, Qt::AlignCenter, model.subtitle());
        if (!model.foot().isEmpty()) onto.drawText(g.foot, Qt::AlignCenter, model.foot());
        paintLegend(onto, model);
        if (hooks.fillPlot) hooks.fillPlot(onto, plot);
        for (AxisId id = 0; id < model.axisCount(); ++id) paintGrid(onto, model, id, labels[static_cast<std::size_t>(id)]);
        for (AxisId id = 0; id < model.axisCount(); ++id) paintAxis(onto, model, id, labels[static_cast<std::size_t>(id)]);
        if (hooks.beforeSeries) hooks.beforeSeries(onto, plot);
    };
    // Without a keepable background the key stays empty and is never used.
    const std::string modelKey = Keepable(hooks) ? keyOf(model, labels) : std::string();
    // Otherwise the background is drawn straight onto the painter on every paint.
    if (background != nullptr && Keepable(hooks) && ChartBackground::Suits(painter)) {
        background->paint(painter, size, modelKey, drawBackground, paintsAll);
    } else {
        drawBackground(painter);
    }

    painter.save();
    // The clip takes in the extra column and row at right()+1 and bottom()+1, matching insidePlot.
    painter.setClipRect(plot.adjusted(0, 0, 1, 1));
    // Two passes: series marked paintsLast are drawn after all others, each pass in the order
    // added.
    for (bool last : {false, true}) {
        for (std::size_t i = 0; i < model.seriesCount(); ++i) {
            const Series& s = model.series(i);
            if (!s.visible() || s.paintsLast() != last) continue;
            // Series on a removed custom axis are skipped.
            if (!model.hasAxis(s.horizontalAxis()) || !model.hasAxis(s.verticalAxis())) continue;
            s.paint(painter, model.axis(s.horizontalAxis()), model.axis(s.verticalAxis()));
        }
    }
    painter.restore();
    // Called after restore, so afterDraw draws unclipped over the whole chart.
    if (hooks.afterDraw) hooks.afterDraw(painter, plot);
    // The returned key includes the font; nullopt when the hooks rule out keeping.
    return NamedBackground(modelKey, hooks, font);
}

}  // namespace vorlix::platform::chart
