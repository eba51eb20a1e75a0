// Opaque whole-pixel fills and lines set straight into the image a painter draws on.
#include "platform/chart/DevicePixels.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vorlix::platform::chart {

namespace {

// Coordinates this far out are the painter's to clip.
constexpr double kFar = 1e6;

// The floor of a division by a positive number.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

const QImage* DevicePixels::Target(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster) return nullptr;
    const QPaintDevice* device = engine->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) return nullptr;
    return static_cast<const QImage*>(device);
}

std::optional<QPoint> DevicePixels::Origin(const QPainter& painter) {
    // A widget's painter draws at the widget's place in its window's image: moved by whole pixels only.
    const QTransform place = painter.deviceTransform();
    if (place.type() > QTransform::TxTranslate) return std::nullopt;
    const QPoint origin(static_cast<int>(std::lround(place.dx())), static_cast<int>(std::lround(place.dy())));
    if (origin.x() != place.dx() || origin.y() != place.dy()) return std::nullopt;
    return origin;
}

std::optional<DevicePixels> DevicePixels::Of(const QPainter& painter, std::initializer_list<QColor> colors) {
    if (!painter.isActive() || painter.device() == nullptr) return std::nullopt;
    const QImage* image = Target(painter);
    if (image == nullptr) return std::nullopt;
    const QPaintDevice* device = painter.device();
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        return std::nullopt;
    }
    if (image->devicePixelRatio() != 1.0 || device->devicePixelRatio() != 1.0 || !painter.worldTransform().isIdentity() ||
        painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        painter.testRenderHint(QPainter::Antialiasing)) {
        return std::nullopt;
    }
    for (const QColor& color : colors) {
        if (color.alpha() != 255) return std::nullopt;
    }
    const std::optional<QPoint> place = Origin(painter);
    if (!place) return std::nullopt;
    const QPoint origin = *place;
    // The engine's own clip (a widget's paint region) is in the image's pixels, the painter's in its own.
    QRegion clip(image->rect());
    const QRegion system = painter.paintEngine()->systemClip();
    if (!system.isEmpty()) clip &= system;
    if (painter.hasClipping()) clip &= painter.clipRegion().translated(origin);
    DevicePixels pixels;
    // The engine draws into these very pixels: reached without detaching the image from it.
    pixels.bits_ = const_cast<unsigned char*>(image->constBits());
    pixels.stride_ = image->bytesPerLine();
    pixels.origin_ = origin;
    pixels.clip_.assign(clip.begin(), clip.end());
    pixels.bounds_ = clip.boundingRect().translated(-origin);
    return pixels;
}

void DevicePixels::DrawLine(QPainter& painter, const std::optional<DevicePixels>& pixels, const QPointF& from,
                            const QPointF& to) {
    if (!pixels || !pixels->line(from, to, painter.pen())) painter.drawLine(from, to);
}

void DevicePixels::fill(const QRect& rect, QRgb color) const {
    if (!rect.intersects(bounds_)) return;
    const QRect moved = rect.translated(origin_);
    for (const QRect& part : clip_) {
        const QRect set = moved.intersected(part);
        for (int y = set.top(); y <= set.bottom(); ++y) {
            std::fill_n(reinterpret_cast<QRgb*>(bits_ + y * stride_) + set.left(), set.width(), color);
        }
    }
}

bool DevicePixels::line(const QPointF& from, const QPointF& to, const QPen& pen) const {
    if (pen.widthF() != 1.0 || (pen.style() != Qt::SolidLine && pen.style() != Qt::DotLine) ||
        pen.capStyle() != Qt::SquareCap || pen.dashOffset() != 0.0 || pen.brush().style() != Qt::SolidPattern ||
        pen.color().alpha() != 255) {
        return false;
    }
    const bool vertical = from.x() == to.x();
    if (!vertical && from.y() != to.y()) return false;
    const double start = vertical ? from.y() : from.x();
    const double end = vertical ? to.y() : to.x();
    const double across = vertical ? from.x() : from.y();
    if (!(std::abs(start) < kFar && std::abs(end) < kFar && std::abs(across) < kFar) || std::abs(end - start) < 1.0) {
        return false;
    }
    // The painter sets the pixels that hold the ends and every pixel between; a dotted line every third,
    // counted from the pixel it starts on.
    const auto pixel = [](double v) { return static_cast<int>(std::floor(v)); };
    const int first = pixel(start);
    const int last = pixel(end);
    const int step = pen.style() == Qt::DotLine ? 3 : 1;
    const int count = std::abs(last - first) / step + 1;
    const int lowest = last >= first ? first : first - (count - 1) * step;
    const QPoint at = vertical ? QPoint(pixel(across), lowest) : QPoint(lowest, pixel(across));
    setRun(at + origin_, count, step, vertical, pen.color().rgba());
    return true;
}

void DevicePixels::setRun(QPoint first, int count, int step, bool vertical, QRgb pixel) const {
    const int along = vertical ? first.y() : first.x();
    const int side = vertical ? first.x() : first.y();
    for (const QRect& part : clip_) {
        const int sideLow = vertical ? part.left() : part.top();
        const int sideHigh = vertical ? part.right() : part.bottom();
        if (side < sideLow || side > sideHigh) continue;
        const int low = vertical ? part.top() : part.left();
        const int high = vertical ? part.bottom() : part.right();
        // The run's indices within the part: the first at or after its start, the last at or before its end.
        const int from = std::max(0, -FloorDiv(along - low, step));
        const int to = std::min(count - 1, FloorDiv(high - along, step));
        for (int i = from; i <= to; ++i) {
            const int p = along + i * step;
            const int x = vertical ? side : p;
            const int y = vertical ? p : side;
            reinterpret_cast<QRgb*>(bits_ + y * stride_)[x] = pixel;
        }
    }
}

}  // namespace vorlix::platform::chart
