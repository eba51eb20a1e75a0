// Renders one chart of each kind the windows use into PNG files for a visual check.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/chart/BubbleSeries.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/Colors.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/LogLabels.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"

namespace chart = vorlix::platform::chart;
namespace colors = vorlix::platform::chart::colors;
using chart::fromBgr;

namespace {

// Every renderer draws from this one fixed-seed generator in the order main calls them. Each
// picture's data therefore depends on both the seed and that order.
std::mt19937 random(42);

// relayout runs before grab so the picture reflects all model changes made since construction. The
// path is printed even when writing fails, after the error line.
void save(chart::ChartWidget& w, const QDir& dir, const char* name) {
    w.relayout();
    const QString path = dir.filePath(QString::fromLatin1(name) + ".png");
    if (!w.grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::printf("%s\n", qPrintable(path));
}

// Epoch strip: samples on the top axis, ms on the bottom, threshold across the width, stimulus marker.
void epochStrip(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(900, 260);
    auto& m = w.model();
    const double rate = 48000.0;
    // 48000 samples at 48000 per second make one second, so the bottom axis runs 0..1000 ms.
    const int n = 48000;
    m.setTitle("Channel 1");
    m.axis(chart::BottomAxis).setRange(0, 1000.0 * n / rate);
    m.axis(chart::BottomAxis).setTitle("Time [ms]");
    m.axis(chart::TopAxis).setVisible(true);
    // The top axis is derived from the bottom one as samples, so 500 ms becomes round(500 * 48) =
    // 24000.
    m.linkAxis(chart::TopAxis, chart::BottomAxis, [rate](double ms) { return std::round(ms * rate / 1000.0); });
    m.axis(chart::LeftAxis).setRange(-1, 1);
    std::normal_distribution<double> noise(0.0, 0.08);
    std::vector<double> y(n);
    // Gaussian noise plus, in the first 40 of every 4000 samples, a negative sine bump. 40 * 0.157
    // is about 2π, so each bump is one full period, and 12 bumps fall in 48000 samples.
    for (int i = 0; i < n; ++i) y[static_cast<std::size_t>(i)] = noise(random) + ((i % 4000) < 40 ? -0.7 * std::sin(i % 4000 * 0.157) : 0.0);
    auto& stimulus = m.addSeries<chart::ShapeSeries>();
    stimulus.setAxes(chart::TopAxis, chart::RightAxis);
    stimulus.setColor(fromBgr(0x4080FF));
    stimulus.setTransparency(68);
    // The x corners are on the top axis in samples, so 4800..24000 covers 100..500 ms.
    stimulus.setCorners(4800, 0, 24000, 1);
    auto& epoch = m.addSeries<chart::LineSeries>();
    epoch.setAxes(chart::TopAxis, chart::LeftAxis);
    epoch.setColor(fromBgr(colors::clBlue));
    epoch.setValues(y);
    // An extra horizontal axis fixed at 0..1 lets the threshold run from 0 to 1 and span the whole
    // plot width, whatever the bottom range is.
    const chart::AxisId across = m.addCustomAxis(chart::AxisOrientation::Horizontal);
    m.axis(across).setRange(0, 1);
    auto& threshold = m.addSeries<chart::LineSeries>();
    threshold.setAxes(across, chart::LeftAxis);
    threshold.setColor(fromBgr(colors::clRed));
    threshold.setData({0, 1}, {-0.4, -0.4});
    // The hook paints the plot background before anything else is drawn.
    w.hooks().fillPlot = [](QPainter& p, const QRect& plot) { p.fillRect(plot, fromBgr(0xFFE6D3)); };
    save(w, dir, "epoch_strip");
}

// Spike window: 2,000 waveforms of 120 samples in cluster colours.
void spikes(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 450);
    auto& m = w.model();
    m.axis(chart::BottomAxis).setRange(0, 2.5);
    m.axis(chart::BottomAxis).setTitle("Time [ms]");
    m.axis(chart::TopAxis).setVisible(true);
    // Each waveform's 120 samples are plotted against sample index 0..119 on the top axis, while
    // the bottom axis shows the same window as 0..2.5 ms.
    m.axis(chart::TopAxis).setRange(0, 119);
    m.axis(chart::LeftAxis).setRange(-1, 1);
    const std::uint32_t palette[] = {colors::clRed, colors::clLime, colors::clBlue, colors::clFuchsia, colors::clAqua,
                                     colors::clYellow};
    std::normal_distribution<double> noise(0.0, 0.03);
    for (int s = 0; s < 2000; ++s) {
        auto& wave = m.addSeries<chart::LineSeries>();
        wave.setAxes(chart::TopAxis, chart::LeftAxis);
        // s % 7 - 1 runs -1..5. The value -1 (one waveform in seven) is gray, and 0..5 index the
        // six palette colours.
        const int cluster = s % 7 - 1;
        wave.setColor(cluster < 0 ? fromBgr(colors::clGray) : fromBgr(palette[cluster]));
        // Amplitude rises with the cluster, from 0.3 for gray to 0.9 for cluster 5.
        const double amplitude = 0.3 + 0.1 * (cluster + 1);
        std::vector<double> y(120);
        for (int i = 0; i < 120; ++i) {
            const double t = (i - 30) / 8.0;
            // A negative Gaussian centred on sample 30 (t = 0, width 8 samples), followed by a
            // positive one 40% as high at t = 2.5, around sample 50, plus noise.
            y[static_cast<std::size_t>(i)] = -amplitude * std::exp(-t * t) + 0.4 * amplitude * std::exp(-(t - 2.5) * (t - 2.5)) + noise(random);
        }
        wave.setValues(y);
    }
    save(w, dir, "spikes");
}

// PSTH: green bars with a dark outline, signal and noise windows on the right axis.
void psth(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 400);
    auto& m = w.model();
    m.axis(chart::BottomAxis).setRange(0, 350);
    m.axis(chart::BottomAxis).setTitle("Spiketime [ms]");
    m.axis(chart::LeftAxis).setMinimum(0);
    // The bottom is fixed at 0 and the top follows the histogram's largest bin.
    m.axis(chart::LeftAxis).setAutomaticMaximum(true);
    auto& bars = m.addSeries<chart::HistogramSeries>();
    bars.setColor(fromBgr(colors::clGreen));
    bars.setOutlineColor(Qt::black);
    bars.setBinRange(0, 350);
    // 70 bins over 0..350 gives 5 ms per bin.
    bars.setBinCount(70);
    std::vector<double> times;
    std::exponential_distribution<double> latency(1.0 / 15.0);
    std::uniform_real_distribution<double> spont(0, 350);
    // 600 responses start at 55 ms with exponential latency of mean 15 ms. They are joined by 300
    // spontaneous times spread evenly over 0..350.
    for (int i = 0; i < 600; ++i) times.push_back(55 + latency(random));
    for (int i = 0; i < 300; ++i) times.push_back(spont(random));
    bars.setSourceValues(times);
    auto& signal = m.addSeries<chart::ShapeSeries>();
    signal.setAxes(chart::BottomAxis, chart::RightAxis);
    signal.setColor(fromBgr(colors::clGreen));
    signal.setTransparency(68);
    signal.setCorners(110, 0, 50, 1);  // X0 > X1 is fine
    auto& noiseWindow = m.addSeries<chart::ShapeSeries>();
    noiseWindow.setAxes(chart::BottomAxis, chart::RightAxis);
    noiseWindow.setColor(fromBgr(colors::clBlack));
    noiseWindow.setTransparency(69);
    noiseWindow.setCorners(250, 0, 340, 1);
    save(w, dir, "psth");
}

// Stimulus PSTH: one band per stimulus, zero lines and stimulus numbers drawn by the hook.
void stimulusPsth(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 500);
    auto& m = w.model();
    m.axis(chart::LeftAxis).setVisible(false);
    m.axis(chart::BottomAxis).setRange(0, 350);
    m.axis(chart::BottomAxis).setTitle("Spiketime [ms]");
    const int n = 5;
    std::vector<chart::AxisId> bands;
    std::vector<chart::HistogramSeries*> histograms;
    double start = 0.0;
    double largest = 1.0;
    for (int i = 0; i < n; ++i) {
        const chart::AxisId id = m.addCustomAxis();
        // Each axis takes the next fifth of 0..100 as its band, so five stimuli stack without
        // overlap.
        const double end = start + 100.0 / n;
        auto& a = m.axis(id);
        a.setBand(start, end);
        // The 10 px offset at the maximum end leaves a gap below the next band up.
        a.setOffsets(0, 10);
        a.setLineVisible(false);
        a.setLabelsVisible(false);
        a.setGridVisible(false);
        a.setValueFormat("###0.###");
        start = end;
        bands.push_back(id);
        auto& h = m.addSeries<chart::HistogramSeries>();
        h.setAxes(chart::BottomAxis, id);
        h.setColor(fromBgr(colors::clGreen));
        h.setBinRange(0, 350);
        h.setBinCount(100);
        std::vector<double> times;
        std::normal_distribution<double> t(60 + 20 * i, 8);
        // Stimulus i peaks at 60 + 20i ms (sd 8), with 80 + 30i spikes, so later stimuli are later
        // and taller.
        for (int k = 0; k < 80 + 30 * i; ++k) times.push_back(t(random));
        h.setSourceValues(times);
        // `largest` starts at 1, so the shared range below never collapses to zero.
        largest = std::max(largest, h.largest());
        histograms.push_back(&h);
    }
    // All bands get the same range, so bar heights compare across stimuli.
    for (chart::AxisId id : bands) m.axis(id).setRange(0, largest);
    // The hook captures the model by reference; it runs during save's grab, while `w` still
    // exists. For each band it draws a gray zero line and puts the stimulus number in a white box
    // left of the plot, centred on half the band's maximum.
    w.hooks().beforeSeries = [&m, bands](QPainter& p, const QRect& plot) {
        for (std::size_t i = 0; i < bands.size(); ++i) {
            const double zero = m.pixelOf(bands[i], 0);
            p.setPen(Qt::gray);
            p.drawLine(QPointF(plot.left(), zero), QPointF(plot.right(), zero));
            const double half = m.pixelOf(bands[i], m.axis(bands[i]).maximum() / 2);
            const QString number = QString::number(i + 1);
            // The box is the number's width plus 2 wide and 14 high, centred vertically on `half`,
            // with its right edge 12 px left of the plot.
            const QRectF box(plot.left() - 14 - p.fontMetrics().horizontalAdvance(number), half - 7,
                             p.fontMetrics().horizontalAdvance(number) + 2, 14);
            p.fillRect(box, Qt::white);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, number);
        }
    };
    save(w, dir, "stimulus_psth");
}

// Cluster plot: 100,000 points in cluster colours, two rectangle selections.
void cluster(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 500);
    auto& m = w.model();
    m.setTitle("Clusterplot - Channel 1");
    m.axis(chart::BottomAxis).setRange(-1, 0);
    m.axis(chart::BottomAxis).setTitle("Peak1 [rel.]");
    m.axis(chart::LeftAxis).setRange(0, 1);
    m.axis(chart::LeftAxis).setTitle("Peak2 [rel.]");
    const std::uint32_t palette[] = {colors::clRed, colors::clLime, colors::clBlue};
    std::vector<double> x;
    std::vector<double> y;
    std::vector<QRgb> c;
    std::normal_distribution<double> spread(0.0, 0.06);
    for (int i = 0; i < 100000; ++i) {
        // Group g is centred on (-0.3 - 0.2g, 0.25 + 0.22g), from (-0.3, 0.25) for group 0 to
        // (-0.7, 0.69) for group 2.
        const int group = i % 3;
        const double px = -0.3 - 0.2 * group + spread(random);
        const double py = 0.25 + 0.22 * group + spread(random);
        x.push_back(px);
        y.push_back(py);
        // Only groups 0 and 1 are selected, and only points within 0.1 of their centre in both x
        // and y. The rest are gray.
        const bool selected = group < 2 && std::abs(px - (-0.3 - 0.2 * group)) < 0.1 && std::abs(py - (0.25 + 0.22 * group)) < 0.1;
        c.push_back(selected ? fromBgr(palette[group]).rgb() : fromBgr(colors::clGray).rgb());
    }
    auto& points = m.addSeries<chart::PointSeries>();
    points.setPointSize(2);
    // The three vectors are moved in, since they are not used again here.
    points.setPoints(std::move(x), std::move(y), std::move(c));
    for (int group = 0; group < 2; ++group) {
        auto& r = m.addSeries<chart::ShapeSeries>();
        r.setColor(fromBgr(palette[group]));
        r.setTransparency(86);
        r.setPenWidth(2);
        // The corners are the centre ±0.1 in both directions, the same box as the selection test.
        // For group 0 that is x -0.2..-0.4 and y 0.35..0.15.
        r.setCorners(-0.2 - 0.2 * group, 0.35 + 0.22 * group, -0.4 - 0.2 * group, 0.15 + 0.22 * group);
    }
    save(w, dir, "cluster");
}

// Parameter window: bubbles over two parameters on logarithmic axes with decimal labels.
void bubbles(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 500);
    auto& m = w.model();
    m.setTitle("Maximum Bubble (sum): 412 (1373/s)\nMaximum Bubble (per repetition): 41.2 (137.3/s)");
    m.setFoot("1200 Hz, 40 dB");
    const std::vector<double> freq{500, 1000, 2000, 4000, 8000, 16000};
    const std::vector<double> level{20, 30, 40, 50, 60, 70, 80};
    auto& bottom = m.axis(chart::BottomAxis);
    bottom.setLogarithmic(true);
    bottom.setRange(500, 16000);
    bottom.setTitle("FREQUENCY [Hz]");
    bottom.setCustomLabels(chart::LogLabels::decimalLabels(500, 16000));
    auto& left = m.axis(chart::LeftAxis);
    left.setRange(20, 80);
    left.setTitle("LEVEL [dB]");
    left.setOffsets(20, 20);
    bottom.setOffsets(20, 20);
    auto& b = m.addSeries<chart::BubbleSeries>();
    std::vector<double> value;
    for (double f : freq) {
        for (double l : level) {
            // Bubbles are added frequency-major, 6 × 7 = 42 of them, so bubble i matches value[i]
            // pushed alongside.
            b.add(f, l);
            // Example: f = 2000 and l = 80 give log2(1) = 0, so the exponential is 1 and v = 55 -
            // 8 = 47. Values fall away from 2000 Hz, faster at low levels.
            const double v = (l - 25) * std::exp(-std::pow(std::log2(f / 2000), 2) * (1.5 - l / 80)) - 8;
            value.push_back(v);
        }
    }
    // Layout is done now so plotRect has its final size before radii are scaled to it.
    w.relayout();
    const QRect plot = m.plotRect();
    const int unit = std::min(plot.width(), plot.height()) / 20;
    double largest = 0;
    for (double v : value) largest = std::max(largest, std::abs(v));
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Radii are scaled so the largest |value| gets `unit`, a twentieth of the plot's shorter
        // side. The sign shows only in the fill: green above zero, white otherwise.
        b.setRadius(i, static_cast<int>(std::abs(value[i]) * unit / largest));
        b.setFill(i, value[i] > 0 ? fromBgr(colors::clGreen) : QColor(Qt::white));
    }
    save(w, dir, "bubbles");
}

// Vector strength over frequency: circles where significant, diagonal crosses elsewhere; legend.
void vectorStrength(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 400);
    auto& m = w.model();
    m.setTitle("Channel 1: 40 dB");
    m.setLegendVisible(true);
    auto& bottom = m.axis(chart::BottomAxis);
    bottom.setLogarithmic(true);
    bottom.setOffsets(20, 20);
    auto& vs = m.addSeries<chart::LineSeries>();
    vs.setColor(fromBgr(colors::clBlue));
    vs.setPointsVisible(true);
    vs.setPointSize(5);
    auto& p = m.addSeries<chart::LineSeries>();
    // The hidden series only carries the p-values read by the point style function below.
    p.setVisible(false);
    const std::vector<double> freq{250, 500, 1000, 2000, 4000, 8000};
    const std::vector<double> strength{0.82, 0.75, 0.61, 0.33, 0.12, 0.05};
    const std::vector<double> pvalues{0.0001, 0.001, 0.01, 0.05, 0.3, 0.8};
    vs.setData(freq, strength);
    p.setData(freq, pvalues);
    // The lambda keeps a reference to `p`, which lives in the model as long as `w`. Index i reads
    // the same frequency in both series. p < 0.05 marks only the first three points as circles;
    // 0.05 itself gets a cross.
    vs.setPointStyleFunction([&p](std::size_t i) {
        return p.yValues()[i] < 0.05 ? chart::PointStyle::Circle : chart::PointStyle::DiagonalCross;
    });
    // The callback ignores the index, so every legend entry gets this text.
    m.setLegendTextCallback([](std::size_t, QString& text) { text = "significant values"; });
    save(w, dir, "vector_strength");
}

// FFT editor: black plot, dB scale left, hidden log axis right, frequency decades, band shapes.
void fftEditor(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(800, 500);
    auto& m = w.model();
    m.setFoot("Position:     1000 Hz  -6 dB");
    m.setLegendVisible(true);
    const double fs = 44100;
    const int n = 2048;
    // 44100 / 2048, about 21.5 Hz per bin; the bottom axis runs from one bin to the Nyquist
    // frequency 22050.
    const double df = fs / n;
    auto& bottom = m.axis(chart::BottomAxis);
    bottom.setRange(df, fs / 2);
    bottom.setTitle("Frequency [Hz]");
    bottom.setLogarithmic(true);
    bottom.setValueFormat("");
    bottom.setCustomLabels(chart::LogLabels::frequencyLabels(fs / 2));
    auto& left = m.axis(chart::LeftAxis);
    // -140..40 dB is 20·log10 of the right axis range 1e-7..100: nine decades at 20 dB each.
    left.setRange(-140, 40);
    left.setTitle("Level [dB]");
    left.setValueFormat("#,##0.#############");
    left.setGridColor(fromBgr(colors::clGreen));
    bottom.setGridColor(fromBgr(colors::clGreen));
    auto& right = m.axis(chart::RightAxis);
    right.setLogarithmic(true);
    right.setRange(1e-7, 100);
    std::vector<double> x(n / 2);
    std::vector<double> raw(n / 2);
    std::vector<double> smooth(n / 2);
    std::vector<double> mic(n / 2);
    // The running sum is kept in float, so each x carries float rounding rather than an exact
    // multiple of df.
    float sum = 0.0f;
    std::normal_distribution<double> jitter(0.0, 0.15);
    for (int i = 0; i < n / 2; ++i) {
        sum += static_cast<float>(df);
        x[static_cast<std::size_t>(i)] = sum;
        const double f = sum;
        // Raw response: a log-frequency sine with jitter, clamped to 0.01..1. The smoothed one is
        // the same sine without jitter, and the microphone signal decays as f grows.
        raw[static_cast<std::size_t>(i)] = std::clamp(0.5 + 0.3 * std::sin(std::log(f) * 3) + jitter(random) * 0.3, 0.01, 1.0);
        smooth[static_cast<std::size_t>(i)] = 0.5 + 0.3 * std::sin(std::log(f) * 3);
        mic[static_cast<std::size_t>(i)] = 0.01 * std::exp(-f / 8000) * (1 + jitter(random));
    }
    // Every line goes on the bottom and right axes, so its linear amplitudes map through the right
    // axis's log scale.
    const auto addLine = [&](const char* title, std::uint32_t bgr, const std::vector<double>& y, int width) {
        auto& s = m.addSeries<chart::LineSeries>();
        s.setTitle(title);
        s.setAxes(chart::BottomAxis, chart::RightAxis);
        s.setColor(fromBgr(bgr));
        s.setLineWidth(width);
        s.setData(x, y);
    };
    auto& below = m.addSeries<chart::ShapeSeries>();
    auto& above = m.addSeries<chart::ShapeSeries>();
    for (auto* shape : {&below, &above}) {
        shape->setAxes(chart::BottomAxis, chart::RightAxis);
        shape->setColor(fromBgr(colors::clGray));
        shape->setTransparency(50);
        shape->setShowInLegend(false);
    }
    // The gray bands cover everything below 100 Hz and from 16000 Hz up to twice the Nyquist
    // frequency. Each spans the right axis's whole 1e-7..100 range in height.
    below.setCorners(-1000, 1e-7, 100, 100);
    above.setCorners(16000, 1e-7, 2 * fs / 2, 100);
    addLine("Raw Filter", colors::clLime, raw, 1);
    addLine("Smoothed Filter", colors::clRed, smooth, 2);
    addLine("Microphone Signal", colors::clYellow, mic, 1);
    w.hooks().fillPlot = [](QPainter& p, const QRect& plot) { p.fillRect(plot, Qt::black); };
    save(w, dir, "fft_editor");
}

// Free search: one red cross cursor, logarithmic frequency axis, subtitle with the clip lamp.
void freeSearch(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 450);
    auto& m = w.model();
    m.setTitle("1000.0 Hz, 50.0 dB");
    m.setSubtitle("Clipping:");
    w.lamp().show();
    w.lamp().setColor(fromBgr(colors::clLime));
    auto& bottom = m.axis(chart::BottomAxis);
    bottom.setLogarithmic(true);
    bottom.setRange(100, 22050);
    bottom.setTitle("Frequency [Hz]");
    m.axis(chart::LeftAxis).setRange(0, 110);
    m.axis(chart::LeftAxis).setTitle("Level [dB]");
    auto& cursor = m.addSeries<chart::PointSeries>();
    cursor.setColor(fromBgr(colors::clRed));
    cursor.setPointStyle(chart::PointStyle::Cross);
    cursor.setPointSize(12);
    cursor.setPenWidth(3);
    // One point at 1000 Hz and 50 dB, the position named in the title.
    cursor.add(1000, 50);
    save(w, dir, "free_search");
}

// Period histogram: relative frequency in aqua bars, 100 bins without outlines beyond 100.
void periodHistogram(const QDir& dir) {
    chart::ChartWidget w;
    w.resize(600, 300);
    auto& m = w.model();
    m.setTitle("Period-Histogram - VS=0.61, p=0.010");
    m.axis(chart::BottomAxis).setRange(0, 1);
    m.axis(chart::BottomAxis).setTitle("Period");
    m.axis(chart::LeftAxis).setTitle("rel. Frequency");
    auto& counts = m.addSeries<chart::HistogramSeries>();
    // Hidden: it only bins the phases and supplies heights and total for the visible series.
    counts.setVisible(false);
    counts.setBinRange(0, 1);
    counts.setBinCount(100);
    std::vector<double> phases;
    std::normal_distribution<double> phase(0.4, 0.12);
    // Adding 1 before fmod wraps phases between -1 and 0 into the top of the period, so all land
    // in [0, 1).
    for (int i = 0; i < 400; ++i) phases.push_back(std::fmod(phase(random) + 1.0, 1.0));
    counts.setSourceValues(phases);
    auto& normalised = m.addSeries<chart::HistogramSeries>();
    normalised.setColor(fromBgr(colors::clAqua));
    normalised.setBinRange(0, 1);
    // Dividing each bin by the total turns counts into fractions of all spikes.
    std::vector<double> relative = counts.heights();
    const double total = counts.total();
    double largest = 0;
    for (double& r : relative) {
        r /= total;
        largest = std::max(largest, r);
    }
    normalised.setHeights(relative);
    // The top is the largest fraction rounded up to a tenth, but at least 0.1. For example, 0.037
    // gives 0.1 and 0.14 gives 0.2.
    m.axis(chart::LeftAxis).setRange(0, std::max(0.1, std::ceil(largest * 10) / 10));
    save(w, dir, "period_histogram");
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication must exist before any widget is made or grabbed.
    QApplication app(argc, argv);
    // Pictures go to the first argument's directory, or the current one when none is given.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // The order matters: each renderer takes the next values from the shared generator.
    epochStrip(dir);
    spikes(dir);
    psth(dir);
    stimulusPsth(dir);
    cluster(dir);
    bubbles(dir);
    vectorStrength(dir);
    fftEditor(dir);
    freeSearch(dir);
    periodHistogram(dir);
    return 0;
}
