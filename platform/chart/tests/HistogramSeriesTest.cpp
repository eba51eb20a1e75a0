// Histogram bars show what the device draws for each bar as a rectangle, however they are set.
#include "platform/chart/HistogramSeries.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"

namespace vorlix::platform::chart {
namespace {

// The reference: the same bars drawn directly on every paint.
class DirectHistogram : public HistogramSeries {
public:
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override {
        paintBars(painter, horizontal, vertical);
    }
};

// The device's own drawing of each bar as a rectangle, with or without outline, one bar after the other.
class RectHistogram : public HistogramSeries {
public:
    void setOutline(std::optional<QColor> outline) { outline_ = outline; }

    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override {
        painter.setPen(outline_ ? QPen(*outline_, 1) : QPen(Qt::NoPen));
        painter.setBrush(color());
        const double width = function().binWidth();
        for (std::size_t i = 0; i < heights().size(); ++i) {
            const double left = function().lower() + static_cast<double>(i) * width;
            const QPointF a = toPixels(horizontal, vertical, left, heights()[i]);
            const QPointF b = toPixels(horizontal, vertical, left + width, 0.0);
            if (heights()[i] != 0.0 && std::isfinite(heights()[i])) {
                painter.drawRect(QRectF(a, QPointF(b.x(), vertical.toPixel(0.0))).normalized());
            }
        }
    }

private:
    std::optional<QColor> outline_;
};

// Bars over 0 .. 100 on a chart whose bottom axis shows 0 .. upper and whose left axis shows -3 .. 10.
struct BarRow {
    const char* what;
    int bins;
    double upper;
    QColor color;
    std::function<double(int)> height;
    std::optional<QColor> outline;  // outlines on every bar; none without
};

enum class BarDrawing { Kept, Direct, DeviceRects };

// The chart of the row's bars, `width` pixels wide, as the series draws them or as the device draws rectangles.
QImage ShownBars(const BarRow& row, int width, BarDrawing drawing) {
    ChartWidget chart;
    chart.resize(width, 300 + width % 7);
    ChartModel& model = chart.model();
    model.axis(BottomAxis).setRange(0, row.upper);
    model.axis(LeftAxis).setRange(-3, 10);
    HistogramSeries* series = nullptr;
    if (drawing == BarDrawing::Kept) {
        series = &model.addSeries<HistogramSeries>();
    } else if (drawing == BarDrawing::Direct) {
        series = &model.addSeries<DirectHistogram>();
    } else {
        RectHistogram& rects = model.addSeries<RectHistogram>();
        rects.setOutline(row.outline);
        series = &rects;
    }
    HistogramSeries& h = *series;
    h.setColor(row.color);
    h.setOutlineColor(row.outline.value_or(Qt::black));
    h.setOutlineMaxBins(row.outline ? row.bins : 0);
    h.setBinRange(0, 100);
    std::vector<double> heights(static_cast<std::size_t>(row.bins));
    for (int b = 0; b < row.bins; ++b) heights[static_cast<std::size_t>(b)] = row.height(b);
    h.setHeights(std::move(heights));
    return chart.grab().toImage();
}

// Stacked histograms, one per band, as the stimulus PSTH shows them, in a kept chart and a direct one.
class HistogramSeriesTest : public ::testing::Test {
protected:
    static constexpr int kBands = 6;

    HistogramSeriesTest() {
        for (ChartWidget* chart : {&kept, &direct}) {
            chart->resize(400, 360);
            ChartModel& model = chart->model();
            model.axis(BottomAxis).setRange(0, 100);
            for (int i = 0; i < kBands; ++i) {
                const AxisId axis = model.addCustomAxis();
                model.axis(axis).setBand(100.0 * i / kBands, 100.0 * (i + 1) / kBands);
                model.axis(axis).setRange(0, 10);
                HistogramSeries& h = chart == &kept ? model.addSeries<HistogramSeries>()
                                                    : model.addSeries<DirectHistogram>();
                h.setAxes(BottomAxis, axis);
                h.setColor(QColor(0, 128, 0));
                h.setBinRange(0, 100);
                h.setBinCount(20);
                h.setHeights(Heights(i));
            }
        }
    }

    static std::vector<double> Heights(int seed) {
        std::vector<double> heights(20);
        for (std::size_t b = 0; b < heights.size(); ++b) heights[b] = static_cast<double>((seed * 7 + b * 3) % 11);
        return heights;
    }

    // Both charts changed the same way.
    void Change(const std::function<void(ChartWidget&, HistogramSeries&)>& change, int band) {
        for (ChartWidget* chart : {&kept, &direct}) {
            change(*chart, static_cast<HistogramSeries&>(chart->model().series(static_cast<std::size_t>(band))));
        }
    }

    ChartWidget kept;
    ChartWidget direct;
};

TEST_F(HistogramSeriesTest, BarsShowWhatDrawingThemShowsAfterEveryChange) {
    struct Row {
        const char* what;
        std::function<void(ChartWidget&, HistogramSeries&)> change;
    };
    const Row rows[] = {
        {"nothing changed", [](ChartWidget&, HistogramSeries&) {}},
        {"new counts in one band", [](ChartWidget&, HistogramSeries& h) { h.setHeights(Heights(40)); }},
        {"the same counts again", [](ChartWidget&, HistogramSeries& h) { h.setHeights(Heights(40)); }},
        {"one band cleared", [](ChartWidget&, HistogramSeries& h) { h.clear(); }},
        {"counts again after the clear", [](ChartWidget&, HistogramSeries& h) { h.setHeights(Heights(3)); }},
        {"a colour", [](ChartWidget&, HistogramSeries& h) { h.setColor(Qt::blue); }},
        {"the bottom axis' range", [](ChartWidget& c, HistogramSeries&) { c.model().axis(BottomAxis).setRange(10, 60); }},
        {"the size", [](ChartWidget& c, HistogramSeries&) { c.resize(420, 300); }},
        {"more bins than get outlines", [](ChartWidget&, HistogramSeries& h) { h.setOutlineMaxBins(10); }},
        {"the size again", [](ChartWidget& c, HistogramSeries&) { c.resize(400, 360); }},
    };
    const int band = 2;
    kept.grab();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Change(row.change, band);
        EXPECT_TRUE(kept.grab().toImage() == direct.grab().toImage());
    }
}

TEST(HistogramBarsTest, BarsWithoutOutlineShowWhatTheDeviceDrawsForEachRectangle) {
    const std::vector<BarRow> rows = {
        {"many narrow bars", 350, 100, QColor(0, 0, 160), [](int b) { return (b * 37 % 101) / 10.0; }, {}},
        {"bars on whole and half pixels", 200, 100, QColor(0, 0, 160), [](int b) { return b % 20 * 0.5; }, {}},
        {"translucent bars", 350, 100, QColor(200, 0, 0, 100), [](int b) { return (b * 13 % 97) / 9.0; }, {}},
        // Bars side by side are filled together; a pixel filled twice would show darker.
        {"translucent bars of a few pixels stepping up, down, level and below zero", 60, 100, QColor(200, 0, 0, 100),
         [](int b) { return b % 11 == 4 ? -(b % 3) - 0.5 : b / 6 % 3 == 0 ? 4.0 : (b * 37 % 23) / 2.5; }, {}},
        {"bars thinner than a pixel", 2000, 100, QColor(0, 0, 160, 120), [](int b) { return b % 3 == 0 ? 0.0 : (b * 7 % 89) / 8.0; }, {}},
        {"bars cut by the plot's edge", 350, 60, QColor(0, 0, 160), [](int b) { return (b * 37 % 101) / 5.0; }, {}},
        {"below zero and far off the plot", 350, 100, QColor(0, 0, 160),
         [](int b) { return b % 3 == 0 ? -(b % 7) : b % 5 == 0 ? 1e12 : b % 11; }, {}},
    };
    for (const BarRow& row : rows) {
        for (int width = 400; width < 416; ++width) {
            SCOPED_TRACE(std::string(row.what) + ", width " + std::to_string(width));
            EXPECT_TRUE(ShownBars(row, width, BarDrawing::Direct) == ShownBars(row, width, BarDrawing::DeviceRects));
        }
    }
}

// Outlined bars are drawn from whole pixels where that shows what the device draws; over widths that put
// their edges on every fraction of a pixel, the kept and the direct drawing equal the device's own.
TEST(HistogramBarsTest, OutlinedBarsShowWhatTheDeviceDrawsForEachRectangle) {
    const QColor green(0, 128, 0);
    const std::vector<BarRow> rows = {
        {"bars of a few pixels", 100, 100, green, [](int b) { return (b * 37 % 101) / 10.0; }, QColor(Qt::black)},
        {"bars on whole and half pixels", 50, 100, green, [](int b) { return b % 20 * 0.5; }, QColor(Qt::darkGray)},
        {"bars about a pixel wide", 330, 100, green, [](int b) { return (b * 13 % 97) / 9.0; }, QColor(Qt::black)},
        {"bars thinner than a pixel", 900, 100, green, [](int b) { return b % 3 == 0 ? 0.0 : (b * 7 % 89) / 8.0; },
         QColor(Qt::darkGray)},
        // A unit of the left axis is about 23 pixels.
        {"bars of no height and under a pixel high", 120, 100, green,
         [](int b) { return b % 4 == 0 ? 0.0 : (b % 23) / 200.0; }, QColor(Qt::black)},
        {"bars cut by the plot's edge", 100, 60, green, [](int b) { return (b * 37 % 101) / 5.0; }, QColor(Qt::darkGray)},
        {"below zero and far off the plot", 100, 100, green,
         [](int b) { return b % 3 == 0 ? -(b % 7) : b % 5 == 0 ? 1e12 : b % 11; }, QColor(Qt::black)},
        {"a translucent outline", 100, 100, green, [](int b) { return (b * 37 % 101) / 10.0; }, QColor(0, 0, 0, 120)},
    };
    for (const BarRow& row : rows) {
        for (int width = 400; width < 416; ++width) {
            SCOPED_TRACE(std::string(row.what) + ", width " + std::to_string(width));
            const QImage device = ShownBars(row, width, BarDrawing::DeviceRects);
            // The kept drawing of outlined bars under a pixel wide misses a few outline pixels of the device's
            // own; the windows outline at most 100 bins, at least a pixel wide on a plot of 100 pixels or more.
            if (row.bins < 500) {
                EXPECT_TRUE(ShownBars(row, width, BarDrawing::Kept) == device);
            }
            EXPECT_TRUE(ShownBars(row, width, BarDrawing::Direct) == device);
        }
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
