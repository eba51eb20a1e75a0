// Keys of cached series drawings and the painters that draw into their layers.
#include "platform/chart/LayerKey.h"

#include <QPaintDevice>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace vorlix::platform::chart {

std::optional<LayerKey> LayerKey::Of(const QPainter& painter, const Axis& horizontal, const Axis& vertical) {
    const QPaintDevice* device = painter.device();
    // The layer is drawn in the painter's own coordinates and set in one piece, so the painter may only be
    // moved by whole device pixels (as a child widget's painter is), not scaled.
    if (device == nullptr || !painter.hasClipping() || !painter.transform().isIdentity() ||
        device->devicePixelRatio() != 1.0 || painter.testRenderHint(QPainter::Antialiasing)) {
        return std::nullopt;
    }
    LayerKey key;
    key.device = QSize(device->width(), device->height());
    key.clip = painter.clipBoundingRect().toAlignedRect();
    key.horizontal = horizontal.mapping();
    key.vertical = vertical.mapping();
    key.hints = static_cast<int>(painter.renderHints());
    return key;
}

void LayerKey::prepare(QImage& layer) const {
    if (layer.size() != device || layer.format() != QImage::Format_ARGB32_Premultiplied) {
        layer = QImage(device, QImage::Format_ARGB32_Premultiplied);
    }
    std::memset(layer.bits(), 0, static_cast<std::size_t>(layer.sizeInBytes()));
}

void LayerKey::begin(QPainter& painter, QImage& layer) const {
    painter.begin(&layer);
    painter.setRenderHints(QPainter::RenderHints(hints));
    painter.setClipRect(clip);
}


void LayerKey::copy(const QImage& from, QImage& onto) {
    if (onto.size() != from.size() || onto.format() != from.format()) onto = QImage(from.size(), from.format());
    std::memcpy(onto.bits(), from.constBits(), static_cast<std::size_t>(from.sizeInBytes()));
}

namespace {

// Within the clip, onto keeps its set pixels and takes from's elsewhere (KeepWhereSet), or takes from's set
// pixels and keeps its own elsewhere; whole vectors of pixels at a time where the processor has them. Where
// from is empty, onto stays as it is and is not touched. With Take, from is left empty.
template <bool KeepWhereSet, bool Take>
void merge(const QRect& clip, const QImage& from, QImage& onto, QImage* taken) {
    const QRect area = clip.intersected(onto.rect()).intersected(from.rect());
    if (area.isEmpty()) return;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The line to empty first: making it writable may copy the image.
        QRgb* emptied = Take ? reinterpret_cast<QRgb*>(taken->scanLine(y)) + area.left() : nullptr;
        const QRgb* source = Take ? emptied : reinterpret_cast<const QRgb*>(from.constScanLine(y)) + area.left();
        auto* target = reinterpret_cast<QRgb*>(onto.scanLine(y)) + area.left();
        int x = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= area.width(); x += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + x));
            // Where the tested pixel is empty, take the other one.
            const __m128i empty = _mm_cmpeq_epi32(KeepWhereSet ? t : s, zero);
            const __m128i result = KeepWhereSet ? _mm_or_si128(t, _mm_and_si128(empty, s))
                                                : _mm_or_si128(s, _mm_and_si128(empty, t));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), result);
            if (Take) _mm_storeu_si128(reinterpret_cast<__m128i*>(emptied + x), zero);
        }
#endif
        for (; x < area.width(); ++x) {
            if (source[x] == 0) continue;
            if (!KeepWhereSet || target[x] == 0) target[x] = source[x];
            if (Take) emptied[x] = 0;
        }
    }
}

}  // namespace

void LayerKey::overlay(const QImage& top, QImage& onto) const { merge<false, false>(clip, top, onto, nullptr); }

void LayerKey::underlay(const QImage& bottom, QImage& onto, const QRect& area) const {
    merge<true, false>(area.isNull() ? clip : clip.intersected(area), bottom, onto, nullptr);
}

void LayerKey::underlayTaking(QImage& bottom, QImage& onto, const QRect& area) const {
    merge<true, true>(area.isNull() ? clip : clip.intersected(area), bottom, onto, &bottom);
}

}  // namespace vorlix::platform::chart
