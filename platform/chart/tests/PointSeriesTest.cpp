// Cluster dots kept between paints: appended points are set on the kept layer, any other change sets all again; the picture equals a fresh paint.
#include "platform/chart/PointSeries.h"

#include <QImage>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"

namespace vorlix::platform::chart {
namespace {

// The three vectors run in parallel, one entry per point; Append grows all three together so an
// index means the same point in each.
struct Points {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QRgb> colors;
};

class PointSeriesTest : public ::testing::Test {
protected:
    // `points` is bound to the series owned by `cached`'s model, which works only because `cached`
    // is declared before `points` and so is built first. Both axes span 0..1, the range Append
    // draws from, so every point lands inside the plot.
    PointSeriesTest() : points(cached.model().addSeries<PointSeries>()) {
        cached.resize(400, 300);
        cached.model().axis(BottomAxis).setRange(0, 1);
        cached.model().axis(LeftAxis).setRange(0, 1);
        points.setPointSize(4);
    }

    // Each point gets x and y uniform in [0, 1) and is red or blue by the parity of the next
    // generator output. With the fixed seed, every run sees the same points.
    void Append(int n) {
        std::uniform_real_distribution<double> place(0.0, 1.0);
        for (int k = 0; k < n; ++k) {
            data.x.push_back(place(random));
            data.y.push_back(place(random));
            data.colors.push_back(random() % 2 == 0 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        }
    }

    // The kept layer painted as the widget paints it, against a chart that sets every point afresh.
    void ExpectSamePicture() {
        ChartWidget fresh;
        fresh.resize(cached.size());
        for (AxisId id : {BottomAxis, LeftAxis}) {
            fresh.model().axis(id).setRange(cached.model().axis(id).minimum(), cached.model().axis(id).maximum());
        }
        auto& all = fresh.model().addSeries<PointSeries>();
        all.setPointSize(4);
        all.setPoints(data.x, data.y, data.colors);
        // The cached series is handed the whole data only after a change. Its full-redraw count
        // then shows whether it saw just an appended tail or something else.
        points.setPoints(data.x, data.y, data.colors);
        EXPECT_TRUE(cached.grab().toImage() == fresh.grab().toImage());
    }

    ChartWidget cached;
    PointSeries& points;
    Points data;
    // Seed 3 makes the points, and so the expected redraw counts, the same on every run.
    std::mt19937 random{3};
};

TEST_F(PointSeriesTest, AppendedPointsKeepTheLayerOtherChangesSetAllAgain) {
    struct Row {
        const char* what;
        std::function<void()> change;
        bool setsAll;
    };
    const Row rows[] = {
        {"points appended", [this] { Append(50); }, false},
        {"nothing changed", [] {}, false},
        {"a point recoloured", [this] { data.colors[7] = qRgb(0, 160, 0); }, true},
        {"a point moved", [this] { data.x[3] = 0.5; }, true},
        {"points removed", [this] { data = Points{}; Append(30); }, true},
        {"the axes", [this] { cached.model().axis(LeftAxis).setRange(0.2, 0.8); }, true},
        {"the size", [this] { cached.resize(360, 330); }, true},
    };
    // The 400 first points give the series a kept layer that the rows then change. The rows run in
    // order on the same state, so each starts from the one before.
    Append(400);
    ExpectSamePicture();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Only the redraw count's growth inside one row is checked. For example, "points appended"
        // adds 50 points to the 400 and expects 0, while "points removed" replaces the data with
        // 30 new points and expects exactly 1.
        const std::size_t before = points.fullRedraws();
        row.change();
        ExpectSamePicture();
        EXPECT_EQ(points.fullRedraws() - before, row.setsAll ? 1u : 0u);
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
