// Chart layout and mapping on every axis, band axes, linked axes, ranges, hit tests, zoom, labels.
#include "platform/chart/AxisRangeStore.h"
#include "platform/chart/BubbleSeries.h"
#include "platform/chart/ChartModel.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/testsupport/TempFolder.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <string>

#include "platform/core/IniFile.h"

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// Every ChartModelTest lays its chart out at this size through lay(), so the plot rectangle the
// tests read comes from these 600 by 400 pixels.
const QSize kSize(600, 400);

// A chart laid out with fixed text metrics: 7 pixels per character, 13 per line.
class ChartModelTest : public ::testing::Test {
protected:
    // Each test calls this after setting up its axes and series and before it reads plotRect, maps
    // values to pixels or hit-tests. The zoom test calls it a second time to show that zoomed
    // ranges survive a layout.
    void lay() { chart.layout(kSize); }
    ChartModel chart;
};

// Covers linear and logarithmic axes in both directions. Each case maps a value to a pixel with
// pixelOf and then maps the pixel back with valueAt.
TEST_F(ChartModelTest, EveryAxisMapsBothWays) {
    chart.axis(LeftAxis).setRange(-1, 1);
    chart.axis(BottomAxis).setRange(0, 350);
    chart.axis(TopAxis).setRange(100, 22050);
    chart.axis(TopAxis).setLogarithmic(true);
    chart.axis(RightAxis).setRange(1e-7, 100);
    chart.axis(RightAxis).setLogarithmic(true);
    lay();
    const QRect plot = chart.plotRect();
    // The layout must leave a plot big enough for the pixel positions below to be distinct.
    ASSERT_GT(plot.width(), 300);
    ASSERT_GT(plot.height(), 200);
    struct Case {
        AxisId axis;
        double value;
        double pixel;
    };
    // QRect::right() is left + width - 1, so the +1 gives the edge one past the last column. The
    // horizontal axes span the full width from xl to xr.
    const double xl = plot.left();
    const double xr = plot.right() + 1;
    // Vertical axes put their minimum at yb and their maximum at yt. yb is likewise one past
    // plot.bottom().
    const double yt = plot.top();
    const double yb = plot.bottom() + 1;
    // On a log axis the pixel midpoint holds the geometric mean: sqrt(100 * 22050) sits halfway
    // across TopAxis. RightAxis spans 1e-7 to 100, which is nine decades. The value 1 lies seven
    // decades above 1e-7, so its pixel is 7/9 of the height up from yb.
    const Case cases[] = {
        {LeftAxis, -1, yb},
        {LeftAxis, 1, yt},
        {LeftAxis, 0, (yt + yb) / 2},
        {BottomAxis, 0, xl},
        {BottomAxis, 350, xr},
        {BottomAxis, 175, (xl + xr) / 2},
        {TopAxis, 100, xl},
        {TopAxis, 22050, xr},
        {TopAxis, std::sqrt(100.0 * 22050.0), (xl + xr) / 2},
        {RightAxis, 1e-7, yb},
        {RightAxis, 100, yt},
        {RightAxis, 1, yb - (yb - yt) * 7.0 / 9.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(chart.pixelOf(c.axis, c.value), c.pixel, 1e-6) << c.axis << " " << c.value;
        // The tolerance grows with the value's magnitude above 1, so 22050 may be off by about
        // 2.2e-5.
        EXPECT_NEAR(chart.valueAt(c.axis, c.pixel), c.value, 1e-9 * std::max(1.0, std::abs(c.value))) << c.axis;
    }
}

// Three custom axes each take a third of the plot, given in percent from the top. Offsets (0, 10)
// put each band's minimum at its bottom edge and its maximum 10 pixels below its top edge. A point
// 2 pixels left of the plot at a band's middle height hits that band's axis.
TEST_F(ChartModelTest, StackedBandsShareThePlotHeight) {
    chart.axis(LeftAxis).setVisible(false);
    const int n = 3;
    std::vector<AxisId> bands;
    double start = 0.0;
    for (int i = 0; i < n; ++i) {
        const AxisId id = chart.addCustomAxis();
        const double end = start + 100.0 / n;
        chart.axis(id).setBand(start, end);
        chart.axis(id).setRange(0, 10);
        chart.axis(id).setOffsets(0, 10);
        chart.axis(id).setLabelsVisible(false);
        start = end;
        bands.push_back(id);
    }
    lay();
    const QRect plot = chart.plotRect();
    const double height = plot.height();
    for (int i = 0; i < n; ++i) {
        const double top = plot.top() + height * i / n;
        const double bottom = plot.top() + height * (i + 1) / n;
        EXPECT_NEAR(chart.pixelOf(bands[i], 0), bottom, 1e-9) << i;
        EXPECT_NEAR(chart.pixelOf(bands[i], 10), top + 10, 1e-9) << i;  // maximum offset 10 pixels
        EXPECT_NEAR(chart.valueAt(bands[i], bottom), 0, 1e-9) << i;
        const QPointF inBand(plot.left() - 2, (top + bottom) / 2);
        EXPECT_EQ(chart.axisAt(inBand), bands[i]) << i;
    }
    // Removing the custom axes leaves only the four standard ones.
    chart.clearCustomAxes();
    EXPECT_EQ(chart.axisCount(), 4);
}

// TopAxis takes its range from BottomAxis through the function at each layout. 350 ms * 44.1 gives
// 15435, and 100..200 ms gives 4410..8820. Because the two axes stay proportional, half of 15435
// falls on the same pixel as 175 ms.
TEST_F(ChartModelTest, SamplesAxisFollowsTheMillisecondAxis) {
    chart.axis(BottomAxis).setRange(0, 350);
    chart.axis(TopAxis).setVisible(true);
    chart.linkAxis(TopAxis, BottomAxis, [](double ms) { return std::round(ms * 44.1); });
    lay();
    EXPECT_EQ(chart.axis(TopAxis).maximum(), 15435);
    EXPECT_NEAR(chart.pixelOf(TopAxis, 15435.0 / 2), chart.pixelOf(BottomAxis, 175), 1e-9);
    chart.axis(BottomAxis).setRange(100, 200);
    lay();
    EXPECT_EQ(chart.axis(TopAxis).minimum(), 4410);
    EXPECT_EQ(chart.axis(TopAxis).maximum(), 8820);
}

// Ten bins over 0..100 are each 10 wide. The values 1, 2 and 3 all fall into bin 0, giving a count
// of 3, and 55 makes a count of 1 in bin 5. The automatic maximum therefore becomes 3 over the
// fixed minimum 0. The bottom axis follows the bin range.
TEST_F(ChartModelTest, AutomaticMaximumOverFixedMinimum) {
    auto& bars = chart.addSeries<HistogramSeries>();
    bars.setBinRange(0, 100);
    bars.setBinCount(10);
    bars.setSourceValues({1, 2, 3, 55});
    chart.axis(LeftAxis).setMinimum(0);
    chart.axis(LeftAxis).setAutomaticMaximum(true);
    auto& hidden = chart.addSeries<LineSeries>();
    hidden.setValues({1000});
    // The value 1000 would raise the automatic maximum if this series were visible.
    hidden.setVisible(false);  // hidden series do not range the axes
    lay();
    EXPECT_EQ(chart.axis(LeftAxis).minimum(), 0);
    EXPECT_EQ(chart.axis(LeftAxis).maximum(), 3);
    EXPECT_EQ(chart.axis(BottomAxis).minimum(), 0);
    EXPECT_EQ(chart.axis(BottomAxis).maximum(), 100);
}

// A point on the plot's left edge counts as inside but not strictly inside. Points just outside
// the edge of a visible axis fall in that axis' zone. Points outside a hidden axis fall in no
// zone.
TEST_F(ChartModelTest, PlotAndAxisZones) {
    chart.axis(LeftAxis).setRange(0, 1);
    chart.axis(BottomAxis).setRange(0, 1);
    chart.axis(BottomAxis).setTitle("Time [ms]");
    lay();
    const QRect plot = chart.plotRect();
    struct Case {
        QPointF at;
        bool inside, strictly;
        std::optional<AxisId> axis;
    };
    const Case cases[] = {
        {QPointF(plot.center()), true, true, std::nullopt},
        {QPointF(plot.left(), plot.center().y()), true, false, std::nullopt},
        {QPointF(plot.left() - 5, plot.center().y()), false, false, LeftAxis},
        {QPointF(plot.center().x(), plot.bottom() + 8), false, false, BottomAxis},
        {QPointF(plot.center().x(), plot.top() - 3), false, false, std::nullopt},  // top axis hidden
        {QPointF(plot.right() + 5, plot.center().y()), false, false, std::nullopt},  // right axis hidden
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart.insidePlot(c.at), c.inside) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(chart.strictlyInsidePlot(c.at), c.strictly) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(chart.axisAt(c.at), c.axis) << c.at.x() << "," << c.at.y();
    }
}

// nearestPoint returns the index of a bubble. Indices 1 and 2 both sit at x = 4, so the tie goes
// to the lower index. At (7, 0) the bubble at x = 8 is nearest. Where both rectangles cover a
// point, shapeAt returns the one added later. Hidden and removed shapes are never returned.
TEST_F(ChartModelTest, NearestBubbleAndTopmostShape) {
    chart.axis(LeftAxis).setRange(0, 10);
    chart.axis(BottomAxis).setRange(0, 10);
    auto& bubbles = chart.addSeries<BubbleSeries>();
    for (double x : {2.0, 4.0, 4.0, 8.0}) bubbles.add(x, 5);
    auto& wide = chart.addSeries<ShapeSeries>();
    // These corners span 1..9 on both axes, so (9.5, 9.5) is outside them.
    wide.setCorners(9, 9, 1, 1);  // corners in either order
    auto& narrow = chart.addSeries<ShapeSeries>();
    narrow.setCorners(3, 3, 5, 5);
    lay();
    const auto at = [&](double x, double y) { return QPointF(chart.pixelOf(BottomAxis, x), chart.pixelOf(LeftAxis, y)); };
    EXPECT_EQ(chart.nearestPoint(bubbles, at(4.2, 6)), 1u);  // bubbles 1 and 2 coincide: the first wins
    EXPECT_EQ(chart.nearestPoint(bubbles, at(7, 0)), 3u);
    EXPECT_EQ(chart.shapeAt(at(4, 4)), &narrow);
    EXPECT_EQ(chart.shapeAt(at(2, 2)), &wide);
    EXPECT_EQ(chart.shapeAt(at(9.5, 9.5)), nullptr);
    narrow.setVisible(false);
    EXPECT_EQ(chart.shapeAt(at(4, 4)), &wide);
    chart.removeSeries(wide);
    EXPECT_EQ(chart.shapeAt(at(2, 2)), nullptr);
    // After the removal the bubbles and the narrow shape remain.
    EXPECT_EQ(chart.seriesCount(), 2u);
}

// zoomTo turns a pixel rectangle back into axis ranges: 20..60 on the bottom axis and 10..40 on
// the left axis. While zoomed, the left axis' automatic maximum does not pull it back to the
// data's 50. One undo restores the ranges and the automatic flags. A second undo returns false
// because there is nothing left to undo.
TEST_F(ChartModelTest, ZoomAndUndoRestoreRangesAndAutomaticEnds) {
    chart.axis(BottomAxis).setRange(0, 100);
    chart.axis(LeftAxis).setMinimum(0);
    chart.axis(LeftAxis).setAutomaticMaximum(true);
    chart.addSeries<LineSeries>().setData({0, 100}, {0, 50});
    lay();
    const QRectF pixels(QPointF(chart.pixelOf(BottomAxis, 20), chart.pixelOf(LeftAxis, 40)),
                        QPointF(chart.pixelOf(BottomAxis, 60), chart.pixelOf(LeftAxis, 10)));
    chart.zoomTo(pixels);
    EXPECT_NEAR(chart.axis(BottomAxis).minimum(), 20, 1e-9);
    EXPECT_NEAR(chart.axis(BottomAxis).maximum(), 60, 1e-9);
    EXPECT_NEAR(chart.axis(LeftAxis).minimum(), 10, 1e-9);
    EXPECT_NEAR(chart.axis(LeftAxis).maximum(), 40, 1e-9);
    lay();  // zoomed axes stay put
    EXPECT_NEAR(chart.axis(LeftAxis).maximum(), 40, 1e-9);
    EXPECT_TRUE(chart.undoZoom());
    EXPECT_FALSE(chart.undoZoom());
    EXPECT_EQ(chart.axis(BottomAxis).minimum(), 0);
    EXPECT_EQ(chart.axis(BottomAxis).maximum(), 100);
    EXPECT_TRUE(chart.axis(LeftAxis).automaticMaximum());
    EXPECT_FALSE(chart.axis(LeftAxis).automaticMinimum());
}

// An increment of 1 over 0..3 yields four labels, at 0, 1, 2 and 3. The callback replaces the text
// for 0..2 and returns an empty QString for 3. That label is kept with empty text.
TEST_F(ChartModelTest, LabelCallbackSubstitutesAndSuppresses) {
    chart.axis(BottomAxis).setRange(0, 3);
    chart.axis(BottomAxis).setIncrement(1);
    const std::vector<QString> names{"low", "mid", "high"};
    chart.setLabelCallback([&](AxisId axis, double value, QString& text) {
        if (axis != BottomAxis) return;
        const int k = static_cast<int>(value);
        text = k < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(k)] : QString();
    });
    lay();
    const std::vector<AxisLabel> labels = chart.axisLabels(BottomAxis);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(labels[1].text, "mid");
    EXPECT_EQ(labels[3].text, "");
}

// Only series that are both visible and shown in the legend become entries. The callback's
// replacement text wins over the series title.
TEST_F(ChartModelTest, LegendListsVisibleSeriesWithReplacedTexts) {
    auto& a = chart.addSeries<LineSeries>();
    a.setTitle("VS");
    auto& p = chart.addSeries<LineSeries>();
    p.setTitle("p");
    p.setVisible(false);
    auto& dummy = chart.addSeries<LineSeries>();
    dummy.setShowInLegend(false);
    chart.setLegendTextCallback([](std::size_t, QString& text) { text = "significant values"; });
    const auto entries = chart.legendEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, &a);
    EXPECT_EQ(entries[0].second, "significant values");
}

// Saving both axes gives the four keys XMin, XMax, YMin and YMax. On loading, each axis takes its
// range only when both of its keys are present. With XMax missing the bottom axis keeps 0..350,
// while the left axis takes -0.25..0.25.
TEST(AxisRangeStore, PairsAreAppliedOnlyWhenComplete) {
    ChartModel chart;
    chart.axis(BottomAxis).setRange(0, 350);
    chart.axis(LeftAxis).setRange(-1, 1);
    std::map<std::string, double, std::less<>> stored;
    for (const auto& [key, value] : AxisRangeStore::save(chart, true, true)) stored[key] = value;
    EXPECT_EQ(stored, (std::map<std::string, double, std::less<>>{{"XMin", 0}, {"XMax", 350}, {"YMin", -1}, {"YMax", 1}}));

    stored = {{"XMin", 0.5}, {"YMin", -0.25}, {"YMax", 0.25}};  // XMax missing
    const auto lookup = [&](std::string_view key) -> std::optional<double> {
        const auto it = stored.find(key);
        return it == stored.end() ? std::nullopt : std::optional<double>(it->second);
    };
    AxisRangeStore::load(chart, lookup, true, true);
    EXPECT_EQ(chart.axis(BottomAxis).minimum(), 0);
    EXPECT_EQ(chart.axis(LeftAxis).minimum(), -0.25);
    EXPECT_EQ(chart.axis(LeftAxis).maximum(), 0.25);
    // Saving only the X axis gives just its two keys.
    EXPECT_EQ(AxisRangeStore::save(chart, true, false).size(), 2u);
}

TEST(AxisRangeStore, RoundTripThroughAnIniSection) {
    const platform::test::TempFolder folder;
    IniFile ini(folder / "chart_axes.ini");
    // std::to_string writes six decimals, which keeps these whole values exact.
    const auto toText = [](double v) { return std::to_string(v); };
    // A text counts as a number only when from_chars succeeds and consumes the entire text. A
    // trailing character therefore makes it fail.
    const auto parse = [](std::string_view text) -> std::optional<double> {
        double v = 0.0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        return r.ec == std::errc() && r.ptr == text.data() + text.size() ? std::optional<double>(v) : std::nullopt;
    };
    ChartModel saved;
    saved.axis(BottomAxis).setRange(100, 22050);
    saved.axis(LeftAxis).setRange(0, 110);
    AxisRangeStore::saveToIni(saved, ini, "formSearchFree", true, true, toText);
    ini.WriteString("Epoches_0", "YMin", "-0.5");
    ini.WriteString("Epoches_0", "YMax", "abc");  // does not parse: the pair is left alone

    ChartModel loaded;
    // The first load below overwrites these values with 0..110 from the saved section.
    loaded.axis(LeftAxis).setRange(-1, 1);
    AxisRangeStore::loadFromIni(loaded, ini, "formSearchFree", true, true, parse);
    EXPECT_EQ(loaded.axis(BottomAxis).maximum(), 22050);
    EXPECT_EQ(loaded.axis(LeftAxis).maximum(), 110);
    // The Epoches_0 section has no X keys and its YMax does not parse. The left axis therefore
    // keeps 0..110 from the first load.
    AxisRangeStore::loadFromIni(loaded, ini, "Epoches_0", true, false, parse);
    EXPECT_EQ(loaded.axis(LeftAxis).minimum(), 0);
}

}  // namespace
}  // namespace vorlix::platform::chart
