// Keys of cached series drawings and the painters that draw into their layers.
#include "platform/chart/LayerKey.h"

#include <QPaintDevice>

#include <algorithm>
#include <cstring>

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

// Within the clip, every pixel of onto becomes pick(from's pixel, its own); written without branches so
// that the loop runs on whole vectors of pixels.
template <class Pick>
void merge(const QRect& clip, const QImage& from, QImage& onto, Pick pick) {
    const QRect area = clip.intersected(onto.rect()).intersected(from.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(from.constScanLine(y)) + area.left();
        auto* target = reinterpret_cast<QRgb*>(onto.scanLine(y)) + area.left();
        for (int x = 0; x < area.width(); ++x) target[x] = pick(source[x], target[x]);
    }
}

}  // namespace

void LayerKey::overlay(const QImage& top, QImage& onto) const {
    merge(clip, top, onto, [](QRgb source, QRgb target) { return source != 0 ? source : target; });
}

void LayerKey::underlay(const QImage& bottom, QImage& onto) const {
    merge(clip, bottom, onto, [](QRgb source, QRgb target) { return target != 0 ? target : source; });
}

}  // namespace vorlix::platform::chart
