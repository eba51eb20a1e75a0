// Incremental drawing of a waveform stack: a back layer for new waveforms, stages of the older front.
#include "platform/chart/WaveformSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/chart/LineSeries.h"
#include "platform/chart/StackDiff.h"

namespace vorlix::platform::chart {

namespace {

// The front is kept in at most this many stages; a stage holds at least kMinStep waveforms. When the
// oldest leave, at most one step of waveforms is drawn on top of a stage.
constexpr std::size_t kStages = 12;
constexpr std::size_t kMinStep = 32;

}  // namespace

void WaveformSeries::recycle(Line& line) { spare_.push_back(std::move(line.values)); }

void WaveformSeries::setLines(std::span<const LineRef> lines) {
    const StackChange change = StackDiff::Compare(lines_.size(), lines.size(), [&](std::size_t d, std::size_t n) {
        // Bit for bit: the same bits draw the same pixels.
        const std::vector<double>& drawn = lines_[d].values;
        const std::span<const double> next = lines[n].values;
        return lines_[d].rgb == lines[n].rgb && drawn.size() == next.size() &&
               (drawn.empty() || std::memcmp(drawn.data(), next.data(), drawn.size() * sizeof(double)) == 0);
    });
    if (change.Full || change.Added > 0 || change.Kept < lines_.size()) ranges_.reset();
    const std::size_t kept = change.Full ? 0 : change.Kept;
    while (lines_.size() > kept) {
        recycle(lines_.back());
        lines_.pop_back();
    }
    if (change.Full) valid_ = false;
    for (std::size_t j = change.Added; j-- > 0;) {
        Line line;
        if (!spare_.empty()) {
            line.values = std::move(spare_.back());
            spare_.pop_back();
        }
        line.values.assign(lines[j].values.begin(), lines[j].values.end());
        for (const double value : line.values) {
            if (!std::isfinite(value)) continue;
            line.lower = line.finite ? std::min(line.lower, value) : value;
            line.upper = line.finite ? std::max(line.upper, value) : value;
            line.finite = true;
        }
        line.rgb = lines[j].rgb;
        line.serial = nextSerial_++;
        lines_.push_front(std::move(line));
    }
}

void WaveformSeries::clear() {
    for (Line& line : lines_) recycle(line);
    lines_.clear();
    ranges_.reset();
    valid_ = false;
}

bool WaveformSeries::dataRange(AxisOrientation orientation, double& lower, double& upper) const {
    if (!ranges_) {
        // Both ranges at once, kept until the waveforms change (every layout asks); each waveform's
        // bounds were taken when it was added.
        Ranges r;
        auto take = [](Range& range, double lower, double upper) {
            range.lower = range.any ? std::min(range.lower, lower) : lower;
            range.upper = range.any ? std::max(range.upper, upper) : upper;
            range.any = true;
        };
        for (const Line& line : lines_) {
            if (line.values.empty()) continue;
            take(r.horizontal, 0.0, static_cast<double>(line.values.size() - 1));
            if (line.finite) take(r.vertical, line.lower, line.upper);
        }
        ranges_ = r;
    }
    const Range& range = orientation == AxisOrientation::Horizontal ? ranges_->horizontal : ranges_->vertical;
    if (!range.any) return false;
    lower = range.lower;
    upper = range.upper;
    return true;
}

void WaveformSeries::drawRange(QPainter& painter, std::size_t first, std::size_t last) const {
    std::optional<QRgb> pen;
    const bool up = first < last;
    for (std::size_t i = first; i != last; up ? ++i : --i) {
        const Line& line = lines_[up ? i : i - 1];
        if (pen != line.rgb) {
            painter.setPen(QPen(line.color(), 1));
            pen = line.rgb;
        }
        LineSeries::paintPolyline(painter, h_, v_, nullptr, line.values.data(), line.values.size(), plotWidth_, pixels_,
                                  reduced_);
    }
}

void WaveformSeries::redrawAll(const LayerKey& key) const {
    ++fullRedraws_;
    key_ = key;
    valid_ = true;
    const std::size_t n = lines_.size();
    step_ = std::max(kMinStep, (n + kStages - 1) / kStages);
    // A stage of the whole front is never needed: the front only shrinks from the top.
    stages_.resize(n == 0 ? 0 : (n - 1) / step_);
    key.prepare(picture_);
    QPainter painter;
    key.begin(painter, picture_);
    for (std::size_t c = 0; c < stages_.size(); ++c) {
        drawRange(painter, c * step_, (c + 1) * step_);
        LayerKey::copy(picture_, stages_[c]);
    }
    drawRange(painter, stages_.size() * step_, n);
    painter.end();
    key.prepare(back_);
    backEmpty_ = true;
    frontNewest_ = drawnNewest_ = n == 0 ? nextSerial_ - 1 : lines_.front().serial;
    drawnOldest_ = n == 0 ? nextSerial_ : lines_.back().serial;
}

void WaveformSeries::redrawAfterDrops(const LayerKey& key) const {
    const std::uint64_t oldest = lines_.back().serial;
    const std::uint64_t newest = lines_.front().serial;
    const auto remaining = static_cast<std::size_t>(frontNewest_ - oldest + 1);
    const std::size_t stage = std::min(remaining / step_, stages_.size());
    // The back under the front: a copy of the back, the stage set over it, the rest of the front drawn.
    if (backEmpty_) {
        key.prepare(picture_);
    } else {
        LayerKey::copy(back_, picture_);
    }
    if (stage > 0) key.overlay(stages_[stage - 1], picture_);
    QPainter painter;
    key.begin(painter, picture_);
    // The front's waveforms above the stage, from the stage up to the oldest.
    const auto frontBottom = static_cast<std::size_t>(newest - frontNewest_);
    drawRange(painter, frontBottom + stage * step_, frontBottom + remaining);
    drawnOldest_ = oldest;
}

void WaveformSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    h_ = horizontal.mapping();
    v_ = vertical.mapping();
    plotWidth_ = std::abs(horizontal.spanEnd() - horizontal.spanStart());
    const std::optional<LayerKey> key = LayerKey::Of(painter, horizontal, vertical);
    if (!key) {
        drawRange(painter, 0, lines_.size());
        return;
    }
    if (lines_.empty()) {
        valid_ = false;
        return;
    }
    if (!valid_ || key_ != key) {
        redrawAll(*key);
    } else {
        const std::uint64_t newest = lines_.front().serial;
        const std::uint64_t oldest = lines_.back().serial;
        const bool dropped = oldest > drawnOldest_;
        if (newest > drawnNewest_) {
            // New waveforms go under everything drawn, the older of them above the newer.
            const auto added = static_cast<std::size_t>(newest - drawnNewest_);
            key->prepare(fresh_);
            QPainter painter;
            key->begin(painter, fresh_);
            drawRange(painter, 0, added);
            painter.end();
            key->underlay(fresh_, back_);
            backEmpty_ = false;
            if (!dropped) key->underlay(fresh_, picture_);
            drawnNewest_ = newest;
        }
        if (dropped) {
            if (oldest > frontNewest_) {
                redrawAll(*key);
            } else {
                redrawAfterDrops(*key);
            }
        }
    }
    painter.drawImage(key->clip.topLeft(), picture_, key->clip);
}

}  // namespace vorlix::platform::chart
