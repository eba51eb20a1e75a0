// Painting of bubbles.
#include "platform/chart/BubbleSeries.h"

#include <QPainter>

namespace vorlix::platform::chart {

// New bubbles have radius 0, so they stay invisible until setRadius is called.
void BubbleSeries::add(double x, double y) { bubbles_.push_back({x, y, 0, color()}); }

void BubbleSeries::clear() { bubbles_.clear(); }

void BubbleSeries::paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const {
    painter.setPen(QPen(Qt::black, 1));
    for (const Bubble& b : bubbles_) {
        // Bubbles with no radius are skipped; the others get a one-pixel black outline.
        if (b.radius <= 0) continue;
        painter.setBrush(b.fill);
        painter.drawEllipse(toPixels(horizontal, vertical, b.x, b.y), b.radius, b.radius);
    }
    // The brush is cleared so that later painting with this painter is not filled.
    painter.setBrush(Qt::NoBrush);
}

}  // namespace vorlix::platform::chart
