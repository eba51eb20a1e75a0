// The raster pixels a painter draws on, for opaque whole-pixel drawing set straight into them.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPointF>
#include <QRect>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <vector>

class QImage;
class QPainter;
class QPen;

namespace vorlix::platform::chart {

/// The pixels of the image a painter draws on (a widget's backing store, or the image itself), where the
/// painter would set opaque whole-pixel fills unchanged; fills and lines set here land on the same pixels
/// as the painter's own, within the region the paint may touch.
class DevicePixels {
public:
    /// The pixels under the painter for drawing in these colours; empty where only the painter may draw
    /// (another engine or pixel format, a transformed or scaled painter, antialiasing, opacity, another
    /// composition mode, a colour that is not opaque).
    static std::optional<DevicePixels> Of(const QPainter& painter, std::initializer_list<QColor> colors);
    /// The image the painter's raster engine draws on (a widget's backing store, or the image itself); null
    /// for other engines and devices.
    static const QImage* Target(const QPainter& painter);
    /// Where the painter's (0, 0) lies on that image, where the painter is moved by whole pixels only.
    static std::optional<QPoint> Origin(const QPainter& painter);
    /// Draws a line with the painter's pen: set straight into the pixels where they are given and set it as
    /// the painter would, with the painter otherwise.
    static void DrawLine(QPainter& painter, const std::optional<DevicePixels>& pixels, const QPointF& from,
                         const QPointF& to);

    /// Sets the pixels of the rectangle (the painter's coordinates) to one of the colours (as rgba()), within
    /// the region.
    void fill(const QRect& rect, QRgb color) const;
    /// Sets the pixels the painter sets for a horizontal or vertical line with this pen (1 pixel wide, solid
    /// or dotted, square caps, one of the colours), within the region. False, with nothing set, for any
    /// other line or pen, and for lines under a pixel long, whose pixels the painter rounds its own way.
    bool line(const QPointF& from, const QPointF& to, const QPen& pen) const;

private:
    DevicePixels() = default;
    // Sets `count` pixels from `first` (on the image) on, `step` apart along its row or column, within the region.
    void setRun(QPoint first, int count, int step, bool vertical, QRgb pixel) const;

    unsigned char* bits_ = nullptr;
    std::ptrdiff_t stride_ = 0;
    QPoint origin_;            // the painter's (0, 0) on the image
    std::vector<QRect> clip_;  // where the paint may set pixels, on the image
    QRect bounds_;             // around clip_, in the painter's coordinates
};

}  // namespace vorlix::platform::chart
