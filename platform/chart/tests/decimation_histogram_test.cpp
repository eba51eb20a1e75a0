// Min/max decimation per pixel column, histogram binning and nearest-point hit tests.
#include "platform/chart/HistogramFunction.h"
#include "platform/chart/HitTest.h"
#include "platform/chart/MinMaxDecimator.h"

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

// Values that the decimator must keep for one pixel column: the y of its first and last point, and
// its lowest and highest y.
struct ColumnSummary {
    double first, last, low, high;
};

// Groups points by floor(x), their pixel column. The first point of a column sets all four fields,
// and each later point updates last, low and high, so the input must be in x order.
std::map<double, ColumnSummary> summarise(const std::vector<QPointF>& points) {
    std::map<double, ColumnSummary> columns;
    for (const QPointF& p : points) {
        const double c = std::floor(p.x());
        auto [it, fresh] = columns.try_emplace(c, ColumnSummary{p.y(), p.y(), p.y(), p.y()});
        if (fresh) continue;
        it->second.last = p.y();
        it->second.low = std::min(it->second.low, p.y());
        it->second.high = std::max(it->second.high, p.y());
    }
    return columns;
}

TEST(MinMaxDecimator, EveryColumnKeepsItsExtremesAndEnds) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(300.0, 80.0);
    std::vector<QPointF> line;
    // 48000 points spaced 900/48000 apart span x from 40 to just under 940, which is 900 columns
    // of about 53 points each.
    for (int i = 0; i < 48000; ++i) line.emplace_back(40.0 + i * (900.0 / 48000.0), noise(random));
    line[12345].setY(-5000.0);  // a single spike must survive
    const std::vector<QPointF> reduced = MinMaxDecimator::decimate(line);
    const auto before = summarise(line);
    const auto after = summarise(reduced);
    // Decimation may neither drop a column nor invent one.
    ASSERT_EQ(before.size(), after.size());
    // At most four points per column: first, last, minimum and maximum.
    EXPECT_LE(reduced.size(), 4 * before.size());
    for (const auto& [column, s] : before) {
        const ColumnSummary& r = after.at(column);
        EXPECT_EQ(r.low, s.low) << column;
        EXPECT_EQ(r.high, s.high) << column;
        EXPECT_EQ(r.first, s.first) << column;
        EXPECT_EQ(r.last, s.last) << column;
    }
}

TEST(MinMaxDecimator, SmallLines) {
    struct Case {
        std::vector<QPointF> in;
        std::vector<QPointF> out;
    };
    const Case cases[] = {
        {{}, {}},
        {{{1, 5}}, {{1, 5}}},
        // one column: first, max before min here, last
        {{{2.1, 3}, {2.2, 9}, {2.5, 1}, {2.9, 4}}, {{2.1, 3}, {2.2, 9}, {2.5, 1}, {2.9, 4}}},
        // the first point is the minimum: no repeat
        {{{2.1, 0}, {2.2, 9}, {2.5, 5}}, {{2.1, 0}, {2.2, 9}, {2.5, 5}}},
        // two columns of two points pass unchanged
        {{{0, 1}, {0.5, 2}, {1, 3}, {1.5, 4}}, {{0, 1}, {0.5, 2}, {1, 3}, {1.5, 4}}},
    };
    for (const Case& c : cases) EXPECT_EQ(MinMaxDecimator::decimate(c.in), c.out);
}

TEST(HistogramFunction, CountsIntoEqualBins) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        int bins;
        double lower, upper;
        std::vector<double> values;
        std::vector<double> counts;
    };
    // With 10 bins over 0 to 100, each bin is 10 wide. 0 and 9.999 fall in bin 0, 10 in bin 1, 30
    // in bin 3 and 70 in bin 7.
    const Case cases[] = {
        {"edges of bins belong to the upper bin", 10, 0, 100, {0, 9.999, 10, 30, 70}, {2, 1, 0, 1, 0, 0, 0, 1, 0, 0}},
        {"upper edge goes into the last bin", 4, 0, 1, {1.0}, {0, 0, 0, 1}},
        {"outside and non-finite values are skipped", 2, 0, 10, {-0.1, 10.1, nan, 5}, {0, 1}},
        {"period histogram", 5, 0, 1, {0.1, 0.15, 0.5, 0.99}, {2, 0, 1, 0, 1}},
        {"zero-width range counts nothing", 3, 5, 5, {5}, {0, 0, 0}},
        {"bin count below one becomes one", 0, 0, 10, {1, 2}, {2}},
    };
    for (const Case& c : cases) {
        HistogramFunction f;
        f.setBinCount(c.bins);
        // The one-millisecond test sets the range and bin count in the opposite order, so these
        // counts must hold either way.
        f.setRange(c.lower, c.upper);
        EXPECT_EQ(f.compute(c.values), c.counts) << c.name;
    }
}

TEST(HistogramFunction, EpochBinsOfOneMillisecond) {
    HistogramFunction f;
    f.setRange(0, 350);
    // 350 bins over 0 to 350 give a width of 1, so each whole millisecond from 0 to 349 lands in
    // its own bin.
    f.setBinCount(350);
    std::vector<double> times;
    for (int ms = 0; ms < 350; ++ms) times.push_back(ms + 0.0);
    const std::vector<double> counts = f.compute(times);
    // ASSERT stops at the first wrong bin rather than reporting all 350.
    for (std::size_t i = 0; i < counts.size(); ++i) ASSERT_EQ(counts[i], 1.0) << i;
    EXPECT_DOUBLE_EQ(f.binWidth(), 1.0);
}

TEST(HitTest, NearestPointFirstWinsTies) {
    const std::vector<QPointF> points{{10, 10}, {20, 10}, {10, 20}, {0, 10}};
    struct Case {
        QPointF at;
        std::optional<std::size_t> expected;
    };
    // At (15, 10) points 0 and 1 are both 5 away, and the lower index must win. (-100, 10) is
    // still nearest to point 3, 100 away, however far it lies outside.
    const Case cases[] = {
        {{19, 11}, 1},
        {{15, 10}, 0},   // equally near 0 and 1
        {{5, 10}, 0},    // equally near 0 and 3
        {{10, 16}, 2},
        {{-100, 10}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(HitTest::nearest(points, c.at), c.expected) << c.at.x() << "," << c.at.y();
    // An empty point list must give no index at all.
    EXPECT_FALSE(HitTest::nearest({}, {0, 0}).has_value());
}

}  // namespace
}  // namespace vorlix::platform::chart
