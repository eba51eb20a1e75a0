// Keys of cached series drawings and the painters that draw into their layers.
#include "platform/chart/LayerKey.h"

#include <QPaintDevice>

#include <algorithm>
#include <array>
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


void LayerKey::copy(const QImage& from, QImage& onto) const {
    if (onto.size() != device || onto.format() != QImage::Format_ARGB32_Premultiplied) prepare(onto);
    const QRect area = clip.intersected(onto.rect()).intersected(from.rect());
    if (area.isEmpty()) return;
    const auto bytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memcpy(reinterpret_cast<QRgb*>(onto.scanLine(y)) + area.left(),
                    reinterpret_cast<const QRgb*>(from.constScanLine(y)) + area.left(), bytes);
    }
}

namespace {

// Layers merged in one pass over the source.
constexpr std::size_t kMaxLayers = 4;

// Within the clip, each layer of onto (at most kMaxLayers) keeps its set pixels and takes from's elsewhere;
// whole vectors of pixels at a time where the processor has them. Where from is empty, the layers stay as
// they are and are not touched. With Take, from is left empty.
template <bool Take>
void underlayEach(const QRect& clip, const QImage& from, std::span<QImage* const> onto, QImage* taken) {
    QRect area = clip.intersected(from.rect());
    for (const QImage* layer : onto) area = area.intersected(layer->rect());
    if (area.isEmpty()) return;
    std::array<QRgb*, kMaxLayers> targets{};
    const std::size_t count = onto.size();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The line to empty first: making it writable may copy the image.
        QRgb* emptied = Take ? reinterpret_cast<QRgb*>(taken->scanLine(y)) + area.left() : nullptr;
        const QRgb* source = Take ? emptied : reinterpret_cast<const QRgb*>(from.constScanLine(y)) + area.left();
        for (std::size_t k = 0; k < count; ++k) targets[k] = reinterpret_cast<QRgb*>(onto[k]->scanLine(y)) + area.left();
        int x = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        for (; x + 4 <= area.width(); x += 4) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
            for (std::size_t k = 0; k < count; ++k) {
                auto* target = reinterpret_cast<__m128i*>(targets[k] + x);
                const __m128i t = _mm_loadu_si128(target);
                // Where the target's pixel is empty, take the source's.
                _mm_storeu_si128(target, _mm_or_si128(t, _mm_and_si128(_mm_cmpeq_epi32(t, zero), s)));
            }
            if (Take) _mm_storeu_si128(reinterpret_cast<__m128i*>(emptied + x), zero);
        }
#endif
        for (; x < area.width(); ++x) {
            if (source[x] == 0) continue;
            for (std::size_t k = 0; k < count; ++k) {
                if (targets[k][x] == 0) targets[k][x] = source[x];
            }
            if (Take) emptied[x] = 0;
        }
    }
}

}  // namespace

void LayerKey::underlay(const QImage& bottom, QImage& onto, const QRect& area) const {
    QImage* const layers[] = {&onto};
    const QRect areas[] = {area.isNull() ? clip : area};
    underlay(bottom, layers, areas);
}

void LayerKey::underlay(const QImage& bottom, std::span<QImage* const> onto, std::span<const QRect> areas) const {
    for (std::size_t first = 0; first < onto.size(); first += kMaxLayers) {
        const auto group = onto.subspan(first, std::min(kMaxLayers, onto.size() - first));
        for (const QRect& area : areas) underlayEach<false>(clip.intersected(area), bottom, group, nullptr);
    }
}

void LayerKey::underlayTaking(QImage& bottom, std::span<QImage* const> onto, std::span<const QRect> areas) const {
    // Bottom is emptied with the last group of layers.
    const std::size_t last = onto.empty() ? 0 : (onto.size() - 1) / kMaxLayers * kMaxLayers;
    underlay(bottom, onto.first(last), areas);
    for (const QRect& area : areas) underlayEach<true>(clip.intersected(area), bottom, onto.subspan(last), &bottom);
}

}  // namespace vorlix::platform::chart
