// A stack of waveforms in their own colours, drawn incrementally: new ones go under the drawn ones, the oldest leave the top.
#pragma once

#include <QColor>
#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "platform/chart/LayerKey.h"
#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// Waveforms y[0], y[1], ... at x = 0, 1, ..., painted bottom first. The drawing is kept in chunks of
/// consecutive waveforms, one layer each: a paint draws only the waveforms new at the bottom into the
/// layers, sets a few layers and, once the oldest left the top, draws again what is left of one part of the
/// oldest chunk (the chunk's later parts are kept in layers, drawn while the chunk before it left). Any other
/// change, another axis mapping, size or clip draws everything again. The picture equals drawing every
/// waveform in order.
class WaveformSeries : public Series {
public:
    /// One drawn waveform.
    struct Line {
        QRgb rgb = 0;
        std::vector<double> values;
        std::uint64_t serial = 0;
        std::uint64_t identity = 0;  // as handed over (0: unknown)
        bool finite = false;  // whether any value is finite; then lower and upper bound them
        double lower = 0.0;
        double upper = 0.0;
        /// Its colour.
        QColor color() const { return QColor::fromRgb(rgb); }
        /// Its values.
        const std::vector<double>& yValues() const { return values; }
    };
    /// One waveform as the owner hands it over.
    struct LineRef {
        QRgb rgb = 0;
        std::span<const double> values;
        /// The owner's name for these values (0: unknown): lines with equal non-zero names hold equal values.
        std::uint64_t identity = 0;
    };

    /// Replaces the waveforms (bottom first); the ones already drawn that stay keep their drawing. A drawn
    /// waveform equals a new one of the same colour when both carry the same name, else when their values
    /// are the same bit for bit.
    void setLines(std::span<const LineRef> lines);
    /// Removes every waveform.
    void clear();
    /// Number of waveforms.
    std::size_t lineCount() const { return lines_.size(); }
    /// Waveform i, 0 = bottom.
    const Line& line(std::size_t i) const { return lines_.at(i); }
    /// How often every waveform was drawn again into the layers.
    std::size_t fullRedraws() const { return fullRedraws_; }

    void invalidateCache() override { valid_ = false; }
    /// Around the waveforms added at the bottom and gone from the top since the last paint, while the others
    /// and the axes stay (nothing when none changed); else the whole plot may differ.
    std::optional<QRegion> changedSincePaint(const Axis& horizontal, const Axis& vertical) const override;
    std::size_t count() const override { return 0; }
    QPointF point(std::size_t) const override { return {}; }
    bool dataRange(AxisOrientation orientation, double& lower, double& upper) const override;
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;

private:
    // A run of consecutive waveforms (by serial) and their layer. The layer of a staged chunk also holds
    // the newer chunks of its block beneath its own waveforms.
    struct Chunk {
        std::uint64_t oldest = 0;
        std::uint64_t newest = 0;
        QImage layer;
    };

    // A chunk cut into parts of consecutive waveforms, oldest first, for the time its oldest waveforms leave:
    // below[j] holds the parts newer than part j, so that a paint draws again at most one part of it.
    // below[j] exists for j >= lowest; below[parts - 1] stays empty (nothing is newer than the last part).
    struct Parts {
        std::uint64_t oldest = 0;
        std::uint64_t newest = 0;
        std::size_t size = 0;
        std::size_t parts = 0;
        std::size_t lowest = 0;
        bool withRest = false;  // below[] holds also the newer chunks of the chunk's block
        std::vector<QImage> below;
        // Whether these are the parts of the chunk.
        bool of(const Chunk& chunk) const { return parts > 0 && oldest == chunk.oldest && newest == chunk.newest; }
        // The newest waveform of part j.
        std::uint64_t partNewest(std::size_t j) const { return std::min<std::uint64_t>(newest, oldest + (j + 1) * size - 1); }
    };

    // Draws lines [first, last) of lines_ in that order (first < last: bottom up; first > last: top down).
    void drawRange(QPainter& painter, std::size_t first, std::size_t last) const;
    // Draws the waveforms with serials newest down to oldest onto a layer already begun.
    void drawSerials(QPainter& painter, std::uint64_t newest, std::uint64_t oldest) const;
    void redrawAll(const LayerKey& key) const;
    void addNew(const LayerKey& key, std::uint64_t newest) const;
    void mergeNewestChunks(const LayerKey& key) const;
    void dropOldest(const LayerKey& key, std::uint64_t oldest) const;
    void freezeNewestBlock(const LayerKey& key, std::uint64_t oldest) const;
    void stageOneMiddleChunk(const LayerKey& key) const;
    // The staged layer of the chunks after chunk i in its block, when there are any and it is staged.
    const QImage* restAfter(std::size_t i) const;
    // Cuts a chunk into parts; none of their layers is drawn yet.
    void cutParts(Parts& parts, const Chunk& chunk) const;
    // Draws the next layer of the parts, the one below the lowest drawn; the first one drawn starts from rest,
    // the newer chunks of the block, where given.
    void drawNextPart(const LayerKey& key, Parts& parts, const QImage* rest) const;
    // Hands the layers of the parts back.
    void dropParts(Parts& parts) const;
    // Keeps the oldest chunk's parts and, while it leaves, draws the next chunk's, a part at a time in step;
    // whether it drew one.
    bool prepareParts(const LayerKey& key, std::uint64_t oldest) const;
    // Paints the kept drawing: the newer blocks, the front over them.
    void paintKept(QPainter& painter, const LayerKey& key, std::uint64_t oldest) const;
    void recycleLayer(QImage&& layer) const;
    QImage takeLayer(const LayerKey& key) const;
    void recycle(Line& line);
    // The points of a waveform in pixels, into pixels_ (without missing values, which the line joins across);
    // false when one runs off to infinity.
    bool pixelsOf(const Line& line) const;
    // Around the pixels a waveform draws with the last paint's mappings and the pen (null: none); nothing
    // when that is not known.
    std::optional<QRect> areaOf(const Line& line) const;
    // Around the pixels the waveforms with serials newest down to oldest draw.
    std::optional<QRect> drawnArea(std::uint64_t newest, std::uint64_t oldest) const;
    // The same, closer: row by row around each segment, into rows_ (rows of a device of that height); false
    // when that is not known.
    bool drawnRows(std::uint64_t newest, std::uint64_t oldest, int height) const;
    // Keeps where a drawn waveform was, as it leaves.
    void markGone(const Line& line) const;

    std::deque<Line> lines_;  // [0] is the bottom, the newest; serials fall by one upwards
    std::vector<std::vector<double>> spare_;
    std::uint64_t nextSerial_ = 1;
    struct Range {
        bool any = false;
        double lower = 0.0;
        double upper = 0.0;
    };
    struct Ranges {
        Range horizontal;
        Range vertical;
    };
    mutable std::optional<Ranges> ranges_;

    mutable std::optional<LayerKey> key_;
    mutable bool valid_ = false;
    // The chunks, oldest first, in three blocks: the front (the oldest, staged: a layer holds its chunk
    // and the newer chunks of the front), the middle (staged from its newest chunk down, a step per
    // paint) and the newest (plain layers, the last one still filling).
    mutable std::deque<Chunk> chunks_;
    mutable std::size_t frontChunks_ = 0;
    mutable std::size_t middleChunks_ = 0;
    mutable std::size_t middleUnstaged_ = 0;  // the middle's oldest chunks still holding only themselves
    mutable std::size_t chunkSize_ = 1;
    mutable Parts topParts_;   // of the oldest chunk
    mutable Parts nextParts_;  // of the chunk after it, drawn while the oldest leaves
    mutable QImage newerThanFront_;  // the middle and newest blocks
    mutable QImage newestBlock_;     // the newest block, laid as its waveforms come
    mutable QImage fresh_;           // waveforms new since the last paint; transparent between paints
    mutable std::vector<QImage> spareLayers_;
    mutable std::uint64_t drawnNewest_ = 0;
    mutable std::uint64_t drawnOldest_ = 0;
    mutable std::size_t fullRedraws_ = 0;
    mutable Axis::Mapping h_;
    mutable Axis::Mapping v_;
    mutable double plotWidth_ = 0.0;
    mutable std::vector<QPointF> pixels_;
    mutable std::vector<QPointF> reduced_;
    mutable std::vector<int> rowLeft_;
    mutable std::vector<int> rowRight_;
    mutable std::vector<QRect> rows_;
    // Around where waveforms the last paint drew have gone since.
    mutable QRect goneArea_;
    mutable bool goneUnknown_ = false;  // waveforms have gone whose place is not known
};

}  // namespace vorlix::platform::chart
