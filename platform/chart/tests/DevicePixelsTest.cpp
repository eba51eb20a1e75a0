// Fills and lines set straight into a painter's pixels show what the painter draws: on an image, and in widgets
// away from their window's corner painted through a part of them.
#include "platform/chart/DevicePixels.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPicture>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"

namespace vorlix::platform::chart {
namespace {

// A horizontal line; the same cases run vertically too.
struct LineCase {
    // Names the case in the failure trace, with the orientation, pen style and clip added.
    const char* what;
    // Points are in image pixels; for the vertical runs Transposed swaps x and y, so each case is
    // mirrored about the image's diagonal.
    QPointF from;
    QPointF to;
    // The value pixels->line must return. Lines of no length, under a pixel long or starting far
    // away must be refused.
    bool set;  // set straight, not left to the painter
};

// Built once on first use and returned by reference, so every loop pass walks the same 27 cases.
const std::vector<LineCase>& Lines() {
    static const std::vector<LineCase> lines = {
        {"whole pixels", {12, 20}, {40, 20}, true},
        {"whole pixels, drawn backwards", {40, 20}, {12, 20}, true},
        {"fractional", {12.3, 20.7}, {40.6, 20.7}, true},
        {"fractional, drawn backwards", {40.6, 20.7}, {12.3, 20.7}, true},
        {"on half pixels", {12.5, 20.5}, {40.5, 20.5}, true},
        {"on half pixels, drawn backwards", {40.5, 21.5}, {12.5, 21.5}, true},
        {"just under whole pixels", {12.999, 22.999}, {40.995, 22.999}, true},
        {"no length", {15, 22}, {15, 22}, false},
        {"no length on a fraction", {15.3, 22.6}, {15.3, 22.6}, false},
        {"under a pixel", {15.2, 22}, {15.9, 22}, false},
        {"a pixel", {15, 22}, {16, 22}, true},
        {"a pixel on fractions", {15.7, 22}, {16.7, 22}, true},
        {"two pixels", {15, 24}, {17, 24}, true},
        {"three pixels, drawn backwards", {18, 24}, {15, 24}, true},
        {"three and a half pixels", {15.5, 25}, {19, 25}, true},
        // The dots in the clip start at each of the pattern's three phases.
        {"from outside the clip, phase 0", {4, 30}, {45, 30}, true},
        {"from outside the clip, phase 1", {5, 31}, {45, 31}, true},
        {"from outside the clip, phase 2", {6, 32}, {45, 32}, true},
        {"backwards from outside the clip, phase 0", {55, 33}, {20, 33}, true},
        {"backwards from outside the clip, phase 1", {56, 34}, {20, 34}, true},
        {"backwards from outside the clip, phase 2", {57.4, 35}, {20, 35}, true},
        {"across the image and past both edges", {-100, 36}, {200, 36}, true},
        {"on the clip's first and last rows", {0, 10}, {59, 10}, true},
        {"on the clip's last row", {59, 49.5}, {0, 49.5}, true},
        {"beside the clip", {0, 5}, {59, 5}, true},
        {"off the image", {0, -3}, {59, -3}, true},
        {"far away", {-2e6, 20}, {40, 20}, false},
    };
    return lines;
}

// The clips a paint may have: none, a rectangle, and a region of several rectangles.
const std::vector<QRegion>& Clips() {
    // Clip 1 spans pixels 10 to 49 on both axes, which the "first and last rows", "last row" and
    // "beside the clip" cases aim at. Clip 2's last rectangle reaches the image's edge.
    static const std::vector<QRegion> clips = {
        QRegion(),
        QRegion(10, 10, 40, 40),
        QRegion(10, 10, 15, 15) + QRegion(30, 18, 20, 8) + QRegion(12, 32, 36, 4) + QRegion(40, 40, 20, 20),
    };
    return clips;
}

// Swapping the coordinates turns each horizontal case into a vertical one, so one table covers
// both directions.
QPointF Transposed(const QPointF& p) { return {p.y(), p.x()}; }

// The 60 by 60 image starts white so that any pixel either drawing sets shows up. RGB32 is the
// default because 16- and 24-bit images are refused.
QImage White(QImage::Format format = QImage::Format_RGB32) {
    QImage image(60, 60, format);
    image.fill(Qt::white);
    return image;
}

// 2 pen styles × 2 directions × 3 clips × 27 cases gives 324 comparisons of the painter's own line
// with the line set straight.
TEST(DevicePixelsTest, LinesSetThePixelsThePaintersPenSets) {
    const QColor color(90, 60, 30);
    for (const Qt::PenStyle style : {Qt::SolidLine, Qt::DotLine}) {
        for (const bool vertical : {false, true}) {
            for (std::size_t c = 0; c < Clips().size(); ++c) {
                for (const LineCase& line : Lines()) {
                    SCOPED_TRACE(std::string(line.what) + (vertical ? ", vertical" : ", horizontal") +
                                 (style == Qt::DotLine ? ", dotted" : ", solid") + ", clip " + std::to_string(c));
                    const QPointF from = vertical ? Transposed(line.from) : line.from;
                    const QPointF to = vertical ? Transposed(line.to) : line.to;
                    const QPen pen(color, 1, style);
                    // Two identical images: `painted` gets QPainter::drawLine and `set` goes
                    // through DevicePixels. They are compared pixel by pixel at the end.
                    QImage painted = White();
                    QImage set = White();
                    {
                        QPainter painter(&painted);
                        // An empty QRegion set as the clip would clip everything away, so the "no
                        // clip" case sets none.
                        if (!Clips()[c].isEmpty()) painter.setClipRegion(Clips()[c]);
                        painter.setPen(pen);
                        painter.drawLine(from, to);
                    }
                    {
                        QPainter painter(&set);
                        if (!Clips()[c].isEmpty()) painter.setClipRegion(Clips()[c]);
                        painter.setPen(pen);
                        // The colours passed here are the ones the line or fill may set straight.
                        const std::optional<DevicePixels> pixels = DevicePixels::Of(painter, {color});
                        ASSERT_TRUE(pixels.has_value());
                        EXPECT_EQ(pixels->line(from, to, pen), line.set);
                        // The optional is passed as is; the Scene below also passes it when it is
                        // empty.
                        DevicePixels::DrawLine(painter, pixels, from, to);
                    }
                    // QImage equality compares every pixel, so a single pixel set differently
                    // fails the case.
                    EXPECT_TRUE(set == painted);
                }
            }
        }
    }
}

// Pens whose pixels only the painter knows are left to it.
TEST(DevicePixelsTest, LinesOfOtherPensAndSlantedLinesAreLeftToThePainter) {
    struct Row {
        const char* what;
        QPen pen;
        QPointF to;
    };
    // Differs from the pen's default square cap.
    QPen flat(Qt::black, 1);
    flat.setCapStyle(Qt::FlatCap);
    // A dash offset of 1 starts the dot pattern at a different phase.
    QPen offset(Qt::black, 1, Qt::DotLine);
    offset.setDashOffset(1);
    // The first row's end is one pixel lower than its start, so it slants. Every other row is
    // horizontal and differs only by its pen.
    const Row rows[] = {
        {"slanted", QPen(Qt::black, 1), {40, 21}},
        {"2 pixels wide", QPen(Qt::black, 2), {40, 20}},
        {"dashed", QPen(Qt::black, 1, Qt::DashLine), {40, 20}},
        {"flat caps", flat, {40, 20}},
        {"a dash offset", offset, {40, 20}},
        {"translucent", QPen(QColor(0, 0, 0, 100), 1), {40, 20}},
        {"gradient", QPen(QBrush(QLinearGradient(0, 0, 60, 0)), 1), {40, 20}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QImage image = White();
        QPainter painter(&image);
        const std::optional<DevicePixels> pixels = DevicePixels::Of(painter, {Qt::black});
        ASSERT_TRUE(pixels.has_value());
        EXPECT_FALSE(pixels->line({12, 20}, row.to, row.pen));
        // The painter is ended before comparing, so nothing drawn is still pending. An unchanged
        // white image shows a refused line sets no pixel.
        painter.end();
        EXPECT_TRUE(image == White());
    }
}

TEST(DevicePixelsTest, FillsSetThePixelsThePainterFills) {
    // Each rectangle aims at an edge case of clipping to the image and to the clip region.
    const QRect rects[] = {
        QRect(12, 14, 20, 9),    // inside
        QRect(5, 5, 60, 3),      // across the image, beside the clip
        QRect(-5, 20, 80, 12),   // past the image's edges
        QRect(20, 45, 1, 30),    // a column past the bottom
        QRect(48, 8, 4, 4),      // over a corner of the clip
        QRect(30, 30, 0, 5),     // empty
        QRect(100, 100, 5, 5),   // off the image
    };
    const QColor color(0, 128, 0);
    // Only 32-bit formats, which Of accepts; the colour is opaque, so the premultiplied format
    // holds the same values.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (std::size_t c = 0; c < Clips().size(); ++c) {
            SCOPED_TRACE("format " + std::to_string(format) + ", clip " + std::to_string(c));
            QImage painted = White(format);
            QImage set = White(format);
            {
                QPainter painter(&painted);
                if (!Clips()[c].isEmpty()) painter.setClipRegion(Clips()[c]);
                for (const QRect& rect : rects) painter.fillRect(rect, color);
            }
            {
                QPainter painter(&set);
                if (!Clips()[c].isEmpty()) painter.setClipRegion(Clips()[c]);
                const std::optional<DevicePixels> pixels = DevicePixels::Of(painter, {color});
                ASSERT_TRUE(pixels.has_value());
                // The colour goes in as a QRgb with its alpha, where the painter takes the QColor.
                for (const QRect& rect : rects) pixels->fill(rect, color.rgba());
            }
            EXPECT_TRUE(set == painted);
        }
    }
}

// Wherever the painter would not set the colour's pixels unchanged, it paints itself.
TEST(DevicePixelsTest, RefusesWhereThePainterMustDraw) {
    struct Row {
        const char* what;
        QImage::Format format;
        // Set on the image before the painter begins, so the painter sees the ratio.
        double ratio;  // device pixels per pixel
        // Runs on the begun painter to put it into the state the row tests.
        std::function<void(QPainter&)> state;
        QColor color;
        bool refused;
    };
    // Leaves the painter as it began, for the rows that differ only in format, ratio or colour.
    const auto none = [](QPainter&) {};
    // Only the first row is accepted. Each other row changes one thing, and each change alone is
    // enough for a refusal.
    const Row rows[] = {
        {"a plain painter", QImage::Format_RGB32, 1, none, Qt::black, false},
        {"moved", QImage::Format_RGB32, 1, [](QPainter& p) { p.translate(3, 0); }, Qt::black, true},
        {"scaled", QImage::Format_RGB32, 1, [](QPainter& p) { p.scale(2, 2); }, Qt::black, true},
        {"translucent", QImage::Format_RGB32, 1, [](QPainter& p) { p.setOpacity(0.5); }, Qt::black, true},
        {"another composition", QImage::Format_RGB32, 1,
         [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }, Qt::black, true},
        {"antialiased", QImage::Format_RGB32, 1, [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }, Qt::black,
         true},
        {"a translucent colour", QImage::Format_RGB32, 1, none, QColor(0, 0, 0, 200), true},
        {"16-bit pixels", QImage::Format_RGB16, 1, none, Qt::black, true},
        {"24-bit pixels", QImage::Format_RGB888, 1, none, Qt::black, true},
        {"an image of two device pixels per pixel", QImage::Format_RGB32, 2, none, Qt::black, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The image is left unfilled because only Of's answer is checked, never a pixel.
        QImage image(20, 20, row.format);
        image.setDevicePixelRatio(row.ratio);
        QPainter painter(&image);
        row.state(painter);
        EXPECT_EQ(!DevicePixels::Of(painter, {row.color}).has_value(), row.refused);
    }
    // A QPicture records commands and has no pixels, so Of must refuse its painter too.
    QPicture picture;
    QPainter recorder(&picture);
    EXPECT_FALSE(DevicePixels::Of(recorder, {Qt::black}).has_value());
}

// Draws rectangles and lines, straight or through the painter, in one of two layouts.
class Scene : public QWidget {
public:
    // `direct` picks setting pixels straight over leaving the drawing to the painter.
    Scene(QWidget* parent, bool direct) : QWidget(parent), direct_(direct) {}
    // Public so the test can change it between paints. Stage 1 changes the background and shifts
    // everything by 7 pixels, so every pixel the repaint reaches changes.
    int stage = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), stage == 0 ? QColor(Qt::white) : QColor(220, 230, 255));
        const QColor fill(0, 128, 0);
        const QColor dots(40, 40, 160);
        // Asks for both colours used below, the fill's and the dots'.
        const std::optional<DevicePixels> pixels = direct_ ? DevicePixels::Of(painter, {fill, dots}) : std::nullopt;
        // A refusal would make the direct scene paint exactly like the other one, so the
        // comparison would prove nothing.
        if (direct_ && !pixels) ADD_FAILURE() << "a widget's painter refused";
        const int shift = stage * 7;
        for (int i = 0; i < 6; ++i) {
            // With shift 0 the first rectangle starts at x = -10, left of the widget. With shift 7
            // the last one spans x 197 to 231, past the widget's width of 220.
            const QRect rect(-10 + shift + i * 40, 10 + i * 17, 35, 30);
            if (pixels) {
                pixels->fill(rect, fill.rgba());
            } else {
                painter.fillRect(rect, fill);
            }
        }
        // Set on the painter before any DrawLine, as in the first test.
        painter.setPen(QPen(dots, 1, Qt::DotLine));
        for (int i = 0; i < 12; ++i) {
            // Steps of 19.25 from -3.5 put lines on every quarter of a pixel: -3.5, 15.75, 35,
            // 54.25. The lines run from -5 to 200 or 230, past the widget's edges, and the
            // horizontal ones are drawn backwards.
            const double p = -3.5 + shift + i * 19.25;
            DevicePixels::DrawLine(painter, pixels, QPointF(p, -5), QPointF(p, 200));
            DevicePixels::DrawLine(painter, pixels, QPointF(230, p), QPointF(-5, p));
        }
    }

private:
    bool direct_;
};

// The window's pixels as its backing store holds them.
QImage WindowPixels(QWidget& window) {
    // Returns a null image when the backing store does not paint into a QImage; the tests assert
    // it is not null.
    const QPaintDevice* device = window.backingStore()->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) return {};
    // Converted to one format so the windows compare by pixel whatever format the store uses.
    return static_cast<const QImage*>(device)->convertToFormat(QImage::Format_RGB32);
}

// A scene away from its window's corner, painted whole and then through a region of several rectangles, shows
// the same pixels set straight as drawn by the painter: in its place, and only where the paint reaches.
TEST(DevicePixelsTest, AWidgetsPixelsAreSetAtItsPlaceWithinItsPaintRegion) {
    // Window 0 is painted by the painter and window 1 directly. Each window owns and deletes its
    // scene.
    QWidget windows[2];
    Scene* scenes[2];
    for (int i = 0; i < 2; ++i) {
        windows[i].resize(320, 260);
        scenes[i] = new Scene(&windows[i], i == 1);
        // At 37, 23 the widget's pixel 0, 0 is not the device's, so a fill set at the wrong place
        // shows.
        scenes[i]->setGeometry(37, 23, 220, 190);
        windows[i].show();
    }
    // Shows both windows and lets them paint stage 0 whole.
    QApplication::processEvents();
    // Four rectangles in widget coordinates. The last one reaches 230 by 210, past the widget's
    // 220 by 190, so the paint region itself must also clip.
    const QRegion part = QRegion(0, 0, 50, 40) + QRegion(70, 30, 60, 25) + QRegion(20, 100, 180, 30) +
                         QRegion(150, 150, 80, 60);
    for (int i = 0; i < 2; ++i) {
        scenes[i]->stage = 1;
        // repaint paints at once. Outside `part` both windows keep stage 0, so equal windows show
        // the direct paint stayed inside the region.
        scenes[i]->repaint(part);
    }
    const QImage painted = WindowPixels(windows[0]);
    ASSERT_FALSE(painted.isNull());
    EXPECT_TRUE(WindowPixels(windows[1]) == painted);
}

// Histograms with outlines and without, under a grid, in a chart away from its window's corner and partly
// covered by another widget, show every change where the chart shows and leave the cover alone.
TEST(DevicePixelsTest, BarsAndGridInACoveredChartShowOnlyWhereTheChartShows) {
    QWidget window;
    window.resize(620, 440);
    ChartWidget chart(&window);
    // At an even place: the device rounds the edges of bars that lie half-way between pixels to even pixels.
    chart.setGeometry(38, 24, 500, 350);
    ChartModel& model = chart.model();
    model.axis(BottomAxis).setRange(0, 100);
    model.axis(LeftAxis).setRange(0, 10);
    model.axis(BottomAxis).setGridVisible(true);
    model.axis(LeftAxis).setGridVisible(true);
    auto& outlined = model.addSeries<HistogramSeries>();
    outlined.setColor(QColor(0, 128, 0));
    outlined.setBinRange(0, 50);
    auto& plain = model.addSeries<HistogramSeries>();
    plain.setColor(QColor(0, 0, 160));
    // Zero outlined bins draws the second histogram without outlines, so one chart covers both
    // kinds.
    plain.setOutlineMaxBins(0);
    plain.setBinRange(50, 100);
    const QColor coverColor(250, 200, 0);
    QWidget cover(&window);
    // Without this the cover would not paint its palette's colour, and the check under the cover
    // would have nothing to compare.
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, coverColor);
    cover.setPalette(palette);
    cover.setGeometry(300, 100, 300, 150);
    // Integer remainders 0 to 22 divided by 2.5 give heights 0 to 8.8, inside the left axis' 0 to
    // 10. For example, b = 1 with seed 0 gives 2.8.
    const auto heights = [](int seed, int bins) {
        std::vector<double> h(static_cast<std::size_t>(bins));
        for (int b = 0; b < bins; ++b) h[static_cast<std::size_t>(b)] = (b * 7 + seed * 13) % 23 / 2.5;
        return h;
    };
    outlined.setHeights(heights(0, 30));
    plain.setHeights(heights(1, 300));
    window.show();
    QApplication::processEvents();
    // The cover at 300, 100 is 262, 76 in chart coordinates. Cut at the chart's width of 500, it
    // leaves a 238 by 150 rectangle.
    const QRect covered = cover.geometry().translated(-chart.pos()).intersected(chart.rect());
    for (int step = 1; step < 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        outlined.setHeights(heights(step, 30));
        plain.setHeights(heights(step + 1, 300));
        // Asks the chart to repaint after the data changed, before the events are processed.
        chart.updateChanged();
        QApplication::processEvents();
        const QImage shown = WindowPixels(window);
        ASSERT_FALSE(shown.isNull());
        // grab renders the chart alone, without the cover over it, so it is the reference for the
        // uncovered part.
        QImage whole = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage onScreen = shown.copy(QRect(chart.pos(), chart.size()));
        // The covered part differs by nature between the grab and the screen, so it is blacked out
        // in both before comparing.
        for (QImage* image : {&whole, &onScreen}) {
            QPainter blank(image);
            blank.fillRect(covered, Qt::black);
        }
        EXPECT_TRUE(onScreen == whole);
        const QImage underCover = shown.copy(cover.geometry());
        QImage expected(underCover.size(), QImage::Format_RGB32);
        expected.fill(coverColor);
        // Every cover pixel must still be the cover's colour, so no bar or grid line reached past
        // what the chart shows.
        EXPECT_TRUE(underCover == expected);
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
