// Axis mapping (linear, logarithmic, offsets), automatic and custom labels, value formats.
#include "platform/chart/Axis.h"
#include "platform/chart/ValueFormat.h"

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// Test names from the case names: letters and digits, everything else '_'.
const auto caseName = [](const auto& info) {
    // gtest accepts only letters, digits and '_' in parameter names, so "log with offsets 20"
    // becomes "log_with_offsets_20". The cast to unsigned char keeps isalnum defined for bytes
    // above 127.
    std::string n = info.param.name;
    for (char& ch : n) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return n;
};

// One mapping check: axis setup, a value and the pixel it must land on.
struct MappingCase {
    const char* name;
    bool log;
    double minimum, maximum;
    // Pixel ends of the axis. The end may be smaller than the start, as for a vertical axis whose
    // minimum sits at the bottom.
    double spanStart, spanEnd;
    // Pixel distances kept free inside each span end. Case "linear with offsets" maps 0..10 onto
    // 20..980 of 0..1000, so value 10 gives 980.
    int minOffset, maxOffset;
    double value;
    double pixel;
};

class AxisMapping : public ::testing::TestWithParam<MappingCase> {};

// Builds a horizontal axis from one case, applying range, scale, span and offsets in that order.
Axis makeAxis(const MappingCase& c) {
    Axis a(AxisOrientation::Horizontal);
    a.setRange(c.minimum, c.maximum);
    a.setLogarithmic(c.log);
    a.setPixelSpan(c.spanStart, c.spanEnd);
    a.setOffsets(c.minOffset, c.maxOffset);
    return a;
}

TEST_P(AxisMapping, ValueToPixelAndBack) {
    const MappingCase& c = GetParam();
    const Axis a = makeAxis(c);
    EXPECT_NEAR(a.toPixel(c.value), c.pixel, 1e-9) << c.name;
    // The way back is skipped for values at or below zero on a log axis, because they all map to
    // the minimum end. In "log zero lies at the minimum end", 0 gives pixel 50, which reads back
    // as 10, not 0.
    if (!c.log || c.value > 0.0) {
        EXPECT_NEAR(a.toValue(c.pixel), c.value, 1e-9 * std::max(1.0, std::abs(c.value))) << c.name;
    }
}

// "log vertical": 1e-7..100 spans 9 decades and 1 lies 7 decades up. The span runs from 600 to 0,
// so the pixel is 600 - 600 * 7/9.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisMapping,
    ::testing::Values(
        MappingCase{"linear start", false, 0, 100, 0, 1000, 0, 0, 0, 0},
        MappingCase{"linear quarter", false, 0, 100, 0, 1000, 0, 0, 25, 250},
        MappingCase{"linear beyond the maximum", false, 0, 100, 0, 1000, 0, 0, 150, 1500},
        MappingCase{"linear negative range", false, -1, 1, 10, 210, 0, 0, 0, 110},
        MappingCase{"vertical span runs upwards", false, -1, 1, 500, 100, 0, 0, 0.5, 200},
        MappingCase{"linear with offsets", false, 0, 10, 0, 1000, 20, 20, 10, 980},
        MappingCase{"log decade", true, 10, 10000, 0, 300, 0, 0, 100, 100},
        MappingCase{"log maximum", true, 10, 10000, 0, 300, 0, 0, 10000, 300},
        MappingCase{"log with offsets 20", true, 10, 1000, 0, 1000, 20, 20, 10, 20},
        MappingCase{"log with offsets at maximum", true, 10, 1000, 0, 1000, 20, 20, 1000, 980},
        MappingCase{"log zero lies at the minimum end", true, 10, 1000, 50, 250, 0, 0, 0, 50},
        MappingCase{"log negative lies at the minimum end", true, 10, 1000, 50, 250, 0, 0, -5, 50},
        MappingCase{"log vertical", true, 1e-7, 100, 600, 0, 0, 0, 1, 600 - 600 * 7.0 / 9.0}),
    caseName);

// Pixel 440 is the middle of 40..840. On a log axis the middle holds the geometric mean of the
// ends, sqrt(100 * 22050), about 1485.
TEST(AxisLog, MiddlePixelIsTheGeometricMiddle) {
    Axis a(AxisOrientation::Horizontal);
    a.setRange(100, 22050);
    a.setLogarithmic(true);
    a.setPixelSpan(40, 840);
    EXPECT_NEAR(a.toValue(440), std::sqrt(100.0 * 22050.0), 1e-6);
}

// With minimum 0 and maximum 100, the mapped minimum becomes 0.1, three decades below 100. With
// both ends negative, the mapping falls back to 1..10, and a reversed span over it still gives a
// finite pixel.
TEST(AxisLog, RangeWithoutPositiveMinimumKeepsThreeDecades) {
    Axis a(AxisOrientation::Vertical);
    a.setLogarithmic(true);
    a.setRange(0, 100);
    EXPECT_DOUBLE_EQ(a.mappedMinimum(), 0.1);
    a.setRange(-5, -1);
    EXPECT_DOUBLE_EQ(a.mappedMinimum(), 1.0);
    EXPECT_DOUBLE_EQ(a.mappedMaximum(), 10.0);
    a.setPixelSpan(100, 0);
    EXPECT_TRUE(std::isfinite(a.toPixel(3)));
}

// Only the automatic maximum follows applyDataRange, because the minimum was set fixed at 0. After
// setRange, the data range -10..10 leaves 2..5 in place, so setRange fixes both ends.
TEST(AxisRange, AutomaticEndsFollowTheData) {
    Axis a(AxisOrientation::Vertical);
    a.setMinimum(0);
    a.setAutomaticMaximum(true);
    a.applyDataRange(3, 17);
    EXPECT_EQ(a.minimum(), 0);
    EXPECT_EQ(a.maximum(), 17);
    a.applyDataRange(0, 0);  // an empty histogram: the maximum keeps a usable range
    EXPECT_EQ(a.maximum(), 1);
    a.setRange(2, 5);
    a.applyDataRange(-10, 10);  // fixed axes ignore data
    EXPECT_EQ(a.minimum(), 2);
    EXPECT_EQ(a.maximum(), 5);
}

// Pulls out the label values in order so they can be compared as one vector.
std::vector<double> values(const std::vector<AxisLabel>& labels) {
    std::vector<double> v;
    for (const AxisLabel& l : labels) v.push_back(l.value);
    return v;
}

// Pulls out the label texts in order, the companion of values().
std::vector<QString> texts(const std::vector<AxisLabel>& labels) {
    std::vector<QString> t;
    for (const AxisLabel& l : labels) t.push_back(l.text);
    return t;
}

// `span` is the pixel length from 0, and `spacing` is passed to labels(). In "dense space widens
// the step", 100 px with spacing 40 gives step 500, since step 200 would put labels only 20 px
// apart.
struct LabelCase {
    const char* name;
    bool log;
    double minimum, maximum, increment;
    double span, spacing;
    std::vector<double> expected;
};

class AxisAutomaticLabels : public ::testing::TestWithParam<LabelCase> {};

// Label values are compared with a tolerance relative to their size, so 1e-7 and 10000 are each
// checked to about nine digits.
TEST_P(AxisAutomaticLabels, ValuesMatch) {
    const LabelCase& c = GetParam();
    Axis a(AxisOrientation::Horizontal);
    a.setRange(c.minimum, c.maximum);
    a.setLogarithmic(c.log);
    a.setIncrement(c.increment);
    a.setPixelSpan(0, c.span);
    const std::vector<double> got = values(a.labels(c.spacing));
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-9 * std::max(1.0, c.expected[i])) << c.name;
}

// "increment multiplied when too dense": increment 1 over 100 px with spacing 20 becomes 200,
// giving five gaps of 20 px. "log narrow range falls back to steps": 3.1..3.9 is too short for
// decade multiples and gets linear 0.2 steps.
INSTANTIATE_TEST_SUITE_P(
    Cases, AxisAutomaticLabels,
    ::testing::Values(
        LabelCase{"hundreds", false, 0, 1000, 0, 1000, 100, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        LabelCase{"dense space widens the step", false, 0, 1000, 0, 100, 40, {0, 500, 1000}},
        LabelCase{"increment kept when it fits", false, 0, 1, 0.3, 1000, 10, {0, 0.3, 0.6, 0.9}},
        LabelCase{"increment multiplied when too dense", false, 0, 1000, 1, 100, 20, {0, 200, 400, 600, 800, 1000}},
        LabelCase{"negative range crosses zero exactly", false, -1, 1, 0, 200, 40, {-1, -0.5, 0, 0.5, 1}},
        LabelCase{"empty range", false, 3, 3, 0, 200, 40, {3}},
        LabelCase{"log decades with multiples", true, 10, 10000, 0, 600, 26,
                  {10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000}},
        LabelCase{"log decades only", true, 1e-7, 100, 0, 450, 40, {1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1, 10, 100}},
        LabelCase{"log within one decade", true, 2, 8, 0, 600, 100, {2, 5}},
        LabelCase{"log one and a half decades", true, 250, 8000, 0, 500, 41, {500, 1000, 2000, 5000}},
        LabelCase{"log every second decade", true, 1e-6, 1e6, 0, 240, 40, {1e-6, 1e-4, 1e-2, 1, 1e2, 1e4, 1e6}},
        LabelCase{"log narrow range falls back to steps", true, 3.1, 3.9, 0, 600, 100, {3.2, 3.4, 3.6, 3.8}}),
    caseName);

// Labels and end texts asked for again after any change of what they are made from are those of an axis set up
// afresh, also when asked at two spacings in turn as a chart asks.
TEST(AxisAutomaticLabels, FollowEveryChangeOfWhatTheyAreMadeFrom) {
    using Change = std::function<void(Axis&)>;
    // Changes pile up: each row's change is applied on top of all the rows before it.
    struct Row {
        const char* what;
        Change change;
        double spacing;
    };
    const Row rows[] = {
        {"first labels", [](Axis& a) { a.setRange(0, 100); a.setPixelSpan(0, 500); }, 40},
        {"the maximum", [](Axis& a) { a.setMaximum(37); }, 40},
        {"the minimum", [](Axis& a) { a.setMinimum(-12); }, 40},
        {"the spacing asked for", [](Axis&) {}, 90},
        {"the pixel span", [](Axis& a) { a.setPixelSpan(0, 120); }, 90},
        {"the offsets", [](Axis& a) { a.setOffsets(30, 40); }, 20},
        {"the increment", [](Axis& a) { a.setIncrement(3); }, 20},
        {"the value format", [](Axis& a) { a.setValueFormat("0.00"); }, 20},
        {"logarithmic", [](Axis& a) { a.setLogarithmic(true); a.setRange(0.5, 8000); }, 20},
        {"linear again", [](Axis& a) { a.setLogarithmic(false); }, 20},
        {"custom labels", [](Axis& a) { a.setCustomLabels({{1000, "1k"}}); }, 20},
        {"automatic again", [](Axis& a) { a.setCustomLabels({}); }, 20},
    };
    // `kept` takes each change in turn, while `fresh` is rebuilt from every change so far. Any
    // label state in `kept` that misses a change then shows up as a difference.
    Axis kept(AxisOrientation::Horizontal);
    std::vector<Change> applied;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        row.change(kept);
        applied.push_back(row.change);
        Axis fresh(AxisOrientation::Horizontal);
        for (const Change& change : applied) change(fresh);
        // Asking at a second spacing and then the first again checks that labels kept for one
        // spacing are not returned for the other.
        for (const double spacing : {row.spacing, row.spacing / 3, row.spacing}) {
            EXPECT_EQ(kept.labels(spacing), fresh.labels(spacing)) << spacing;
        }
        EXPECT_EQ(kept.endTexts(), fresh.endTexts());
    }
}

// The range 5..100 drops the custom labels at 1 and 200. The label at 50 with empty text stays as
// a label.
TEST(AxisCustomLabels, ReplaceAutomaticOnesInsideTheRange) {
    Axis a(AxisOrientation::Horizontal);
    a.setRange(5, 100);
    a.setPixelSpan(0, 500);
    a.setCustomLabels({{1, "1"}, {10, "10"}, {50, ""}, {100, "100"}, {200, "200"}});
    EXPECT_EQ(values(a.labels(20)), (std::vector<double>{10, 50, 100}));
    EXPECT_EQ(texts(a.labels(20)), (std::vector<QString>{"10", "", "100"}));
    a.clearCustomLabels();
    // Back to automatic labels, 500 px over 5..100 at spacing 100 gives step 20, about 105 px
    // apart. The first multiple of 20 inside the range is 20.
    EXPECT_EQ(a.labels(100).front().value, 20);
}

// On this log axis, -10 and 0 are dropped while 1 stays, since 1 is the mapped minimum itself.
TEST(AxisCustomLabels, LogAxisDropsLabelsAtOrBelowZero) {
    Axis a(AxisOrientation::Horizontal);
    a.setLogarithmic(true);
    a.setRange(0, 1000);  // maps 1 .. 1000
    a.setPixelSpan(0, 500);
    a.setCustomLabels({{-10, "-10"}, {0, "0"}, {1, "1"}, {100, "100"}});
    EXPECT_EQ(values(a.labels(20)), (std::vector<double>{1, 100}));
}

struct FormatCase {
    const char* picture;
    double value;
    const char* expected;
};

// As the cases show, '0' forces a digit, '#' drops it, and the rounded -0.01 prints without a
// minus sign. The empty picture gives three decimals, and the '#,##0' picture prints no group
// separator.
TEST(ValueFormat, PicturesAsTheWindowsUseThem) {
    const FormatCase cases[] = {
        {"###0.###", 1.23456, "1.235"},
        {"###0.###", 2.0, "2"},
        {"###0.###", -1.5, "-1.5"},
        {"###0.###", 12345.0, "12345"},
        {"0.0", 3.0, "3.0"},
        {"0.0", -0.01, "0.0"},
        {"0.00", 21.533, "21.53"},
        {"0.00", 0.0, "0.00"},
        {"#,##0.#############", 12345.5, "12345.5"},
        {"#,##0.#############", -140.0, "-140"},
        {"", 0.1234, "0.123"},
        {"#.##", 0.5, ".5"},
        {"0", 2.4, "2"},
    };
    for (const FormatCase& c : cases) EXPECT_EQ(ValueFormat(c.picture).format(c.value), c.expected) << c.picture << " " << c.value;
}

}  // namespace
}  // namespace vorlix::platform::chart
