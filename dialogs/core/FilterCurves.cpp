// The FFT editor's filter curves: geometry, band-edge hold, normalising, smoothing, drawing, sections.
#include "dialogs/core/FilterCurves.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <tuple>

#include "common/text/Numbers.h"
#include "platform/core/VxError.h"
#include "plugin/fft/CZbFFT.h"

namespace vorlix::dialogs {

namespace {

// lo and hi of a band on an array of n entries, both within [0, n - 1].
std::pair<std::size_t, std::size_t> BandIndices(std::size_t n, double lower, double upper, float df) {
    // Example: n 2048, df 11.71875, band 100 to 20000 Hz: lo = ceil(8.53) = 9 and hi =
    // floor(1706.7) = 1706; the clamps keep both indices inside the array for bands that reach
    // beyond it.
    const double last = static_cast<double>(n) - 1.0;
    const double lo = std::clamp(std::ceil(lower / df), 0.0, last);
    const double hi = std::clamp(std::floor(upper / df), 0.0, last);
    return {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi)};
}

}  // namespace

// Accumulated rather than multiplied, so point i carries the float rounding of i additions; the
// first point is df, not 0.
std::vector<float> FFTEditGeometry::PointFrequencies() const {
    std::vector<float> x(Points());
    const float df = BinWidth();
    float f = 0.0f;
    for (float& value : x) {
        f += df;
        value = f;
    }
    return x;
}

// The seconds are divided as integers first: 10 s, divisor 2, fs 48000 and N 4096 give trunc(5 ·
// 11.72) = 58; 3 s with divisor 2 uses 1 s, which is raised to 40; a divisor of 0 or less keeps
// the full seconds.
int FFTEditGeometry::AverageTarget(int averageSeconds, int divisor) const {
    const int seconds = divisor > 0 ? averageSeconds / divisor : averageSeconds;
    const double blocks = std::trunc(static_cast<double>(seconds) * sampleRate / fftLength);
    return std::max(40, static_cast<int>(blocks));
}

// Example: fs 48000, latency 0.01 s and N 4096 give 2400 + 480 + 20480 = 23360 samples; a negative
// latency counts as 0.
std::size_t FFTEditGeometry::SettleSamples(double deviceLatencySeconds) const {
    const double fadeIn = std::floor(sampleRate / 20.0);
    const double latency = std::ceil(std::max(0.0, deviceLatencySeconds) * sampleRate);
    return static_cast<std::size_t>(fadeIn + latency) + 5 * static_cast<std::size_t>(fftLength);
}

template <typename T>
void HoldEdges(std::vector<T>& values, double lower, double upper, float df) {
    if (values.empty()) {
        return;
    }
    const auto [lo, hi] = BandIndices(values.size(), lower, upper, df);
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lo), values[lo]);
    std::fill(values.begin() + static_cast<std::ptrdiff_t>(hi) + 1, values.end(), values[hi]);
}

// The template is defined here, so only these two element types, curves of doubles and complex
// spectra, can be used from other files.
template void HoldEdges<double>(std::vector<double>&, double, double, float);
template void HoldEdges<std::complex<float>>(std::vector<std::complex<float>>&, double, double, float);

void NormaliseCurve(std::vector<double>& gains) {
    // Because m starts at −1000000, an empty curve, or one whose gains all lie below that, keeps
    // the start value and is refused below.
    double m = -1000000.0;
    for (double g : gains) {
        if (g > m) {
            m = g;
        }
    }
    // NaN never wins the comparison above, so any non-finite gain is carried into m here; the
    // check then throws before anything is divided.
    for (double g : gains) {
        if (!std::isfinite(g)) {
            m = g;
        }
    }
    if (!std::isfinite(m) || m <= 0.0) {
        throw platform::VxError("Invalid filter curve: its largest gain is not a positive number");
    }
    for (double& g : gains) {
        g /= m;
    }
}

void SmoothCurve(const std::vector<double>& raw, std::vector<double>& smoothed, int p, bool logarithmic,
                 int maxPosition, double lower, double upper, float df) {
    const std::size_t n = raw.size();
    // New entries start at 1.0; entries already present outside the smoothed range keep their
    // earlier values.
    smoothed.resize(n, 1.0);
    if (p <= 1) {
        smoothed = raw;
        return;
    }
    if (n == 0) {
        return;
    }
    // Prefix sums in double make every window mean one subtraction and one product with the
    // reciprocal of the window's length (kept from call to call, like the sums' buffer).
    thread_local std::vector<double> prefix;
    // Entry 0 is a placeholder so that reciprocal[w] is 1 / w; the table only grows.
    thread_local std::vector<double> reciprocal{0.0};
    prefix.resize(n + 1);
    prefix[0] = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + raw[i];
    }
    for (std::size_t w = reciprocal.size(); w <= n; ++w) {
        reciprocal.push_back(1.0 / static_cast<double>(w));
    }
    const long half = p - 1;
    // The range is rounded outward, floor below and ceil above, unlike the held band, and is
    // limited to the array.
    const long first = std::max(0L, static_cast<long>(std::floor(lower / df)));
    const long last = std::min(static_cast<long>(n) - 1, static_cast<long>(std::ceil(upper / df)));
    // The logarithmic windows depend only on the geometry and the position: worked out with the
    // frequency formulas once and kept for the next smoothing with the same ones.
    struct LogWindows {
        std::size_t n = 0;
        int p = 0;
        int maxPosition = 0;
        float df = 0.0f;
        std::vector<std::pair<long, long>> ends;
    };
    thread_local LogWindows windows;
    // The cache is recomputed whenever n, p, maxPosition or df differ from the last logarithmic
    // call on this thread; linear calls leave it untouched.
    if (logarithmic && (windows.n != n || windows.p != p || windows.maxPosition != maxPosition || windows.df != df)) {
        // Example: maxPosition 13 and p 13 give fraction 1, so at index 100 the window is [50,
        // 150), later clipped to n.
        const double fraction = static_cast<double>(maxPosition - p + 1);
        windows.ends.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double f = static_cast<double>(i) * df;
            const double h = f / 2.0 / fraction;
            windows.ends[i] = {std::max(0L, static_cast<long>(std::ceil((f - h) / df))),
                               static_cast<long>(std::floor((f + h) / df))};
        }
        windows.n = n;
        windows.p = p;
        windows.maxPosition = maxPosition;
        windows.df = df;
    }
    for (long i = first; i <= last; ++i) {
        long a;
        long b;
        if (logarithmic) {
            std::tie(a, b) = windows.ends[static_cast<std::size_t>(i)];
        } else {
            a = std::max(0L, i - half);
            b = i + half;
        }
        // b is an exclusive end; limiting it to n keeps prefix[b] within the n + 1 entries of
        // prefix.
        b = std::min(b, static_cast<long>(n));
        // An empty window, such as index 0 on the logarithmic axis where f is 0, takes the raw
        // value at a instead of dividing by zero.
        if (a >= b) {
            smoothed[static_cast<std::size_t>(i)] = raw[static_cast<std::size_t>(std::min(a, static_cast<long>(n) - 1))];
        } else {
            smoothed[static_cast<std::size_t>(i)] = (prefix[static_cast<std::size_t>(b)] - prefix[static_cast<std::size_t>(a)]) *
                                                    reciprocal[static_cast<std::size_t>(b - a)];
        }
    }
}

// Example: df 11.71875 and p 3 give "Bins: 5 (58.59Hz)"; logarithmic with maxPosition 13 and p 4
// gives "1/10 Octave"; logarithmic with p 1 falls back to the bins label.
std::string SmoothingLabel(int p, bool logarithmic, int maxPosition, float df) {
    if (logarithmic && p > 1) {
        return "1/" + std::to_string(maxPosition - p + 1) + " Octave";
    }
    const int bins = 2 * p - 1;
    return "Bins: " + std::to_string(bins) + " (" + common::FormatDouble(static_cast<double>(bins) * df, "%.2lf") +
           "Hz)";
}

void DrawCurvePoint(std::vector<double>& raw, int lastPoint, int q, double y) {
    if (q < 0 || static_cast<std::size_t>(q) >= raw.size()) {
        return;
    }
    // A last point outside the curve is treated like −1, so only q is set.
    if (lastPoint < 0 || lastPoint == q || static_cast<std::size_t>(lastPoint) >= raw.size()) {
        raw[static_cast<std::size_t>(q)] = y;
        return;
    }
    const float target = static_cast<float>(y);
    // Example: last point 10 at −6, q 13 and y 0 give a step of −2, so points 10, 11 and 12 get
    // −6, −4 and −2, and point 13 gets 0; values pass through float, so drawn points carry its
    // rounding.
    const float step = (static_cast<float>(raw[static_cast<std::size_t>(lastPoint)]) - target) /
                       static_cast<float>(std::abs(q - lastPoint));
    float v = static_cast<float>(raw[static_cast<std::size_t>(lastPoint)]);
    const int direction = q > lastPoint ? 1 : -1;
    for (int j = lastPoint; j != q; j += direction) {
        raw[static_cast<std::size_t>(j)] = v;
        v -= step;
    }
    raw[static_cast<std::size_t>(q)] = y;
}

std::vector<std::pair<std::string, std::string>> FilterSectionValues(const std::vector<double>& gains,
                                                                      double lower, double upper, float df,
                                                                      const std::string& extraKey,
                                                                      const std::string& extraValue) {
    std::vector<std::pair<std::string, std::string>> values;
    values.reserve(gains.size() + 4);
    values.emplace_back("Lin", "1");
    values.emplace_back("MinFreq", common::DoubleToStr(lower));
    values.emplace_back("MaxFreq", common::DoubleToStr(upper));
    if (!extraKey.empty()) {
        values.emplace_back(extraKey, extraValue);
    }
    float f = 0.0f;
    for (double gain : gains) {
        // The gain is converted to float before the check, so a double beyond float range becomes
        // infinite and is refused too; labels start at 0 Hz.
        const float g = static_cast<float>(gain);
        if (!std::isfinite(g)) {
            throw platform::VxError("Invalid filter curve: gain at " + common::DoubleToStr(f) +
                                    " Hz is not a number");
        }
        values.emplace_back(common::DoubleToStr(f), common::DoubleToStr(g));
        f += df;
    }
    return values;
}

std::vector<double> InverseMagnitude(const common::vaf& average, double lower, double upper, float df) {
    plugin::CZbFFT fft(static_cast<unsigned>(average.size()));
    std::vector<common::vac> spectrum(1, common::vac(average.size() / 2 + 1));
    fft.WaveToSpectrum({average}, spectrum);
    // Edges are held on the complex bins before magnitudes are taken, so bins outside the band
    // copy the band's edge bins.
    HoldEdges(spectrum[0], lower, upper, df);
    const std::size_t points = average.size() / 2;
    std::vector<double> result(points);
    // Bin 0 is skipped, so point i takes bin i + 1; a magnitude of 0.01 gives 100.
    for (std::size_t i = 0; i < points; ++i) {
        const double m = std::abs(spectrum[0][i + 1]);
        if (m == 0.0) {
            throw platform::VxError("unexpected zeroes in recording buffer");
        }
        if (!std::isfinite(m)) {
            throw platform::VxError("unexpected invalid values in recording buffer");
        }
        result[i] = 1.0 / m;
    }
    return result;
}

}  // namespace vorlix::dialogs
