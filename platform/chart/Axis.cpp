// Axis ranges, linear and logarithmic mapping, and automatic labels.
#include "platform/chart/Axis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vorlix::platform::chart {

namespace {

// Labels beyond this count are never produced, whatever range and step an axis has.
constexpr int kMaxLabels = 1000;

// Relative tolerance for values that land on a range end through rounding.
constexpr double kEdgeTolerance = 1e-9;

// Returns the smallest of 1, 2, 5 or 10 times the power of ten at or below raw that still reaches
// raw, within the edge tolerance. For raw 37 the decade is 10, 10 and 20 fall short, and 50 is
// returned. raw must be positive and finite; labelStep only calls it that way.
double niceStep(double raw) {
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (factor * decade >= raw * (1.0 - kEdgeTolerance)) return factor * decade;
    }
    return 10.0 * decade;
}

// Grows the increment through the factors 1, 2, 5, 10, 20, 50 and so on until the step reaches
// raw, stopping after 300 growths. For increment 0.5 and raw 3 the steps are 0.5, 1 and 2.5, and
// then 5 is returned.
double incrementStep(double increment, double raw) {
    double step = increment;
    for (int i = 0; step < raw * (1.0 - kEdgeTolerance) && i < 300; ++i) {
        step *= (i % 3 == 1) ? 2.5 : 2.0;  // increment x 1, 2, 5, 10, 20, 50, ...
    }
    return step;
}

}  // namespace

Axis::Axis(AxisOrientation orientation) : orientation_(orientation) {}

// Both automatic ends are switched off, so a later applyDataRange leaves this range as it is.
void Axis::setRange(double minimum, double maximum) {
    min_ = minimum;
    max_ = maximum;
    autoMin_ = autoMax_ = false;
}

void Axis::setMinimum(double minimum) {
    min_ = minimum;
    autoMin_ = false;
}

void Axis::setMaximum(double maximum) {
    max_ = maximum;
    autoMax_ = false;
}

void Axis::applyDataRange(double dataMinimum, double dataMaximum) {
    // A reversed range and any NaN fail this test, so empty data never moves the axis.
    if (!(dataMinimum <= dataMaximum)) return;
    if (autoMin_) min_ = dataMinimum;
    if (autoMax_) max_ = dataMaximum;
    // A single data value, or data beyond a fixed end, would leave no span, so the automatic end
    // is moved one unit past the other. With only the minimum automatic, data 5..8 and a fixed
    // maximum 2, the minimum becomes 1.
    if (max_ <= min_ && (autoMin_ || autoMax_)) {
        if (autoMax_) {
            max_ = min_ + 1.0;
        } else {
            min_ = max_ - 1.0;
        }
    }
}

void Axis::setOffsets(int minimumOffset, int maximumOffset) {
    minOffset_ = minimumOffset;
    maxOffset_ = maximumOffset;
}

void Axis::setBand(double startPercent, double endPercent) {
    bandStart_ = startPercent;
    bandEnd_ = endPercent;
}

void Axis::setPixelSpan(double minimumEnd, double maximumEnd) {
    spanStart_ = minimumEnd;
    spanEnd_ = maximumEnd;
}

double Axis::mappedMinimum() const {
    // A log axis cannot map zero or negative values. A non-positive minimum is therefore replaced
    // by max/1000, three decades below the maximum (0..20000 maps from 20), or by 1 when the
    // maximum is not positive either.
    if (!log_ || min_ > 0.0) return min_;
    return max_ > 0.0 ? max_ / 1000.0 : 1.0;
}

double Axis::mappedMaximum() const {
    if (!log_) return max_;
    const double low = mappedMinimum();
    // This keeps high above low on a log axis: a maximum at or below the mapped minimum becomes
    // one decade above it, so -5 with a minimum of 0 maps 1..10.
    return max_ > low ? max_ : low * 10.0;
}

Axis::Mapping Axis::mapping() const {
    Mapping m;
    m.log_ = log_;
    m.low_ = mappedMinimum();
    m.high_ = mappedMaximum();
    if (log_) m.decades_ = std::log10(m.high_ / m.low_);
    // The offsets always move the ends inward, whichever way the pixel span runs. For span 400 to
    // 100 with offsets 10 and 5, start is 390 and span is -285.
    const double direction = spanEnd_ >= spanStart_ ? 1.0 : -1.0;
    m.start_ = spanStart_ + direction * minOffset_;
    m.span_ = spanEnd_ - direction * maxOffset_ - m.start_;
    return m;
}

// A new Mapping is built on every call; a caller with many values takes mapping() once.
double Axis::toPixel(double value) const { return mapping()(value); }

double Axis::toValue(double pixel) const {
    const double direction = spanEnd_ >= spanStart_ ? 1.0 : -1.0;
    const double a = spanStart_ + direction * minOffset_;
    const double b = spanEnd_ - direction * maxOffset_;
    // When the offsets leave no pixels between the ends, every pixel reads as the low end.
    const double fraction = b != a ? (pixel - a) / (b - a) : 0.0;
    const double low = mappedMinimum();
    const double high = mappedMaximum();
    // This is the inverse of the log mapping. With low 20 and high 20000, the middle pixel gives
    // 20·√1000, about 632.
    if (log_) return low * std::pow(high / low, fraction);
    return low + fraction * (high - low);
}

void Axis::setCustomLabels(std::vector<AxisLabel> labels) { custom_ = std::move(labels); }

void Axis::addCustomLabel(double value, const QString& text) { custom_.push_back({value, text}); }

std::vector<AxisLabel> Axis::labels(double minimumSpacing) const {
    // Custom labels win. Automatic ones are kept for the last two input sets, newest first; a hit
    // is returned unchanged and its place is not moved, and a miss pushes the oldest out.
    if (custom_.empty()) {
        constexpr std::size_t kKept = 2;
        LabelInputs inputs{minimumSpacing, min_, max_, spanStart_, spanEnd_, increment_, minOffset_, maxOffset_, log_, format_};
        const auto kept = std::find_if(lastLabels_.begin(), lastLabels_.end(), [&](const auto& last) { return last.first == inputs; });
        if (kept != lastLabels_.end()) return kept->second;
        if (lastLabels_.size() == kKept) lastLabels_.pop_back();
        lastLabels_.emplace(lastLabels_.begin(), std::move(inputs),
                            log_ ? logarithmicLabels(minimumSpacing) : automaticLabels(minimumSpacing));
        return lastLabels_.front().second;
    }
    const double low = mappedMinimum();
    const double high = mappedMaximum();
    // The tolerance grows with the range, so a custom label that rounding put just past an end
    // still shows.
    const double tolerance = (high - low) * kEdgeTolerance;
    std::vector<AxisLabel> inside;
    for (const AxisLabel& label : custom_) {
        if (log_ && label.value <= 0.0) continue;
        if (label.value >= low - tolerance && label.value <= high + tolerance) inside.push_back(label);
    }
    return inside;
}

const std::pair<QString, QString>& Axis::endTexts() const {
    // Bit for bit: -0 and 0 compare equal but may read differently.
    const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
    // The texts are formatted again only when the minimum, the maximum or the format differ from
    // those they were made from.
    if (!endTexts_ || !same(endTexts_->min, min_) || !same(endTexts_->max, max_) || !(endTexts_->format == format_)) {
        endTexts_ = EndTexts{min_, max_, format_,
                             {QString::fromStdString(format_.format(min_)), QString::fromStdString(format_.format(max_))}};
    }
    return endTexts_->texts;
}

double Axis::labelStep(double minimumSpacing) const {
    // Offsets reduce the usable pixels. For 500 pixels, a spacing of 60 and a range of 0..100,
    // count is 8, raw is 12.5 and the step is 20.
    const double span = std::abs(spanEnd_ - spanStart_) - minOffset_ - maxOffset_;
    const double range = max_ - min_;
    // Zero is returned for an empty, reversed, NaN or infinite range, or when no pixels remain.
    if (!(range > 0.0) || !std::isfinite(range) || span <= 0.0) return 0.0;
    const double count = std::max(1.0, std::floor(span / std::max(1.0, minimumSpacing)));
    const double raw = range / count;
    return increment_ > 0.0 ? incrementStep(increment_, raw) : niceStep(raw);
}

std::vector<AxisLabel> Axis::automaticLabels(double minimumSpacing) const {
    std::vector<AxisLabel> result;
    const double step = labelStep(minimumSpacing);
    if (step <= 0.0) {
        // A point range gets one label at its value. Any other range without a step gets none.
        if (min_ == max_ && std::isfinite(min_)) result.push_back({min_, QString::fromStdString(format_.format(min_))});
        return result;
    }
    // Labels start at the first multiple of the step at or above the minimum: for min 3 and step
    // 20 that is 20. The tolerance keeps a minimum that sits a rounding error above a multiple
    // from skipping it.
    const double first = std::ceil(min_ / step - kEdgeTolerance) * step;
    for (int i = 0; i < kMaxLabels; ++i) {
        double v = first + i * step;
        if (v > max_ + step * kEdgeTolerance) break;
        // Sums such as -1e-17 are set to exact zero before formatting.
        if (std::abs(v) < step * kEdgeTolerance) v = 0.0;
        result.push_back({v, QString::fromStdString(format_.format(v))});
    }
    return result;
}

std::vector<AxisLabel> Axis::logarithmicLabels(double minimumSpacing) const {
    const double low = mappedMinimum();
    const double high = mappedMaximum();
    const double span = std::abs(spanEnd_ - spanStart_) - minOffset_ - maxOffset_;
    const double pixelsPerDecade = span / std::log10(high / low);
    // An empty result comes back when there are no pixels, or when the mapped range gives no
    // decades.
    if (!(pixelsPerDecade > 0.0)) return {};
    const int firstDecade = static_cast<int>(std::floor(std::log10(low)));
    const int lastDecade = static_cast<int>(std::ceil(std::log10(high)));
    const auto inRange = [&](double v) { return v >= low * (1.0 - kEdgeTolerance) && v <= high * (1.0 + kEdgeTolerance); };
    // The densest of these sets of multiples per decade whose labels keep the spacing wins.
    const std::vector<std::vector<double>> sets{{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 5}, {1}};
    for (const std::vector<double>& factors : sets) {
        std::vector<double> candidates;
        for (int k = firstDecade; k <= lastDecade && static_cast<int>(candidates.size()) < kMaxLabels; ++k) {
            for (double f : factors) {
                const double v = f * std::pow(10.0, k);
                if (inRange(v)) candidates.push_back(v);
            }
        }
        bool spaced = true;
        for (std::size_t i = 1; i < candidates.size() && spaced; ++i) {
            spaced = pixelsPerDecade * std::log10(candidates[i] / candidates[i - 1]) >= minimumSpacing;
        }
        if (!spaced) continue;
        // When the densest set that keeps the spacing has fewer than two labels, the fallbacks
        // below take over.
        if (candidates.size() < 2) break;
        std::vector<AxisLabel> result;
        for (double v : candidates) result.push_back({v, QString::fromStdString(format_.format(v))});
        return result;
    }
    // For 20..100 the decades run from 1 to 2, so the linear labels are used, keeping only the
    // positive ones.
    if (lastDecade - firstDecade < 2) {
        // Less than two decades in view: plain steps serve better than powers of ten.
        std::vector<AxisLabel> result;
        for (AxisLabel& label : automaticLabels(minimumSpacing)) {
            if (label.value > 0.0) result.push_back(std::move(label));
        }
        return result;
    }
    // Too many decades for one label each: every n-th decade.
    const int every = std::max(1, static_cast<int>(std::ceil(minimumSpacing / pixelsPerDecade)));
    std::vector<AxisLabel> result;
    for (int k = firstDecade; k <= lastDecade && static_cast<int>(result.size()) < kMaxLabels; ++k) {
        const double v = std::pow(10.0, k);
        if (inRange(v) && k % every == 0) result.push_back({v, QString::fromStdString(format_.format(v))});
    }
    return result;
}

}  // namespace vorlix::platform::chart
