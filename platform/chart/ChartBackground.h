// A chart's background (fill, titles, legend, grid and axes) kept as a picture while what it shows stays the same.
#pragma once

#include <QImage>
#include <QSize>

#include <functional>
#include <string>

class QPainter;

namespace vorlix::platform::chart {

/// The kept picture of a chart's background. Its key names everything the background is drawn from; a paint
/// with the same key on a device of the same kind sets the kept picture instead of drawing it again.
class ChartBackground {
public:
    /// Whether a paint can use a kept picture: a raster device at one device pixel per pixel, not transformed.
    static bool Suits(const QPainter& painter);
    /// Paints the background of the given size. One whose key changed since the last paint is drawn straight
    /// onto the painter with draw; where that paint reaches every pixel (paintsAll) and the key did not
    /// change in several paints in a row before, the picture is then kept from what the device shows. One whose key stayed is drawn into the
    /// kept picture once (unless kept from the device), and the picture is set.
    void paint(QPainter& painter, const QSize& size, std::string key, const std::function<void(QPainter&)>& draw,
               bool paintsAll = false);
    /// Forgets the kept picture.
    void clear();
    /// How often the picture was made afresh: drawn, or kept from the device.
    std::size_t drawings() const { return drawings_; }

private:
    std::string key_;  // of the last paint
    QImage image_;
    // Sets the picture to the background the painter's device shows at the painter's origin, where the device
    // is an image that holds all of it; whether it did.
    bool keepFrom(const QPainter& painter, const QSize& size);

    bool kept_ = false;      // whether image_ shows key_
    std::size_t changes_ = 0;  // paints in a row whose key changed
    std::size_t drawings_ = 0;
};

}  // namespace vorlix::platform::chart
