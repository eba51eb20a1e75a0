// The kept picture of a chart's background, drawn again only when its key changes.
#include "platform/chart/ChartBackground.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <cstring>

#include "platform/chart/DevicePixels.h"

namespace vorlix::platform::chart {

bool ChartBackground::Suits(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    return device != nullptr && device->devicePixelRatio() == 1.0 && painter.transform().isIdentity() &&
           DevicePixels::Target(painter) != nullptr;
}

void ChartBackground::paint(QPainter& painter, const QSize& size, std::string key,
                            const std::function<void(QPainter&)>& draw, bool paintsAll) {
    const QImage* target = DevicePixels::Target(painter);
    const QPaintDevice* device = painter.device();
    // The picture is drawn as the device would draw it: same pixel format, resolution, font and hints.
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    const int format = static_cast<int>(target->format());
    const int dpi[2] = {device->logicalDpiX(), device->logicalDpiY()};
    const int hints = static_cast<int>(painter.renderHints());
    key.append(reinterpret_cast<const char*>(&format), sizeof format);
    key.append(reinterpret_cast<const char*>(dpi), sizeof dpi);
    key.append(reinterpret_cast<const char*>(&hints), sizeof hints);
    key.append(painter.font().key().toStdString());
    const auto prepare = [&] {
        if (image_.size() != size || image_.format() != target->format()) image_ = QImage(size, target->format());
        image_.setDotsPerMeterX(static_cast<int>(std::lround(dpi[0] / 0.0254)));
        image_.setDotsPerMeterY(static_cast<int>(std::lround(dpi[1] / 0.0254)));
    };
    // The key holds the size too. A changed background is drawn straight, as far as this paint shows: a
    // change of the background repaints the whole chart, and drawing it into the picture as well would cost
    // a copy on top. Where this paint reaches all of it, the picture is kept from the device, unless the key
    // changed at several paints in a row before (an axis following counts that grow changes it paint after
    // paint; a window's first paints change it twice). Otherwise the next paint that finds it unchanged keeps
    // it, which may show only a part of it.
    constexpr std::size_t kChangesKept = 2;
    if (key != key_) {
        key_ = std::move(key);
        kept_ = false;
        painter.save();
        draw(painter);
        painter.restore();
        if (paintsAll && changes_ < kChangesKept) {
            prepare();
            kept_ = keepFrom(painter, size);
            drawings_ += kept_ ? 1 : 0;
        }
        ++changes_;
        return;
    }
    changes_ = 0;
    if (!kept_) {
        ++drawings_;
        // The fill covers the whole picture: one of the same size and format is drawn over.
        prepare();
        QPainter onto(&image_);
        onto.setRenderHints(painter.renderHints());
        onto.setFont(painter.font());
        onto.setPen(painter.pen());
        onto.setBrush(painter.brush());
        draw(onto);
        onto.end();
        kept_ = true;
    }
    painter.drawImage(0, 0, image_);
}

bool ChartBackground::keepFrom(const QPainter& painter, const QSize& size) {
    const QImage* target = DevicePixels::Target(painter);
    const std::optional<QPoint> origin = DevicePixels::Origin(painter);
    if (target == nullptr || !origin || !target->rect().contains(QRect(*origin, size))) return false;
    // The picture was prepared in the device's format.
    if (target->depth() % 8 != 0) return false;
    const auto pixel = static_cast<std::size_t>(target->depth() / 8);
    const std::size_t bytes = static_cast<std::size_t>(size.width()) * pixel;
    const std::size_t skip = static_cast<std::size_t>(origin->x()) * pixel;
    for (int y = 0; y < size.height(); ++y) {
        std::memcpy(image_.scanLine(y), target->constScanLine(origin->y() + y) + skip, bytes);
    }
    return true;
}

void ChartBackground::clear() {
    key_.clear();
    image_ = QImage();
    kept_ = false;
    changes_ = 0;
}

}  // namespace vorlix::platform::chart
