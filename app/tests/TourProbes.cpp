// Colour probes of the screenshot tour, computed from a chart's own series: where the series has data,
// the picture must show the series' colour.
#include "TourProbes.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/chart/WaveformSeries.h"

namespace vorlix::app::test {

namespace {

namespace chart = platform::chart;

// This starts a probe with no pixels. Each caller adds the pixels and sets its own radius or
// share.
ColourProbe Probe(const chart::ChartWidget& widget, const QColor& colour, const std::string& what) {
    ColourProbe probe;
    probe.chart = &widget;
    probe.colour = colour;
    probe.what = what;
    return probe;
}

// Data is mapped through the series' own horizontal and vertical axes. A series on another axis
// then lands where it is drawn.
QPointF Pixel(const chart::ChartWidget& widget, const chart::Series& series, double x, double y) {
    const chart::ChartModel& model = widget.model();
    return chart::toPixels(model.axis(series.horizontalAxis()), model.axis(series.verticalAxis()), x, y);
}

// At most 200 of a line's n points, evenly picked, drawn against the series' axes.
ColourProbe PolylineProbe(const chart::ChartWidget& widget, const chart::Series& axes, std::size_t n,
                          const std::function<QPointF(std::size_t)>& point, const QColor& colour, const std::string& what) {
    ColourProbe probe = Probe(widget, colour, what);
    // The step is n / 200, but never below 1. For n=1000 the step is 5, giving 200 points. For
    // n=450 the step is 2, giving 225 points. For n=0 the probe gets no pixels.
    const std::size_t step = std::max<std::size_t>(1, n / 200);
    for (std::size_t i = 0; i < n; i += step) {
        const QPointF p = point(i);
        probe.pixels.push_back(Pixel(widget, axes, p.x(), p.y()));
    }
    return probe;
}

}  // namespace

ColourProbe BarProbe(const chart::ChartWidget& widget, const chart::HistogramSeries& series, const QColor& colour,
                     const std::string& what, double minWidth, double minHeight) {
    ColourProbe probe = Probe(widget, colour, what);
    // Half a bin width on each side of the bar's x gives the bar's left and right edges.
    const double half = series.function().binWidth() / 2;
    for (std::size_t i = 0; i < series.count(); ++i) {
        const QPointF top = series.point(i);
        // Empty or negative bars are skipped and get no pixel.
        if (top.y() <= 0) {
            continue;
        }
        // Bars too small for a filled pixel inside their outline show only the outline.
        const QPointF a = Pixel(widget, series, top.x() - half, 0);
        const QPointF b = Pixel(widget, series, top.x() + half, top.y());
        // The pixel box runs from the bottom of the bar to its top and across the bin. Only a box
        // at least minWidth by minHeight is probed.
        if (std::abs(b.x() - a.x()) >= minWidth && std::abs(b.y() - a.y()) >= minHeight) {
            // The probe point is the bar's middle, at half its height.
            probe.pixels.push_back(Pixel(widget, series, top.x(), top.y() / 2));
        }
    }
    probe.radius = 0;
    return probe;
}

ColourProbe LineProbe(const chart::ChartWidget& widget, const chart::LineSeries& series, const QColor& colour,
                      const std::string& what) {
    return PolylineProbe(widget, series, series.count(), [&series](std::size_t i) { return series.point(i); }, colour,
                         what);
}

ColourProbe WaveformProbe(const chart::ChartWidget& widget, const chart::WaveformSeries& stack, std::size_t line,
                          const QColor& colour, const std::string& what) {
    // Each line is probed with the sample index as x and its value as y. The lambda keeps a
    // reference to values, which lives for the whole call.
    const std::vector<double>& values = stack.line(line).values;
    return PolylineProbe(widget, stack, values.size(),
                         [&values](std::size_t i) { return QPointF(static_cast<double>(i), values[i]); }, colour, what);
}

ColourProbe PointProbe(const chart::ChartWidget& widget, const chart::PointSeries& series, const QColor& colour,
                       const std::string& what, const std::function<bool(std::size_t)>& keep) {
    ColourProbe probe = Probe(widget, colour, what);
    for (std::size_t i = 0; i < series.count(); ++i) {
        // An empty keep function keeps every point.
        if (!keep || keep(i)) {
            const QPointF p = series.point(i);
            probe.pixels.push_back(Pixel(widget, series, p.x(), p.y()));
        }
    }
    probe.share = 0.3;  // later points may cover earlier ones
    return probe;
}

ColourProbe OutlineProbe(const chart::ChartWidget& widget, const chart::ShapeSeries& shape, const QColor& colour,
                         const std::string& what) {
    ColourProbe probe = Probe(widget, colour, what);
    const QPointF a = Pixel(widget, shape, shape.x0(), shape.y0());
    const QPointF b = Pixel(widget, shape, shape.x1(), shape.y1());
    const QPointF middle = (a + b) / 2;
    // The four pixels lie at the middles of the rectangle's four edges.
    probe.pixels = {{a.x(), middle.y()}, {b.x(), middle.y()}, {middle.x(), a.y()}, {middle.x(), b.y()}};
    probe.share = 0.75;  // an edge may lie on the plot border
    return probe;
}

ColourProbe FillProbe(const chart::ChartWidget& widget, const chart::ShapeSeries& shape, const QColor& colour,
                      const std::string& what) {
    const double alpha = shape.alpha() / 255.0;
    // The colour is blended over white by the shape's alpha. At alpha 128, a channel of 0 becomes
    // int(255 × 127/255 + 0.5) = 127, and a channel of 255 stays 255.
    auto blend = [alpha](int c) { return static_cast<int>(c * alpha + 255 * (1 - alpha) + 0.5); };
    ColourProbe probe = Probe(widget, QColor(blend(colour.red()), blend(colour.green()), blend(colour.blue())), what);
    const QPointF a = Pixel(widget, shape, shape.x0(), shape.y0());
    const QPointF b = Pixel(widget, shape, shape.x1(), shape.y1());
    // This gives six pixels: at 25, 50 and 75 percent of the width, each at 5 and 10 percent of
    // the height below the top edge. That is the smaller pixel y.
    for (double fx : {0.25, 0.5, 0.75}) {
        for (double fy : {0.05, 0.1}) {
            probe.pixels.push_back({a.x() + fx * (b.x() - a.x()), std::min(a.y(), b.y()) + fy * std::abs(b.y() - a.y())});
        }
    }
    probe.radius = 0;
    probe.share = 0.3;  // bars may stand in front
    return probe;
}

ColourProbe PlotFillProbe(const chart::ChartWidget& widget, const QColor& colour, const std::string& what) {
    ColourProbe probe = Probe(widget, colour, what);
    // The plot rectangle is inset by 3 pixels, so the probes miss the border line.
    const QRect plot = widget.model().plotRect().adjusted(3, 3, -3, -3);
    // With i from 0 to 10, this gives eleven evenly spaced points along the top edge and eleven
    // along the bottom edge, 22 pixels in all.
    for (int i = 0; i <= 10; ++i) {
        probe.pixels.push_back(QPointF(plot.left() + i * plot.width() / 10.0, plot.top()));
        probe.pixels.push_back(QPointF(plot.left() + i * plot.width() / 10.0, plot.bottom()));
    }
    probe.radius = 0;
    probe.share = 0.6;
    return probe;
}

}  // namespace vorlix::app::test
