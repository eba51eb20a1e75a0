// The waveform stack drawn incrementally shows what drawing every waveform in order shows, through a long run and every invalidating change.
#include "platform/chart/WaveformSeries.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"

namespace vorlix::platform::chart {
namespace {

struct Wave {
    QRgb rgb;
    std::vector<double> values;
};

// A chart with the stack and a reference chart drawing the same waveforms as plain lines in order.
class WaveformSeriesTest : public ::testing::Test {
protected:
    WaveformSeriesTest() : stack(cached.model().addSeries<WaveformSeries>()) {
        for (ChartWidget* chart : {&cached, &reference}) {
            chart->resize(420, 300);
            chart->model().axis(BottomAxis).setRange(0, 29);
            chart->model().axis(LeftAxis).setRange(-1.2, 1.2);
        }
    }

    Wave Random() {
        static const QRgb colors[] = {qRgb(255, 0, 0), qRgb(0, 0, 255), qRgb(128, 128, 128)};
        Wave w{colors[random() % 3], std::vector<double>(30)};
        const double amplitude = 0.2 + 0.001 * static_cast<double>(random() % 1000);
        const double phase = 0.01 * static_cast<double>(random() % 628);
        for (std::size_t i = 0; i < w.values.size(); ++i) w.values[i] = amplitude * std::sin(0.3 * i + phase);
        return w;
    }

    void Show(const std::vector<Wave>& waves) {
        std::vector<WaveformSeries::LineRef> refs;
        for (const Wave& w : waves) refs.push_back({w.rgb, w.values});
        stack.setLines(refs);
        reference.model().clearSeries();
        for (const Wave& w : waves) {
            auto& line = reference.model().addSeries<LineSeries>();
            line.setValues(w.values);
            line.setColor(QColor::fromRgb(w.rgb));
        }
    }

    // The kept drawing painted as the widget paints it, against every waveform drawn in order.
    void ExpectSamePicture() {
        const QImage shown = cached.grab().toImage();
        const QImage full = reference.grab().toImage();
        ASSERT_EQ(shown.size(), full.size());
        EXPECT_TRUE(shown == full);
    }

    ChartWidget cached;
    ChartWidget reference;
    WaveformSeries& stack;
    std::mt19937 random{7};
};

// A run in the spike window's way: every refresh adds a few waveforms at the bottom and, past the
// limit, the oldest leave the top; several fronts run out on the way.
TEST_F(WaveformSeriesTest, ARunOfRefreshesShowsWhatDrawingAllShows) {
    constexpr std::size_t kLimit = 100;
    std::vector<Wave> waves;
    for (int refresh = 0; refresh < 60; ++refresh) {
        SCOPED_TRACE("refresh " + std::to_string(refresh));
        const int added = 1 + static_cast<int>(random() % 9);
        for (int k = 0; k < added; ++k) waves.insert(waves.begin(), Random());
        if (waves.size() > kLimit) waves.resize(kLimit);
        Show(waves);
        ExpectSamePicture();
    }
    EXPECT_LT(stack.fullRedraws(), 15u);
}

// Long runs past the limit in several rhythms: chunks fill, merge, leave whole or in part, and the blocks of
// chunks change places many times; no step draws everything again.
TEST_F(WaveformSeriesTest, LongRunsKeepTheDrawingThroughEveryChunkAndBlockChange) {
    struct Row {
        const char* what;
        std::size_t limit;
        int refreshes;
        std::function<int(int refresh)> added;
        std::function<std::size_t(int refresh, std::size_t limit)> kept;  // how many stay at most after this refresh
    };
    const auto fixedLimit = [](int, std::size_t limit) { return limit; };
    const Row rows[] = {
        {"filling from a few, then full, a few per refresh", 400, 160, [this](int) { return 1 + static_cast<int>(random() % 9); }, fixedLimit},
        {"more than a chunk at once", 300, 40, [](int) { return 70; }, fixedLimit},
        {"one at a time", 64, 200, [](int) { return 1; }, fixedLimit},
        {"now and then most of the oldest leave at once", 400, 120, [](int) { return 12; },
         [](int refresh, std::size_t limit) { return refresh % 25 == 24 ? std::size_t{30} : limit; }},
        // Chunks of 150 leave part by part, and each next chunk's parts are drawn while the one before leaves.
        {"many shown, a few per refresh", 1500, 150, [](int refresh) { return refresh < 20 ? 75 : 7 + refresh % 5; },
         fixedLimit},
        // Whole chunks leave at once; their layers serve again for new chunks and for the next chunk's parts.
        {"many shown, now and then several chunks leave at once", 1000, 90,
         [](int refresh) { return refresh < 20 ? 60 : 9; },
         [](int refresh, std::size_t limit) { return refresh % 30 == 29 ? std::size_t{700} : limit; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<Wave> waves;
        Show(waves);
        const std::size_t before = stack.fullRedraws();
        for (int refresh = 0; refresh < row.refreshes; ++refresh) {
            SCOPED_TRACE("refresh " + std::to_string(refresh));
            for (int k = row.added(refresh); k > 0; --k) waves.insert(waves.begin(), Random());
            waves.resize(std::min(waves.size(), row.kept(refresh, row.limit)));
            Show(waves);
            ExpectSamePicture();
            if (HasFailure()) return;
        }
        EXPECT_EQ(stack.fullRedraws() - before, 1u);
    }
}

// New waveforms go into the kept layers only around their segments; waveforms drawn decimated (more samples
// than twice the plot is wide), with missing values that the line joins across, or running off to infinity
// show what drawing every waveform in order shows.
TEST_F(WaveformSeriesTest, WaveformsOfEveryShapeGoIntoTheKeptLayersWhole) {
    struct Row {
        const char* what;
        std::size_t samples;
        std::function<void(std::vector<double>&)> shape;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Row rows[] = {
        {"decimated, with single-sample spikes", 2000,
         [this](std::vector<double>& v) {
             for (int k = 0; k < 6; ++k) v[random() % v.size()] = (random() % 2 == 0 ? 1.0 : -1.0) * 1.1;
         }},
        {"missing values, a spike between gaps", 30,
         [nan](std::vector<double>& v) {
             v[4] = nan;
             v[5] = nan;
             v[7] = 1.1;
             v[8] = nan;
             v.back() = nan;
         }},
        {"a value at infinity", 30, [](std::vector<double>& v) { v[12] = std::numeric_limits<double>::infinity(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        for (ChartWidget* chart : {&cached, &reference}) {
            chart->model().axis(BottomAxis).setRange(0, static_cast<double>(row.samples - 1));
        }
        std::vector<Wave> waves;
        for (int refresh = 0; refresh < 30; ++refresh) {
            SCOPED_TRACE("refresh " + std::to_string(refresh));
            for (int k = 1 + static_cast<int>(random() % 5); k > 0; --k) {
                Wave w = Random();
                std::vector<double> values(row.samples);
                for (std::size_t i = 0; i < values.size(); ++i) values[i] = w.values[i % w.values.size()];
                row.shape(values);
                w.values = std::move(values);
                waves.insert(waves.begin(), std::move(w));
            }
            waves.resize(std::min<std::size_t>(waves.size(), 80));
            Show(waves);
            ExpectSamePicture();
            if (HasFailure()) return;
        }
    }
}

TEST_F(WaveformSeriesTest, InvalidatingChangesDrawEverythingAndTheOthersDoNot) {
    struct Row {
        const char* what;
        std::function<void(std::vector<Wave>&)> change;
        bool drawsAll;
    };
    const Row rows[] = {
        {"new waveforms at the bottom", [this](std::vector<Wave>& w) { w.insert(w.begin(), {Random(), Random()}); }, false},
        {"the oldest leave the top", [](std::vector<Wave>& w) { w.resize(w.size() - 5); }, false},
        {"nothing changed", [](std::vector<Wave>&) {}, false},
        {"a waveform recoloured", [](std::vector<Wave>& w) { w[10].rgb = qRgb(0, 200, 0); }, true},
        {"a waveform's values changed", [](std::vector<Wave>& w) { w[3].values[7] += 0.5; }, true},
        {"a waveform removed inside", [](std::vector<Wave>& w) { w.erase(w.begin() + 20); }, true},
        {"the vertical axis", [this](std::vector<Wave>&) {
             for (ChartWidget* c : {&cached, &reference}) c->model().axis(LeftAxis).setRange(-0.8, 0.9);
         }, true},
        {"the horizontal axis", [this](std::vector<Wave>&) {
             for (ChartWidget* c : {&cached, &reference}) c->model().axis(BottomAxis).setRange(3, 25);
         }, true},
        {"the size", [this](std::vector<Wave>&) {
             for (ChartWidget* c : {&cached, &reference}) c->resize(380, 320);
         }, true},
        {"everything removed, then shown again", [this](std::vector<Wave>&) {
             stack.clear();
             reference.model().clearSeries();
             ExpectSamePicture();
         }, true},
    };
    std::vector<Wave> waves;
    for (int k = 0; k < 60; ++k) waves.push_back(Random());
    Show(waves);
    ExpectSamePicture();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::size_t before = stack.fullRedraws();
        row.change(waves);
        Show(waves);
        ExpectSamePicture();
        EXPECT_EQ(stack.fullRedraws() - before, row.drawsAll ? 1u : 0u);
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
