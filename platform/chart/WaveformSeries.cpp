// Incremental drawing of a waveform stack in chunk layers: new waveforms fill the newest chunk, the oldest leave with theirs.
#include "platform/chart/WaveformSeries.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/chart/LineSeries.h"
#include "platform/chart/StackDiff.h"

namespace vorlix::platform::chart {

namespace {

// A full drawing cuts the waveforms into about kChunks chunks of at least kMinChunk; new chunks take the
// size the number shown then gives. Past kMaxChunks the two smallest neighbours of the newest block merge.
// While the oldest chunk leaves, it is cut into up to kParts parts of at least kMinPart, so that a paint
// draws again at most one part, whatever the number shown.
constexpr std::size_t kChunks = 10;
constexpr std::size_t kMaxChunks = 12;
constexpr std::size_t kMinChunk = 32;
constexpr std::size_t kSpareLayers = 3;
constexpr std::size_t kParts = 16;
constexpr std::size_t kMinPart = 32;

std::size_t ChunkSize(std::size_t lines) { return std::max(kMinChunk, (lines + kChunks - 1) / kChunks); }

std::size_t Size(std::uint64_t oldest, std::uint64_t newest) { return static_cast<std::size_t>(newest - oldest + 1); }

// The corners of the box around the points (not empty).
std::pair<QPointF, QPointF> Bounds(const std::vector<QPointF>& points) {
    QPointF low = points.front();
    QPointF high = low;
    for (const QPointF& p : points) {
        low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
        high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
    }
    return {low, high};
}

// The pixels a line drawn between two points may set: the pen reaches a pixel beyond them.
QRect Around(const QPointF& a, const QPointF& b) {
    const auto low = [](double u, double w) { return static_cast<int>(std::floor(std::min(u, w))) - 2; };
    const auto high = [](double u, double w) { return static_cast<int>(std::ceil(std::max(u, w))) + 2; };
    return QRect(QPoint(low(a.x(), b.x()), low(a.y(), b.y())), QPoint(high(a.x(), b.x()), high(a.y(), b.y())));
}

}  // namespace

void WaveformSeries::recycle(Line& line) { spare_.push_back(std::move(line.values)); }

void WaveformSeries::setLines(std::span<const LineRef> lines) {
    const StackChange change = StackDiff::Compare(lines_.size(), lines.size(), [&](std::size_t d, std::size_t n) {
        if (lines_[d].rgb != lines[n].rgb) return false;
        if (lines_[d].identity != 0 && lines_[d].identity == lines[n].identity) return true;
        // Bit for bit: the same bits draw the same pixels.
        const std::vector<double>& drawn = lines_[d].values;
        const std::span<const double> next = lines[n].values;
        return drawn.size() == next.size() &&
               (drawn.empty() || std::memcmp(drawn.data(), next.data(), drawn.size() * sizeof(double)) == 0);
    });
    if (change.Full || change.Added > 0 || change.Kept < lines_.size()) ranges_.reset();
    const std::size_t kept = change.Full ? 0 : change.Kept;
    // The waveforms that stay go by their new names from now on.
    for (std::size_t k = 0; k < kept; ++k) lines_[k].identity = lines[change.Added + k].identity;
    while (lines_.size() > kept) {
        // A drawn waveform that leaves uncovers what lies under it.
        const Line& gone = lines_.back();
        if (!change.Full && valid_ && gone.serial >= drawnOldest_ && gone.serial <= drawnNewest_) markGone(gone);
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
        line.identity = lines[j].identity;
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

void WaveformSeries::drawSerials(QPainter& painter, std::uint64_t newest, std::uint64_t oldest) const {
    const std::uint64_t bottom = lines_.front().serial;
    drawRange(painter, static_cast<std::size_t>(bottom - newest), static_cast<std::size_t>(bottom - oldest + 1));
}

QImage WaveformSeries::takeLayer(const LayerKey& key) const {
    QImage layer;
    if (!spareLayers_.empty()) {
        layer = std::move(spareLayers_.back());
        spareLayers_.pop_back();
    }
    key.prepare(layer);
    return layer;
}

// The layers of chunks and parts that leave serve the next ones: a fresh image costs its pages on first use.
void WaveformSeries::recycleLayer(QImage&& layer) const {
    if (!layer.isNull() && spareLayers_.size() < kSpareLayers + kParts) spareLayers_.push_back(std::move(layer));
}

void WaveformSeries::cutParts(Parts& parts, const Chunk& chunk) const {
    dropParts(parts);
    const std::size_t size = Size(chunk.oldest, chunk.newest);
    parts.oldest = chunk.oldest;
    parts.newest = chunk.newest;
    parts.size = std::max(kMinPart, (size + kParts - 1) / kParts);
    parts.parts = (size + parts.size - 1) / parts.size;
    parts.lowest = parts.parts - 1;
    parts.withRest = false;
    parts.below.resize(parts.parts);
}

void WaveformSeries::drawNextPart(const LayerKey& key, Parts& parts, const QImage* rest) const {
    const std::size_t j = parts.lowest - 1;
    QImage layer;
    if (!spareLayers_.empty()) {
        layer = std::move(spareLayers_.back());
        spareLayers_.pop_back();
    }
    if (j + 1 == parts.parts - 1) {
        // With the newer chunks of the block beneath, a paint sets one layer less.
        parts.withRest = rest != nullptr;
        if (rest != nullptr) {
            key.copy(*rest, layer);
        } else {
            key.prepare(layer);
        }
    } else {
        key.copy(parts.below[j + 1], layer);
    }
    // Part j + 1 lies over the newer parts.
    QPainter painter;
    key.begin(painter, layer);
    drawSerials(painter, parts.partNewest(j + 1), parts.oldest + (j + 1) * parts.size);
    painter.end();
    parts.below[j] = std::move(layer);
    parts.lowest = j;
}

void WaveformSeries::dropParts(Parts& parts) const {
    for (QImage& layer : parts.below) recycleLayer(std::move(layer));
    parts.below.clear();
    parts.parts = 0;
}

bool WaveformSeries::prepareParts(const LayerKey& key, std::uint64_t oldest) const {
    if (frontChunks_ == 0) {
        dropParts(topParts_);
        dropParts(nextParts_);
        return false;
    }
    const Chunk& top = chunks_.front();
    if (!topParts_.of(top)) {
        std::swap(topParts_, nextParts_);
        if (!topParts_.of(top)) cutParts(topParts_, top);
    }
    // The layers of the parts that have gone serve the next chunk's.
    const std::size_t leaving = static_cast<std::size_t>(oldest - topParts_.oldest) / topParts_.size;
    for (std::size_t j = 0; j < leaving; ++j) recycleLayer(std::move(topParts_.below[j]));
    // The next chunk's layers, only once its waveforms are fixed (not in the newest block), in step with the
    // oldest chunk's leaving: when it has gone, they are all drawn.
    if (chunks_.size() < 2 || frontChunks_ + middleChunks_ < 2) {
        dropParts(nextParts_);
        return false;
    }
    if (!nextParts_.of(chunks_[1])) cutParts(nextParts_, chunks_[1]);
    const std::size_t gone = static_cast<std::size_t>(oldest - top.oldest);
    const std::size_t needed = nextParts_.parts - 1;
    const std::size_t due = std::min(needed, gone * needed / Size(top.oldest, top.newest) + 1);
    // One at a time: a paint draws at most one part ahead (the front's leaving catches up where it must).
    if (needed - nextParts_.lowest >= due) return false;
    drawNextPart(key, nextParts_, restAfter(1));
    return true;
}

const QImage* WaveformSeries::restAfter(std::size_t i) const {
    // The front's layers are all staged, the middle's from its newest chunk down.
    const std::size_t next = i + 1;
    const bool inFront = next < frontChunks_;
    const bool inMiddle = i >= frontChunks_ && next < frontChunks_ + middleChunks_ && next >= frontChunks_ + middleUnstaged_;
    return inFront || inMiddle ? &chunks_[next].layer : nullptr;
}

void WaveformSeries::redrawAll(const LayerKey& key) const {
    ++fullRedraws_;
    key_ = key;
    valid_ = true;
    // The old layers are drawn over again (a fresh one costs its pages each time).
    dropParts(topParts_);
    dropParts(nextParts_);
    for (Chunk& chunk : chunks_) spareLayers_.push_back(std::move(chunk.layer));
    chunks_.clear();
    const std::uint64_t oldest = lines_.back().serial;
    const std::uint64_t newest = lines_.front().serial;
    chunkSize_ = ChunkSize(lines_.size());
    for (std::uint64_t first = oldest; first <= newest; first += chunkSize_) {
        Chunk chunk{first, std::min<std::uint64_t>(newest, first + chunkSize_ - 1), takeLayer(key)};
        QPainter painter;
        key.begin(painter, chunk.layer);
        drawSerials(painter, chunk.newest, chunk.oldest);
        painter.end();
        chunks_.push_back(std::move(chunk));
    }
    // The older half is the front, the newer half the middle; both staged now.
    frontChunks_ = (chunks_.size() + 1) / 2;
    middleChunks_ = chunks_.size() - frontChunks_;
    for (std::size_t j = chunks_.size() - 1; j-- > 0;) {
        if (j + 1 != frontChunks_) key.underlay(chunks_[j + 1].layer, chunks_[j].layer);
    }
    middleUnstaged_ = 0;
    if (middleChunks_ > 0) {
        key.copy(chunks_[frontChunks_].layer, newerThanFront_);
    } else {
        key.prepare(newerThanFront_);
    }
    drawnNewest_ = newest;
    drawnOldest_ = oldest;
    // The oldest chunk's parts now, so that no later paint draws the whole chunk again.
    cutParts(topParts_, chunks_.front());
    while (topParts_.lowest > 0) drawNextPart(key, topParts_, restAfter(0));
    // The layers the next paints need are made now, with the cost of a full drawing, rather than by them
    // (a fresh image costs its pages on first use).
    spareLayers_.resize(std::min(spareLayers_.size(), kSpareLayers));
    while (spareLayers_.size() < kSpareLayers) {
        spareLayers_.emplace_back();
        key.prepare(spareLayers_.back());
    }
    key.prepare(fresh_);
    key.prepare(newestBlock_);
}

void WaveformSeries::addNew(const LayerKey& key, std::uint64_t newest) const {
    // Oldest first, so that each later part goes under the earlier ones.
    for (std::uint64_t first = drawnNewest_ + 1; first <= newest;) {
        const bool filling = chunks_.size() > frontChunks_ + middleChunks_ &&
                             Size(chunks_.back().oldest, chunks_.back().newest) < chunkSize_;
        if (!filling) {
            chunkSize_ = ChunkSize(lines_.size());
            chunks_.push_back(Chunk{first, first - 1, takeLayer(key)});
        }
        Chunk& chunk = chunks_.back();
        const std::uint64_t last =
            std::min<std::uint64_t>(newest, chunk.oldest + chunkSize_ - 1);
        // A filling chunk's new waveforms are drawn on their own and go under it; fresh_ is left transparent.
        QImage& drawn = filling ? fresh_ : chunk.layer;
        QPainter painter;
        key.begin(painter, drawn);
        drawSerials(painter, last, first);
        painter.end();
        // Only around the new waveforms (everywhere when that is not known), into every layer that holds them
        // at once.
        const std::span<const QRect> areas = drawnRows(last, first, key.device.height())
                                                 ? std::span<const QRect>(rows_)
                                                 : std::span<const QRect>(&key.clip, 1);
        QImage* const layers[] = {&chunk.layer, &newerThanFront_, &newestBlock_};
        if (filling) {
            key.underlayTaking(fresh_, layers, areas);
        } else {
            key.underlay(drawn, std::span(layers).subspan(1), areas);
        }
        chunk.newest = last;
        first = last + 1;
    }
    drawnNewest_ = newest;
}

void WaveformSeries::mergeNewestChunks(const LayerKey& key) const {
    const std::size_t firstNewest = frontChunks_ + middleChunks_;
    while (chunks_.size() > kMaxChunks && chunks_.size() - firstNewest >= 2) {
        std::size_t best = firstNewest;
        for (std::size_t j = firstNewest + 1; j + 1 < chunks_.size(); ++j) {
            if (Size(chunks_[j].oldest, chunks_[j + 1].newest) < Size(chunks_[best].oldest, chunks_[best + 1].newest)) {
                best = j;
            }
        }
        // The older chunk's waveforms lie on top.
        key.underlay(chunks_[best + 1].layer, chunks_[best].layer);
        chunks_[best].newest = chunks_[best + 1].newest;
        recycleLayer(std::move(chunks_[best + 1].layer));
        chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
}

void WaveformSeries::stageOneMiddleChunk(const LayerKey& key) const {
    const std::size_t j = frontChunks_ + middleUnstaged_ - 1;
    key.underlay(chunks_[j + 1].layer, chunks_[j].layer);
    --middleUnstaged_;
}

void WaveformSeries::dropOldest(const LayerKey& key, std::uint64_t oldest) const {
    for (;;) {
        while (frontChunks_ > 0 && chunks_.front().newest < oldest) {
            recycleLayer(std::move(chunks_.front().layer));
            chunks_.pop_front();
            --frontChunks_;
        }
        if (frontChunks_ > 0 || chunks_.empty()) break;
        // The front ran out: the middle, staged to the end, takes its place, and the newest block becomes
        // the middle.
        while (middleUnstaged_ > 0) stageOneMiddleChunk(key);
        frontChunks_ = middleChunks_;
        middleChunks_ = chunks_.size() - frontChunks_;
        middleUnstaged_ = middleChunks_ > 0 ? middleChunks_ - 1 : 0;
        // The newest block, laid as its waveforms came, is all there is newer than the front now.
        std::swap(newerThanFront_, newestBlock_);
        key.prepare(newestBlock_);
    }
    drawnOldest_ = oldest;
}

void WaveformSeries::freezeNewestBlock(const LayerKey& key, std::uint64_t oldest) const {
    const std::size_t firstNewest = frontChunks_ + middleChunks_;
    if (middleChunks_ > 0 || frontChunks_ == 0 || chunks_.size() == firstNewest) return;
    // Once the newest block holds as many waveforms as are left in the front, it becomes the middle: it is
    // then staged a chunk per paint while the front runs out, and the blocks stay about half the stack.
    const std::size_t leftInFront = Size(oldest, chunks_[frontChunks_ - 1].newest);
    if (Size(chunks_[firstNewest].oldest, chunks_.back().newest) < leftInFront) return;
    middleChunks_ = chunks_.size() - frontChunks_;
    middleUnstaged_ = middleChunks_ - 1;
    key.prepare(newestBlock_);
}

void WaveformSeries::paintKept(QPainter& painter, const LayerKey& key, std::uint64_t oldest) const {
    painter.drawImage(key.clip.topLeft(), newerThanFront_, key.clip);
    if (frontChunks_ == 0) return;
    const Chunk& top = chunks_.front();
    if (top.oldest == oldest) {
        painter.drawImage(key.clip.topLeft(), top.layer, key.clip);
        return;
    }
    // The rest of the front, the oldest chunk's parts newer than the one leaving (their layer may hold the
    // rest of the front too), and what is left of that part drawn again over them.
    const std::size_t leaving = static_cast<std::size_t>(oldest - topParts_.oldest) / topParts_.size;
    while (topParts_.lowest > leaving) drawNextPart(key, topParts_, restAfter(0));
    const bool partLayer = leaving + 1 < topParts_.parts;
    if (frontChunks_ > 1 && !(partLayer && topParts_.withRest)) {
        painter.drawImage(key.clip.topLeft(), chunks_[1].layer, key.clip);
    }
    if (partLayer) painter.drawImage(key.clip.topLeft(), topParts_.below[leaving], key.clip);
    drawSerials(painter, topParts_.partNewest(leaving), oldest);
}

bool WaveformSeries::pixelsOf(const Line& line) const {
    pixels_.clear();
    for (std::size_t k = 0; k < line.values.size(); ++k) {
        const QPointF p = toPixels(h_, v_, static_cast<double>(k), line.values[k]);
        if (std::isnan(p.x()) || std::isnan(p.y())) continue;  // the line joins the points either side
        // A line that runs off to infinity may cross anything.
        if (!(std::abs(p.x()) < 1e6 && std::abs(p.y()) < 1e6)) return false;
        pixels_.push_back(p);
    }
    return true;
}

std::optional<QRect> WaveformSeries::areaOf(const Line& line) const {
    if (!pixelsOf(line)) return std::nullopt;
    if (pixels_.empty()) return QRect();
    // Its segments, decimated or not, lie between its points.
    const auto [low, high] = Bounds(pixels_);
    return Around(low, high);
}

std::optional<QRect> WaveformSeries::drawnArea(std::uint64_t newest, std::uint64_t oldest) const {
    const std::uint64_t bottom = lines_.front().serial;
    QRect area;
    for (std::size_t i = static_cast<std::size_t>(bottom - newest); i <= static_cast<std::size_t>(bottom - oldest); ++i) {
        const std::optional<QRect> line = areaOf(lines_[i]);
        if (!line) return std::nullopt;
        area |= *line;
    }
    return area;
}

bool WaveformSeries::drawnRows(std::uint64_t newest, std::uint64_t oldest, int height) const {
    rowLeft_.assign(static_cast<std::size_t>(std::max(height, 0)), std::numeric_limits<int>::max());
    rowRight_.assign(rowLeft_.size(), std::numeric_limits<int>::min());
    rows_.clear();
    // The box of a segment added to the rows it crosses.
    const auto mark = [&](const QPointF& a, const QPointF& b) {
        const QRect box = Around(a, b);
        for (int y = std::max(0, box.top()); y <= std::min(height - 1, box.bottom()); ++y) {
            const auto row = static_cast<std::size_t>(y);
            rowLeft_[row] = std::min(rowLeft_[row], box.left());
            rowRight_[row] = std::max(rowRight_[row], box.right());
        }
    };
    const std::uint64_t bottom = lines_.front().serial;
    for (auto i = static_cast<std::size_t>(bottom - newest); i <= static_cast<std::size_t>(bottom - oldest); ++i) {
        if (!pixelsOf(lines_[i])) return false;
        if (pixels_.empty()) continue;
        if (static_cast<double>(pixels_.size()) > 2.0 * plotWidth_) {
            // A decimated line: its segments join points far apart, within the box of all of them.
            const auto [low, high] = Bounds(pixels_);
            mark(low, high);
            continue;
        }
        mark(pixels_.front(), pixels_.front());
        for (std::size_t k = 1; k < pixels_.size(); ++k) mark(pixels_[k - 1], pixels_[k]);
    }
    // Neighbouring rows with the same span make one rectangle.
    for (int y = 0; y < height; ++y) {
        const auto row = static_cast<std::size_t>(y);
        if (rowLeft_[row] > rowRight_[row]) continue;
        if (!rows_.empty() && rows_.back().bottom() == y - 1 && rows_.back().left() == rowLeft_[row] &&
            rows_.back().right() == rowRight_[row]) {
            rows_.back().setBottom(y);
        } else {
            rows_.emplace_back(QPoint(rowLeft_[row], y), QPoint(rowRight_[row], y));
        }
    }
    return true;
}

void WaveformSeries::markGone(const Line& line) const {
    // With the mappings of the last paint, which drew it; a paint with others draws everything.
    const std::optional<QRect> area = key_ && key_->horizontal == h_ && key_->vertical == v_ ? areaOf(line) : std::nullopt;
    if (area) {
        goneArea_ |= *area;
    } else {
        goneUnknown_ = true;
    }
}

std::optional<QRegion> WaveformSeries::changedSincePaint(const Axis& horizontal, const Axis& vertical) const {
    if (!valid_ || !key_ || key_->horizontal != horizontal.mapping() || key_->vertical != vertical.mapping() ||
        key_->horizontal != h_ || key_->vertical != v_ || lines_.empty() || goneUnknown_) {
        return std::nullopt;
    }
    // The waveforms new at the bottom show where they are not covered, those gone uncover what they hid; the
    // rest stays. One rectangle around them all (a region of many pieces clips every drawing of the paint).
    const std::uint64_t newest = lines_.front().serial;
    if (newest == drawnNewest_) return QRegion(goneArea_.intersected(key_->clip));
    // Waveforms added since may have gone again.
    const std::optional<QRect> added = drawnArea(newest, std::max(drawnNewest_ + 1, lines_.back().serial));
    if (!added) return std::nullopt;
    return QRegion((goneArea_ | *added).intersected(key_->clip));
}

void WaveformSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    // This paint shows every waveform as it is now.
    goneArea_ = QRect();
    goneUnknown_ = false;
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
    // When waveforms added since the last paint have gone again with every drawn one, nothing drawn stays.
    if (!valid_ || key_ != key || lines_.back().serial > drawnNewest_ + 1) {
        redrawAll(*key);
    } else {
        const std::uint64_t newest = lines_.front().serial;
        const std::uint64_t oldest = lines_.back().serial;
        if (newest > drawnNewest_) {
            addNew(*key, newest);
            mergeNewestChunks(*key);
        }
        if (oldest > drawnOldest_) dropOldest(*key, oldest);
        freezeNewestBlock(*key, oldest);
        // The middle is staged a chunk per paint that draws no part, well before the front runs out (in
        // every paint once the front has no more chunks left than the middle has to stage).
        const bool drewPart = prepareParts(*key, oldest);
        if (middleUnstaged_ > 0 && (!drewPart || frontChunks_ <= middleUnstaged_)) stageOneMiddleChunk(*key);
    }
    paintKept(painter, *key, lines_.back().serial);
}

}  // namespace vorlix::platform::chart
