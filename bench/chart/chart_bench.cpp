// Paint time of the chart kinds with the most data, each next to a plain QPainter reference.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/chart/ChartModel.h"
#include "platform/chart/ChartPainter.h"
#include "platform/chart/Colors.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/PointSeries.h"

namespace chart = vorlix::platform::chart;

namespace {

// The references clip to (40, 20, 920, 560), which lies inside this image.
const QSize kImageSize(1000, 600);
// A frame of 5 ms, for example, reports 2 % of the period.
constexpr double kRepetitionPeriodMs = 250.0;

// Reports the mean paint time per frame and its share of one repetition period.
class FrameClock {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    // Each start() needs a matching stop(). The milliseconds add up over all frames, and report()
    // divides by the frame count, giving 0 when no frame was timed.
    void stop() {
        total_ += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin_).count();
        ++frames_;
    }
    void report(benchmark::State& state) const {
        const double ms = frames_ > 0 ? total_ / frames_ : 0.0;
        state.counters["frame_ms"] = ms;
        state.counters["pct_of_250ms"] = 100.0 * ms / kRepetitionPeriodMs;
    }

private:
    std::chrono::steady_clock::time_point begin_;
    double total_ = 0.0;
    long frames_ = 0;
};

// Makes 2,000 spikes of 120 samples: a Gaussian dip of depth 0.5 centred on sample 30, about 8
// samples wide, plus noise with a spread of 0.03. At sample 30 the dip is −0.5; at sample 38 it is
// −0.5·e⁻¹, about −0.18. The fixed seed gives the same data on every call, so the chart and its
// reference draw the same lines.
std::vector<std::vector<double>> waveforms() {
    std::mt19937 random(1);
    std::normal_distribution<double> noise(0.0, 0.03);
    std::vector<std::vector<double>> all(2000, std::vector<double>(120));
    for (std::size_t s = 0; s < all.size(); ++s) {
        for (std::size_t i = 0; i < 120; ++i) {
            const double t = (static_cast<double>(i) - 30.0) / 8.0;
            all[s][i] = -0.5 * std::exp(-t * t) + noise(random);
        }
    }
    return all;
}

void paintChart(benchmark::State& state, chart::ChartModel& model) {
    QImage image(kImageSize, QImage::Format_RGB32);
    const QFont font;
    const chart::ChartHooks hooks;
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        // The painter is opened and ended inside the timed span, so both costs count in each
        // frame. DoNotOptimize keeps the image's pixels in use.
        QPainter painter(&image);
        chart::ChartPainter::paint(painter, model, kImageSize, hooks, font);
        painter.end();
        clock.stop();
        benchmark::DoNotOptimize(image.constBits());
    }
    clock.report(state);
}

// Reference: the same polylines drawn straight with QPainter, clipped to a plot like the chart,
// pixel positions computed per frame.
void paintReference(benchmark::State& state, const std::vector<std::vector<double>>& lines, double xScale,
                    double yScale) {
    QImage image(kImageSize, QImage::Format_RGB32);
    // One polygon is reused across all lines and frames, so only its size changes from line to
    // line.
    QPolygonF polygon;
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::blue, 1));
        painter.setClipRect(QRect(40, 20, 920, 560));
        for (const std::vector<double>& line : lines) {
            polygon.resize(static_cast<qsizetype>(line.size()));
            for (std::size_t i = 0; i < line.size(); ++i) {
                // For the spikes, with xScale 900/119, sample 119 lands at x = 950. With yScale
                // 270, values from −1 to 1 span y = 570 to 30. Both stay inside the clip.
                polygon[static_cast<qsizetype>(i)] = QPointF(50 + static_cast<double>(i) * xScale, 300 - line[i] * yScale);
            }
            painter.drawPolyline(polygon);
        }
        painter.end();
        clock.stop();
        benchmark::DoNotOptimize(image.constBits());
    }
    clock.report(state);
}

void BM_SpikeWaveforms(benchmark::State& state) {
    chart::ChartModel model;
    model.axis(chart::BottomAxis).setRange(0, 2.5);
    // Each waveform is drawn against the top axis, over sample indices 0 to 119, while the bottom
    // axis only labels 0 to 2.5.
    model.axis(chart::TopAxis).setRange(0, 119);
    model.axis(chart::TopAxis).setVisible(true);
    model.axis(chart::LeftAxis).setRange(-1, 1);
    for (const std::vector<double>& w : waveforms()) {
        auto& s = model.addSeries<chart::LineSeries>();
        s.setAxes(chart::TopAxis, chart::LeftAxis);
        s.setValues(w);
    }
    paintChart(state, model);
}
BENCHMARK(BM_SpikeWaveforms)->Unit(benchmark::kMillisecond);

void BM_SpikeWaveformsReference(benchmark::State& state) { paintReference(state, waveforms(), 900.0 / 119.0, 270.0); }
BENCHMARK(BM_SpikeWaveformsReference)->Unit(benchmark::kMillisecond);

std::vector<double> longEpoch() {
    std::mt19937 random(2);
    std::normal_distribution<double> noise(0.0, 0.1);
    // One second at 48 kHz: 48,000 noise samples with a spread of 0.1, from their own seed.
    std::vector<double> y(48000);
    for (double& v : y) v = noise(random);
    return y;
}

void BM_LongEpochLine(benchmark::State& state) {
    chart::ChartModel model;
    model.axis(chart::BottomAxis).setRange(0, 1000);
    model.axis(chart::TopAxis).setVisible(true);
    // Ties the top axis to the bottom one at 48 samples per unit, so 0 to 1000 on the bottom
    // covers samples 0 to 48,000.
    model.linkAxis(chart::TopAxis, chart::BottomAxis, [](double ms) { return ms * 48.0; });
    model.axis(chart::LeftAxis).setRange(-1, 1);
    auto& s = model.addSeries<chart::LineSeries>();
    s.setAxes(chart::TopAxis, chart::LeftAxis);
    s.setValues(longEpoch());
    paintChart(state, model);
}
BENCHMARK(BM_LongEpochLine)->Unit(benchmark::kMillisecond);

void BM_LongEpochLineReference(benchmark::State& state) {
    paintReference(state, {longEpoch()}, 900.0 / 48000.0, 270.0);
}
BENCHMARK(BM_LongEpochLineReference)->Unit(benchmark::kMillisecond);

// Appends 100,000 points spread with 0.1 around (0.5, 0.5). Point i takes palette entry i % 7, so
// every seventh point, starting at k, shares colour k; the reference relies on this. The vectors
// are appended to, not cleared.
void clusterData(std::vector<double>& x, std::vector<double>& y, std::vector<QRgb>& c) {
    std::mt19937 random(3);
    std::normal_distribution<double> spread(0.0, 0.1);
    const std::uint32_t palette[] = {chart::colors::clGray, chart::colors::clRed, chart::colors::clLime,
                                     chart::colors::clBlue, chart::colors::clFuchsia, chart::colors::clAqua,
                                     chart::colors::clYellow};
    for (int i = 0; i < 100000; ++i) {
        x.push_back(0.5 + spread(random));
        y.push_back(0.5 + spread(random));
        c.push_back(chart::fromBgr(palette[i % 7]).rgb());
    }
}

void BM_ClusterPoints(benchmark::State& state) {
    chart::ChartModel model;
    model.axis(chart::BottomAxis).setRange(0, 1);
    model.axis(chart::LeftAxis).setRange(0, 1);
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QRgb> c;
    clusterData(x, y, c);
    auto& points = model.addSeries<chart::PointSeries>();
    // A size of 2 matches the reference's pen, which is 2 wide with round caps.
    points.setPointSize(2);
    points.setPoints(std::move(x), std::move(y), std::move(c));
    paintChart(state, model);
}
BENCHMARK(BM_ClusterPoints)->Unit(benchmark::kMillisecond);

// Reference: the points drawn straight with one drawPoints call per colour.
void BM_ClusterPointsReference(benchmark::State& state) {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QRgb> c;
    clusterData(x, y, c);
    QImage image(kImageSize, QImage::Format_RGB32);
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        image.fill(Qt::white);
        QPainter painter(&image);
        // Gathers the points k, k+7, k+14, … into one polygon. Each takes c[k], whose colour all
        // of them share. x from 0 to 1 maps to 50 to 950, and y maps to 550 down to 50.
        for (int k = 0; k < 7; ++k) {
            QPolygonF polygon;
            for (std::size_t i = static_cast<std::size_t>(k); i < x.size(); i += 7) polygon.append(QPointF(50 + x[i] * 900, 550 - y[i] * 500));
            painter.setPen(QPen(QColor::fromRgb(c[static_cast<std::size_t>(k)]), 2, Qt::SolidLine, Qt::RoundCap));
            painter.drawPoints(polygon);
        }
        painter.end();
        clock.stop();
        benchmark::DoNotOptimize(image.constBits());
    }
    clock.report(state);
}
BENCHMARK(BM_ClusterPointsReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one has been chosen, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is made before benchmark::Initialize, so Qt takes its own options out of
    // argv first. Any argument neither of them knows then ends the run with 1.
    QGuiApplication app(argc, argv);  // fonts for the labels
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
