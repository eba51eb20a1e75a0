// The widget forwards mouse events with buttons and modifiers, zooms by rubber band and runs its hooks in order.
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/chart/WaveformSeries.h"

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// One application for all tests, gone before the process exits (Qt's globals go at exit).
class QtEnvironment : public ::testing::Environment {
public:
    // Unless the environment already picks a platform, the offscreen platform is used, so the
    // tests need no display. QApplication requires argc and argv to stay valid for its whole
    // lifetime, which is why they are members that outlive app_.
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // The application is destroyed here, while Google Test is still running and before the process
    // exits.
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    // The 20 characters of the name plus the terminating null fill all 21 bytes.
    char name_[21] = "platform_chart_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Google Test owns the environment.
[[maybe_unused]] const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A change to a chart and whether it should have an effect the test names.
struct ChangeRow {
    const char* what;
    std::function<void()> change;
    // The meaning depends on the test. For the kept background it means exactly one more
    // background drawing. For the on-screen test it means at least one paint event.
    bool expected;
};

class ChartWidgetTest : public ::testing::Test {
protected:
    // The fixture relayouts at once so that at() can map values to pixels before any paint
    // happens.
    ChartWidgetTest() {
        widget.resize(500, 350);
        widget.model().axis(BottomAxis).setRange(0, 100);
        widget.model().axis(LeftAxis).setRange(-1, 1);
        widget.relayout();
    }

    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The global position comes from the widget's own mapping. sendEvent delivers the event
        // synchronously, so the callbacks have run by the time send returns.
        QMouseEvent e(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, modifiers);
        QApplication::sendEvent(&widget, &e);
    }

    void press(QPoint at, Qt::MouseButton b, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // On a press, the pressed button is also reported as held. A release reports no button
        // held.
        send(QEvent::MouseButtonPress, at, b, b, m);
    }
    void move(QPoint at, Qt::MouseButtons held) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    void release(QPoint at, Qt::MouseButton b) { send(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }

    // toPoint rounds to whole pixels, so positions are off by up to half a pixel. That is why the
    // tests compare values with tolerances.
    QPoint at(double x, double y) const {
        return QPointF(widget.model().pixelOf(BottomAxis, x), widget.model().pixelOf(LeftAxis, y)).toPoint();
    }

    ChartWidget widget;
};

// A press, move and release in the plot log down, move, up and then click. A right press in the
// bottom axis' zone logs down and up, then the axis click with BottomAxis printing as 1, then
// click. The Leave event comes last.
TEST_F(ChartWidgetTest, MouseEventsCarryButtonsModifiersAndValues) {
    std::vector<std::string> log;
    ChartMouseEvent down;
    auto& m = widget.mouse();
    m.down = [&](const ChartMouseEvent& e) {
        log.push_back("down");
        down = e;
    };
    m.move = [&](const ChartMouseEvent&) { log.push_back("move"); };
    m.up = [&](const ChartMouseEvent&) { log.push_back("up"); };
    m.click = [&](const ChartMouseEvent&) { log.push_back("click"); };
    m.axisClick = [&](AxisId axis, const ChartMouseEvent&) { log.push_back("axis " + std::to_string(axis)); };
    m.leave = [&] { log.push_back("leave"); };

    press(at(50, 0.5), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_TRUE(down.shift);
    EXPECT_FALSE(down.ctrl);
    EXPECT_EQ(down.button, Qt::LeftButton);
    EXPECT_NEAR(widget.model().valueAt(BottomAxis, down.pos.x()), 50, 0.5);
    // The left axis spans 2 units over a few hundred pixels, so half a pixel is well under 0.01.
    EXPECT_NEAR(widget.model().valueAt(LeftAxis, down.pos.y()), 0.5, 0.01);
    move(at(60, 0.5), Qt::LeftButton);
    release(at(60, 0.5), Qt::LeftButton);
    const QRect plot = widget.model().plotRect();
    press(QPoint(plot.center().x(), plot.bottom() + 8), Qt::RightButton, Qt::ControlModifier);
    EXPECT_TRUE(down.ctrl);
    EXPECT_EQ(down.button, Qt::RightButton);
    release(QPoint(plot.center().x(), plot.bottom() + 8), Qt::RightButton);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(log, (std::vector<std::string>{"down", "move", "up", "click", "down", "up", "axis 1", "click", "leave"}));
}

// Zoom is off by default, so the first drag changes nothing. Once zoom is enabled, a drag down and
// to the right zooms to the dragged values.
TEST_F(ChartWidgetTest, RubberBandZoomsOnlyWhenEnabled) {
    press(at(20, 0.8), Qt::LeftButton);
    release(at(60, -0.2), Qt::LeftButton);
    EXPECT_FALSE(widget.model().zoomed());

    widget.setZoomEnabled(true);
    press(at(20, 0.8), Qt::LeftButton);
    move(at(60, -0.2), Qt::LeftButton);
    release(at(60, -0.2), Qt::LeftButton);
    ASSERT_TRUE(widget.model().zoomed());
    EXPECT_NEAR(widget.model().axis(BottomAxis).minimum(), 20, 0.5);
    EXPECT_NEAR(widget.model().axis(BottomAxis).maximum(), 60, 0.5);
    EXPECT_NEAR(widget.model().axis(LeftAxis).maximum(), 0.8, 0.02);

    // Dragging up and left undoes the zoom.
    press(QPoint(300, 200), Qt::LeftButton);
    release(QPoint(250, 150), Qt::LeftButton);
    EXPECT_FALSE(widget.model().zoomed());
    EXPECT_EQ(widget.model().axis(BottomAxis).maximum(), 100);
}

// render paints the whole chart into an image of the widget's size. fillPlot runs before
// beforeSeries, and afterDraw comes last. afterDraw receives the model's plot rectangle.
TEST_F(ChartWidgetTest, HooksRunInOrderAroundTheSeries) {
    std::vector<std::string> order;
    widget.model().addSeries<LineSeries>().setValues({0, 0.5, -0.5});
    widget.hooks().fillPlot = [&](QPainter&, const QRect&) { order.push_back("fill"); };
    widget.hooks().beforeSeries = [&](QPainter&, const QRect&) { order.push_back("before"); };
    widget.hooks().afterDraw = [&](QPainter&, const QRect& plot) {
        order.push_back("after");
        EXPECT_EQ(plot, widget.model().plotRect());
    };
    const QImage image = widget.render();
    EXPECT_EQ(image.size(), widget.size());
    EXPECT_EQ(order, (std::vector<std::string>{"fill", "before", "after"}));
}

// A custom label closer to the one before it than its text is wide keeps its tick but shows no text.
TEST_F(ChartWidgetTest, ACustomLabelOverlappingTheOneBeforeShowsNoText) {
    Axis& bottom = widget.model().axis(BottomAxis);
    const auto labelRow = [&](const std::vector<AxisLabel>& labels) {
        bottom.setCustomLabels(labels);
        widget.relayout();
        const QImage image = widget.render();
        // The row of label text starts one pixel below the tick marks, which themselves start on
        // the first row below the plot. It is one line of text high.
        const int top = widget.model().plotRect().bottom() + 1 + kTickLength + 1;
        return image.copy(0, top, image.width(), widget.fontMetrics().height());
    };
    const QImage apart = labelRow({{10, "1000"}, {50, "5000"}});
    // The label at 11 sits closer to the one at 10 than "1000" is wide, so only its tick shows.
    // Its text row is then identical to the row without it.
    const QImage crowded = labelRow({{10, "1000"}, {11, "1100"}, {50, "5000"}});
    EXPECT_EQ(crowded, apart);
    // A label at 30 has room, so its text changes the row.
    EXPECT_NE(labelRow({{10, "1000"}, {30, "3000"}, {50, "5000"}}), apart);
}

// The kept background shows what drawing it again shows after every change that could leave it stale, and it is
// drawn into the picture again only after such a change: straight at the paint after the change, kept at the
// next.
TEST_F(ChartWidgetTest, TheKeptBackgroundShowsWhatDrawingItAgainShows) {
    // For each change the test checks the same steps. The render right after the change equals the
    // render after it, and the background is drawn exactly once when expected and not at all
    // otherwise. A forced redraw of everything must produce the same image.
    ChartModel& model = widget.model();
    model.setTitle("Spikes");
    model.setLegendVisible(true);
    model.axis(LeftAxis).setAutomatic(true);
    auto& line = model.addSeries<LineSeries>();
    line.setTitle("Electrode 1");
    line.setValues({0, 0.5, -0.5});
    const ChangeRow rows[] = {
        {"nothing changed", [] {}, false},
        {"new data", [&] { line.setValues({0, 2.5, -0.5, 7.0}); }, true},
        {"the same data again", [&] { line.setValues({0, 2.5, -0.5, 7.0}); }, false},
        {"data cleared: the automatic axis keeps its range", [&] { line.setValues({}); }, false},
        {"zoom", [&] {
             line.setValues({0, 0.5, -0.5});
             // The relayout makes at() map through the current layout before the zoom rectangle is
             // built.
             widget.relayout();
             model.zoomTo(QRectF(at(10, 0.4), at(60, -0.3)));
         }, true},
        {"zoom undone", [&] { model.undoZoom(); }, true},
        {"the bottom axis' range", [&] { model.axis(BottomAxis).setRange(20, 40); }, true},
        {"the grid's colour", [&] { model.axis(BottomAxis).setGridColor(Qt::red); }, true},
        {"an axis hidden", [&] { model.axis(LeftAxis).setVisible(false); }, true},
        {"the legend's text", [&] { line.setTitle("Electrode 2"); }, true},
        {"the title", [&] { model.setTitle("Spikes of 2"); }, true},
        {"the size", [&] { widget.resize(460, 330); }, true},
    };
    // Two renders before the loop give the background the same start the end of each row gives it.
    widget.render();
    widget.render();
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = widget.background().drawings();
        row.change();
        const QImage changed = widget.render();
        const QImage kept = widget.render();
        EXPECT_TRUE(kept == changed);
        EXPECT_EQ(widget.background().drawings() - before, row.expected ? 1u : 0u);
        widget.redrawAll();
        EXPECT_TRUE(widget.render() == kept);
        // One more render after the forced redraw leaves the widget as the two renders before the
        // loop left it, so the next row counts from the same state.
        widget.render();
    }
    // The widget's own paints keep it too.
    model.setTitle("Shown");
    // The title changed, so the background is drawn once across the first grab and the three that
    // follow.
    const std::size_t rendered = widget.background().drawings();
    const QImage first = widget.grab().toImage();
    for (int paint = 0; paint < 3; ++paint) EXPECT_TRUE(widget.grab().toImage() == first);
    EXPECT_EQ(widget.background().drawings(), rendered + 1);
}

// A background that changes at every paint (an axis following growing counts) shows what drawing it afresh
// shows while it changes, and is kept again once it stays.
TEST_F(ChartWidgetTest, ABackgroundThatChangesAtEveryPaintShowsWhatAFreshOneShows) {
    // fresh is redrawn entirely before every render and serves as the reference for what widget
    // should show. The left range changes at every render, as an axis following growing counts
    // would.
    ChartWidget fresh;
    fresh.resize(widget.size());
    for (ChartWidget* w : {&widget, &fresh}) {
        w->model().setTitle("Counts");
        w->model().axis(BottomAxis).setRange(0, 100);
        w->model().addSeries<LineSeries>().setValues({0, 0.5, -0.5});
    }
    widget.render();
    for (int paint = 1; paint <= 6; ++paint) {
        SCOPED_TRACE("paint " + std::to_string(paint));
        for (ChartWidget* w : {&widget, &fresh}) w->model().axis(LeftAxis).setRange(0, 10.0 * paint);
        fresh.redrawAll();
        EXPECT_TRUE(widget.render() == fresh.render());
    }
    // Once the range stops changing, three more renders cost exactly one more background drawing.
    const std::size_t before = widget.background().drawings();
    for (int paint = 0; paint < 3; ++paint) EXPECT_TRUE(widget.render() == fresh.render());
    EXPECT_EQ(widget.background().drawings(), before + 1);
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int& count;
    explicit PaintCounter(int& c) : count(c) {}
    // Returning false lets every event, paints included, still reach the watched widget.
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// What the shown widget shows on screen: its part of the window's backing store.
QImage OnScreen(QWidget& widget) {
    const QPaintDevice* device = widget.backingStore()->paintDevice();
    // Outside the offscreen platform the backing store need not be an image. In that case the
    // result is a null image, which the tests assert against.
    if (device == nullptr || device->devType() != QInternal::Image) return {};
    const QImage& store = *static_cast<const QImage*>(device);
    // The widget's rectangle is mapped into window coordinates, because the backing store belongs
    // to the whole window. The conversion to RGB32 makes the pixels comparable with grab().
    return store.copy(QRect(widget.mapTo(widget.window(), QPoint(0, 0)), widget.size())).convertToFormat(QImage::Format_RGB32);
}

// After a change and a paint of only what changed, the screen shows what a paint of the whole chart shows,
// whichever series changed and however; and a chart that did not change is not painted.
TEST_F(ChartWidgetTest, APaintOfWhatChangedShowsWhatAWholePaintShows) {
    // The chart mixes bars, per-point coloured points, a semi-transparent rectangle and a stack of
    // waveforms. A partial paint therefore has to cover each kind of series.
    ChartModel& model = widget.model();
    auto& bars = model.addSeries<HistogramSeries>();
    bars.setColor(Qt::darkGreen);
    bars.setBinRange(0, 100);
    bars.setHeights({0.2, 0.5, 0.1, 0.7, 0.3});
    auto& dots = model.addSeries<PointSeries>();
    dots.setPoints({10, 20, 30}, {0.1, -0.2, 0.3}, {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)});
    auto& shape = model.addSeries<ShapeSeries>();
    shape.setColor(Qt::magenta);
    shape.setTransparency(70);
    shape.setCorners(40, 0.6, 60, -0.4);
    // A stack of waveforms of 60 samples over the first 60 of the bottom axis, the newest at the bottom.
    auto& stack = model.addSeries<WaveformSeries>();
    std::vector<std::vector<double>> waves;
    // The series is rebuilt from waves. Lines alternate between red and blue by index, so a line
    // that shifts position changes colour.
    const auto showWaves = [&] {
        std::vector<WaveformSeries::LineRef> lines;
        for (std::size_t i = 0; i < waves.size(); ++i) {
            lines.push_back({i % 2 == 0 ? qRgb(200, 0, 0) : qRgb(0, 0, 200), std::span<const double>(waves[i])});
        }
        stack.setLines(lines);
    };
    // 60 samples sit at 5% of the height, with a peak at sample 20 and a trough half as deep at
    // sample 22.
    const auto newWave = [&](double height) {
        std::vector<double> wave(60, 0.05 * height);
        wave[20] = height;
        wave[22] = -0.5 * height;
        return wave;
    };
    // Six waves with heights from 0.2 to 0.7.
    for (int i = 0; i < 6; ++i) waves.push_back(newWave(0.2 + 0.1 * i));
    showWaves();
    int paints = 0;
    // The counter is installed before the widget is shown, and processEvents lets the first full
    // paint happen.
    PaintCounter counter(paints);
    widget.installEventFilter(&counter);
    widget.show();
    QApplication::processEvents();
    const ChangeRow rows[] = {
        {"nothing changed", [] {}, false},
        {"points added", [&] {
             for (int i = 0; i < 5; ++i) dots.add(50 + 7 * i, 0.9 - 0.3 * i);
         }, true},
        {"many points added", [&] {
             for (int i = 0; i < 300; ++i) dots.add(i % 100, -0.9 + 0.006 * i);
         }, true},
        {"points recoloured", [&] { dots.setColorsFrom(1, std::vector<QRgb>(3, qRgb(0, 160, 0))); }, true},
        {"a point moved", [&] { dots.setPoint(0, 80, -0.8); }, true},
        {"points added over several updates before one paint, one moved after its update", [&] {
             // updateChanged is asked several times before one paint. A point is then moved after
             // its addition has already been asked for.
             for (int i = 0; i < 3; ++i) {
                 dots.add(15 + 10 * i, 0.4);
                 widget.updateChanged();
             }
             dots.setPoint(dots.count() - 2, 70, -0.6);
             for (int i = 0; i < 100; ++i) {
                 dots.add(i, 0.5 - 0.01 * i);
                 if (i % 10 == 0) widget.updateChanged();
             }
         }, true},
        {"points replaced past the painted ones after an update", [&] {
             std::vector<double> x;
             std::vector<double> y;
             for (std::size_t i = 0; i < dots.count(); ++i) {
                 x.push_back(dots.point(i).x());
                 y.push_back(dots.point(i).y());
             }
             std::vector<QRgb> colors;
             for (std::size_t i = 0; i < dots.count(); ++i) colors.push_back(dots.colorOf(i));
             x.push_back(25);
             y.push_back(0.8);
             // The added point is asked for, then replaced through setPoints before it is painted.
             // Only the last point differs, moved to (85, -0.3) and keeping its colour.
             dots.add(25, 0.8);
             widget.updateChanged();
             x.back() = 85;
             y.back() = -0.3;
             colors.push_back(dots.colorOf(dots.count() - 1));
             dots.setPoints(x, y, colors);
         }, true},
        {"a bar higher, one lower", [&] {
             bars.setHeights({0.2, 0.9, 0.1, 0.4, 0.3});
         }, true},
        {"a bar gone", [&] { bars.setHeights({0.2, 0.9, 0.0, 0.4, 0.3}); }, true},
        {"more bars", [&] { bars.setHeights({0.2, 0.9, 0.0, 0.4, 0.3, 0.5, 0.6}); }, true},
        {"waveforms added at the bottom", [&] {
             // Inserting at the front puts the newest waveforms at the bottom of the stack.
             waves.insert(waves.begin(), newWave(-0.7));
             waves.insert(waves.begin(), newWave(0.9));
             showWaves();
         }, true},
        {"the oldest waveforms gone", [&] {
             // Dropping from the end removes the oldest waveforms.
             waves.resize(waves.size() - 3);
             showWaves();
         }, true},
        {"waveforms added and the oldest gone", [&] {
             waves.insert(waves.begin(), newWave(0.45));
             waves.pop_back();
             showWaves();
         }, true},
        {"the same waveforms again", [&] { showWaves(); }, false},
        {"waveforms added, then all but the two newest gone before a paint", [&] {
             for (int i = 0; i < 3; ++i) waves.insert(waves.begin(), newWave(0.3 + 0.2 * i));
             showWaves();
             waves.resize(2);
             showWaves();
         }, true},
        {"the rectangle moved", [&] { shape.setCorners(10, 0.2, 30, -0.9); }, true},
        {"the rectangle hidden", [&] { shape.setVisible(false); }, true},
        {"the rectangle shown", [&] { shape.setVisible(true); }, true},
        {"the points' colour", [&] { dots.setColor(Qt::cyan); }, true},
        {"the vertical range", [&] { model.axis(LeftAxis).setRange(-2, 2); }, true},
        {"the size", [&] { widget.resize(480, 340); }, true},
        {"a point added after a resize", [&] { dots.add(5, 1.5); }, true},
    };
    // Every row takes the same path: change, one updateChanged and then processEvents. A paint
    // must happen exactly when expected. After it, the screen must equal a grab of the whole
    // chart. The final processEvents handles what redrawAll asked for before the next row.
    for (const ChangeRow& row : rows) {
        SCOPED_TRACE(row.what);
        row.change();
        paints = 0;
        widget.updateChanged();
        QApplication::processEvents();
        EXPECT_EQ(paints > 0, row.expected);
        const QImage shown = OnScreen(widget);
        ASSERT_FALSE(shown.isNull());
        widget.redrawAll();
        EXPECT_TRUE(widget.grab().toImage().convertToFormat(QImage::Format_RGB32) == shown);
        QApplication::processEvents();
    }
}

// Collects the regions of the paint events of the widget it watches.
struct PaintRegions : QObject {
    std::vector<QRegion> regions;
    bool eventFilter(QObject*, QEvent* event) override {
        // Each paint's region is kept, so the test can count its rectangles and check which points
        // it covers.
        if (event->type() == QEvent::Paint) regions.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

// A few changes are painted where they are; many scattered ones, also when asked for in several updates
// before one paint, through a few rectangles at most (a clip of many costs more to paint through than the
// pixels between them).
TEST_F(ChartWidgetTest, ManyScatteredChangesArePaintedThroughAFewRectangles) {
    auto& dots = widget.model().addSeries<PointSeries>();
    widget.show();
    QApplication::processEvents();
    PaintRegions painted;
    widget.installEventFilter(&painted);
    // Multiplying by 37 and 53 modulo 97 and 181 spreads the points across the plot while keeping
    // them repeatable. For example, i = 1 with seed 0 gives (38.5, -0.37). All x values fall in
    // 1.5..97.5 and all y values in -0.9..0.9.
    const auto scattered = [](int n, int seed) {
        std::vector<QPointF> points;
        for (int i = 0; i < n; ++i) points.emplace_back((37 * (i + seed)) % 97 + 1.5, ((53 * (i + seed)) % 181) / 100.0 - 0.9);
        return points;
    };
    struct Row {
        const char* what;
        std::vector<std::vector<QPointF>> updates;
        int rectangles;  // 0: a few
    };
    constexpr int kFew = 8;
    const Row rows[] = {
        {"two points far apart", {{{10, 0.8}, {90, -0.8}}}, 2},
        {"twenty points scattered", {scattered(20, 0)}, 1},
        {"twenty points in four updates before one paint",
         {scattered(5, 1), scattered(5, 6), scattered(5, 11), scattered(5, 16)}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        painted.regions.clear();
        for (const auto& update : row.updates) {
            for (const QPointF& p : update) dots.add(p.x(), p.y());
            widget.updateChanged();
        }
        QApplication::processEvents();
        // All updates of a row are asked for before processEvents, so they must arrive as one
        // paint. Every added point's pixel must lie inside its region.
        ASSERT_EQ(painted.regions.size(), 1u);
        const QRegion& region = painted.regions.front();
        if (row.rectangles > 0) {
            EXPECT_EQ(region.rectCount(), row.rectangles);
        } else {
            EXPECT_LE(region.rectCount(), kFew);
        }
        for (const auto& update : row.updates) {
            for (const QPointF& p : update) EXPECT_TRUE(region.contains(at(p.x(), p.y())));
        }
    }
}

// A chart of points at a place in a window of 620 x 440.
struct ChartInWindow {
    // window is declared before chart, so it is built first and destroyed last. That lets chart
    // leave its parent before the parent deletes its children.
    QWidget window;
    ChartWidget chart{&window};
    PointSeries& dots;
    // chart is already constructed when dots is bound to the series its model owns.
    explicit ChartInWindow(const QRect& place) : dots(chart.model().addSeries<PointSeries>()) {
        window.resize(620, 440);
        chart.setGeometry(place);
        chart.model().axis(BottomAxis).setRange(0, 100);
        chart.model().axis(LeftAxis).setRange(-1, 1);
    }
};

// A chart away from its window's corner keeps a changed background from what its whole paint left on screen,
// and the paints of what changed after it show what a paint of the whole chart shows.
TEST(ChartWidgetPlacedTest, KeepsAChangedBackgroundFromItsOwnPlaceOnScreen) {
    // The offset from the window's corner means window and widget coordinates differ. OnScreen and
    // the kept background must account for that difference.
    ChartInWindow placed(QRect(37, 23, 500, 350));
    ChartWidget& chart = placed.chart;
    PointSeries& dots = placed.dots;
    placed.window.show();
    QApplication::processEvents();
    const std::function<void()> steps[] = {
        [&] { chart.model().setTitle("Cluster 1"); },
        [&] { dots.add(10, 0.5); },
        [&] { dots.add(60, -0.5); },
        [&] { chart.model().setTitle("Cluster 2"); },
        [&] { dots.add(30, 0.2); },
    };
    const std::size_t before = chart.background().drawings();
    for (const auto& step : steps) {
        step();
        chart.updateChanged();
        QApplication::processEvents();
        const QImage shown = OnScreen(chart);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(chart.grab().toImage().convertToFormat(QImage::Format_RGB32) == shown);
    }
    // Once per title, and never drawn for it.
    EXPECT_EQ(chart.background().drawings() - before, 2u);
}

// A chart partly covered by another window shows every change where it shows, also after a change that paints
// it whole, and all of it once uncovered.
TEST(ChartWidgetCoveredTest, ShowsEveryChangeWhereItShowsAndAllOnceUncovered) {
    // The cover is a sibling child that hides the chart from x = 300 on. With autoFillBackground
    // it paints opaquely over that part. The range change in the steps repaints the whole chart
    // while it is covered.
    ChartInWindow placed(QRect(0, 0, 500, 350));
    QWidget& window = placed.window;
    ChartWidget& chart = placed.chart;
    PointSeries& dots = placed.dots;
    QWidget cover(&window);
    cover.setAutoFillBackground(true);
    cover.setGeometry(300, 0, 300, 400);
    window.show();
    QApplication::processEvents();
    const std::function<void()> steps[] = {
        [&] { dots.add(10, 0.5); },
        [&] { chart.model().axis(LeftAxis).setRange(-2, 2); },
        [&] { dots.add(20, -0.5); },
        [&] { dots.add(90, 0.2); },
        [&] { dots.add(30, 1.5); },
    };
    int paints = 0;
    PaintCounter counter(paints);
    chart.installEventFilter(&counter);
    for (const auto& step : steps) {
        step();
        chart.updateChanged();
        QApplication::processEvents();
    }
    // Nothing is left to paint: no paint asks for another.
    paints = 0;
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(paints, 0);
    // Hiding the cover exposes the rest of the chart. The screen must then match a grab of the
    // whole chart.
    cover.hide();
    QApplication::processEvents();
    const QImage shown = OnScreen(chart);
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(chart.grab().toImage().convertToFormat(QImage::Format_RGB32) == shown);
}

// The lamp sits right of the subtitle's centre and within 2 pixels of its vertical centre. It
// keeps the colour it was given.
TEST_F(ChartWidgetTest, LampSitsBesideTheSubtitle) {
    widget.model().setSubtitle("Clipping:");
    widget.lamp().show();
    widget.lamp().setColor(Qt::red);
    widget.relayout();
    const QRect subtitle = widget.model().geometry().subtitle;
    EXPECT_GT(widget.lamp().x(), subtitle.center().x());
    EXPECT_NEAR(widget.lamp().geometry().center().y(), subtitle.center().y(), 2);
    EXPECT_EQ(widget.lamp().color(), QColor(Qt::red));
}

}  // namespace
}  // namespace vorlix::platform::chart
