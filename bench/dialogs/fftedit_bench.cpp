// The FFT editor's time-critical work, each against a reference in the same process: the record path
// on the engine thread, one display tick, the logarithmic smoothing and the section write.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/core/FilterCurves.h"
#include "dialogs/core/LiveSpectrum.h"
#include "dialogs/core/SpectrumAccumulator.h"
#include "platform/chart/ChartModel.h"
#include "platform/chart/ChartPainter.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/LogLabels.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/IniFile.h"
#include "platform/testsupport/TempFolder.h"
#include "plugin/fft/CZbFFT.h"

namespace chart = vorlix::platform::chart;
namespace dialogs = vorlix::dialogs;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kN = 4096;
constexpr std::size_t kBlock = 3 * kN;
constexpr double kRate = 44100.0;
constexpr double kBlockPeriodNs = kBlock / kRate * 1e9;
constexpr double kTickMs = 50.0;
const QSize kImageSize(900, 500);

double Ns(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

std::vector<float> Signal(std::size_t n) {
    std::vector<float> signal(n);
    for (std::size_t i = 0; i < n; ++i) {
        signal[i] = 0.3f * static_cast<float>(std::sin(0.01 * static_cast<double>(i * i % 7919)));
    }
    return signal;
}

// Times every block on its own while a second thread copies the live block under the lock every
// millisecond, as the display tick does; p99 and maximum as fractions of the block period (goal: below
// 0.05), next to a plain copy of the block timed the same way.
template <typename Work>
void TimeBlocks(benchmark::State& state, dialogs::SpectrumAccumulator& accumulator, Work work) {
    std::atomic<bool> running{true};
    std::thread display([&] {
        vorlix::common::vaf copy;
        while (running.load()) {
            accumulator.TakeNewData(copy);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::vector<double> times;
    for (auto _ : state) {
        for (int b = 0; b < 256; ++b) {
            const auto start = Clock::now();
            work();
            times.push_back(Ns(start, Clock::now()));
        }
    }
    running.store(false);
    display.join();
    std::sort(times.begin(), times.end());
    state.counters["p99_of_period"] = times[static_cast<std::size_t>(0.99 * static_cast<double>(times.size() - 1))] / kBlockPeriodNs;
    state.counters["max_of_period"] = times.back() / kBlockPeriodNs;
}

void BM_FFTEditRecordBlock(benchmark::State& state) {
    dialogs::SpectrumAccumulator accumulator;
    accumulator.Configure(kN);
    const std::vector<float> block = Signal(kBlock);
    accumulator.StartAverage(1000);
    TimeBlocks(state, accumulator, [&] {
        if (accumulator.AverageCount() >= 1000) {
            accumulator.StartAverage(1000);
        }
        accumulator.ProcessRecordBuffer(block.data(), block.size());
    });
}
BENCHMARK(BM_FFTEditRecordBlock)->Unit(benchmark::kMicrosecond);

// Reference: copying the block into a buffer of the same size.
void BM_FFTEditRecordBlockReference(benchmark::State& state) {
    dialogs::SpectrumAccumulator accumulator;
    accumulator.Configure(kN);
    const std::vector<float> block = Signal(kBlock);
    std::vector<float> target(kBlock);
    TimeBlocks(state, accumulator, [&] {
        std::copy(block.begin(), block.end(), target.begin());
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_FFTEditRecordBlockReference)->Unit(benchmark::kMicrosecond);

// The editor's chart: the band shapes and three series of N/2 points on logarithmic axes.
struct EditorChart {
    EditorChart() {
        model.axis(chart::LeftAxis).setRange(-140, 40);
        model.axis(chart::RightAxis).setLogarithmic(true);
        model.axis(chart::RightAxis).setRange(1e-7, 100);
        model.axis(chart::RightAxis).setVisible(false);
        chart::Axis& bottom = model.axis(chart::BottomAxis);
        bottom.setLogarithmic(true);
        bottom.setRange(kRate / kN, kRate / 2);
        bottom.setCustomLabels(chart::LogLabels::frequencyLabels(kRate / 2));
        for (double edge : {100.0, 16000.0}) {
            auto& shape = model.addSeries<chart::ShapeSeries>();
            shape.setAxes(chart::BottomAxis, chart::LeftAxis);
            shape.setCorners(edge == 100.0 ? -1000 : edge, -140, edge == 100.0 ? edge : kRate, 40);
        }
        std::vector<double> x(kN / 2);
        for (std::size_t i = 0; i < x.size(); ++i) {
            x[i] = static_cast<double>(i + 1) * kRate / kN;
        }
        for (int s = 0; s < 3; ++s) {
            auto& line = model.addSeries<chart::LineSeries>();
            line.setAxes(chart::BottomAxis, chart::RightAxis);
            line.setData(x, std::vector<double>(kN / 2, 0.5));
            series.push_back(&line);
        }
    }
    chart::ChartModel model;
    std::vector<chart::LineSeries*> series;
};

// One display tick: the live block copied under the lock, its spectrum, the microphone series and a
// paint of the chart; its share of the 50 ms tick (goal: below 20 %).
void BM_FFTEditDisplayTick(benchmark::State& state) {
    dialogs::SpectrumAccumulator accumulator;
    accumulator.Configure(kN);
    const std::vector<float> block = Signal(kN);
    vorlix::plugin::CZbFFT fft(kN);
    EditorChart editor;
    QImage image(kImageSize, QImage::Format_RGB32);
    const QFont font;
    const chart::ChartHooks hooks;
    vorlix::common::vaf live;
    std::vector<double> magnitudes;
    double total = 0;
    long ticks = 0;
    for (auto _ : state) {
        accumulator.ProcessRecordBuffer(block.data(), block.size());
        const auto start = Clock::now();
        accumulator.TakeNewData(live);
        dialogs::LiveMagnitudes(fft, live, 5.6234f, magnitudes);
        editor.series[0]->setValues(magnitudes);
        benchmark::DoNotOptimize(dialogs::BlockClips(live));
        QPainter painter(&image);
        chart::ChartPainter::paint(painter, editor.model, kImageSize, hooks, font);
        painter.end();
        total += Ns(start, Clock::now());
        ++ticks;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["pct_of_50ms"] = 100.0 * total / static_cast<double>(ticks) / (kTickMs * 1e6);
}
BENCHMARK(BM_FFTEditDisplayTick)->Unit(benchmark::kMillisecond);

// Reference: three polylines of N/2 points drawn straight with QPainter.
void BM_FFTEditDisplayTickReference(benchmark::State& state) {
    QImage image(kImageSize, QImage::Format_RGB32);
    QPolygonF polygon(static_cast<qsizetype>(kN / 2));
    double total = 0;
    long ticks = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        image.fill(Qt::black);
        QPainter painter(&image);
        for (int s = 0; s < 3; ++s) {
            for (std::size_t i = 0; i < kN / 2; ++i) {
                polygon[static_cast<qsizetype>(i)] =
                    QPointF(40 + 820 * std::log10(static_cast<double>(i + 1)) / std::log10(kN / 2.0), 250 + 10 * s);
            }
            painter.drawPolyline(polygon);
        }
        painter.end();
        total += Ns(start, Clock::now());
        ++ticks;
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["pct_of_50ms"] = 100.0 * total / static_cast<double>(ticks) / (kTickMs * 1e6);
}
BENCHMARK(BM_FFTEditDisplayTickReference)->Unit(benchmark::kMillisecond);

// The smoothing at its widest window (logarithmic, 1/1 octave) over the whole band, against one plain
// pass over the points that reads each point, adds it to a running sum and writes the sum (goal: within
// 5); for comparison also against a two-point average, which the compiler vectorises.
void BM_SmoothFilterLog13(benchmark::State& state) {
    std::vector<double> raw(kN / 2);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = 1.0 + 0.5 * std::sin(0.37 * static_cast<double>(i));
    }
    std::vector<double> smoothed(raw.size());
    std::vector<double> plain(raw.size());
    const float df = static_cast<float>(kRate / kN);
    double smoothNs = 0;
    double passNs = 0;
    double pairNs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        dialogs::SmoothCurve(raw, smoothed, dialogs::kLogSmoothingMax, true, dialogs::kLogSmoothingMax, 0.0, kRate / 2,
                             df);
        auto end = Clock::now();
        smoothNs += Ns(start, end);
        benchmark::DoNotOptimize(smoothed.data());

        start = Clock::now();
        double sum = 0.0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            sum += raw[i];
            plain[i] = sum;
        }
        end = Clock::now();
        passNs += Ns(start, end);
        benchmark::DoNotOptimize(plain.data());

        start = Clock::now();
        double previous = raw[0];
        for (std::size_t i = 0; i < raw.size(); ++i) {
            plain[i] = 0.5 * (raw[i] + previous);
            previous = raw[i];
        }
        end = Clock::now();
        pairNs += Ns(start, end);
        benchmark::DoNotOptimize(plain.data());
    }
    state.counters["ratio_to_plain_pass"] = smoothNs / passNs;
    state.counters["ratio_to_pair_average"] = smoothNs / pairNs;
}
BENCHMARK(BM_SmoothFilterLog13);

// A section write into a "filters.ini" of 32 sections × 2048 points, against writing the same bytes to
// a temporary file with its sync, the rename and the folder's sync; the ratio of the two (goal: at most 3).
void BM_WriteFilterSection(benchmark::State& state) {
    const vorlix::platform::test::TempFolder temp;
    const std::string folder = std::filesystem::path(temp.Path()).parent_path().string();
    const std::string file = folder + "/filters.ini";
    const float df = static_cast<float>(kRate / kN);
    std::vector<double> gains(kN / 2);
    for (std::size_t i = 0; i < gains.size(); ++i) {
        gains[i] = 0.25 + 0.7 * std::fabs(std::sin(0.01 * static_cast<double>(i)));
    }
    {
        vorlix::platform::IniFile ini(file, 0644);
        for (int s = 0; s < 32; ++s) {
            const auto values = dialogs::FilterSectionValues(gains, 100, 16000, df, "", "");
            ini.ReplaceSection("Output " + std::to_string(s), {values.begin(), values.end()});
        }
    }
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bytes = text.str();
    }
    vorlix::platform::IniFile ini(file, 0644);
    double writeNs = 0;
    double formatNs = 0;
    double plainNs = 0;
    int round = 0;
    for (auto _ : state) {
        gains[0] = 0.25 + 0.001 * (++round % 100);
        auto start = Clock::now();
        const auto values = dialogs::FilterSectionValues(gains, 100, 16000, df, "", "");
        const auto formatted = Clock::now();
        ini.ReplaceSection("Output " + std::to_string(round % 32), {values.begin(), values.end()});
        auto end = Clock::now();
        writeNs += Ns(start, end);
        formatNs += Ns(start, formatted);

        start = Clock::now();
        const std::string temp = folder + "/plain.tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::size_t written = 0;
        while (fd >= 0 && written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        std::rename(temp.c_str(), (folder + "/plain.ini").c_str());
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        end = Clock::now();
        plainNs += Ns(start, end);
    }
    state.counters["ratio_to_plain_write"] = writeNs / plainNs;
    state.counters["format_share"] = formatNs / writeNs;
}
BENCHMARK(BM_WriteFilterSection)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);  // fonts for the axis labels
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
