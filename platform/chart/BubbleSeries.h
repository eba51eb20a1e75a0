// Bubbles: circles with a radius in pixels, painted after all other series.
#pragma once

#include <vector>

#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

/// Positions in axis values, each with a pixel radius and a fill colour.
class BubbleSeries : public Series {
public:
    /// Appends a bubble at (x, y) with radius 0 in the series colour.
    void add(double x, double y);
    /// Removes all bubbles.
    void clear();
    /// Sets the radius in pixels of bubble i (0 draws nothing).
    void setRadius(std::size_t i, int radius) { bubbles_.at(i).radius = radius; }
    /// Sets the fill colour of bubble i.
    void setFill(std::size_t i, const QColor& fill) { bubbles_.at(i).fill = fill; }
    /// The radius of bubble i.
    int radius(std::size_t i) const { return bubbles_.at(i).radius; }

    std::size_t count() const override { return bubbles_.size(); }
    QPointF point(std::size_t i) const override { return {bubbles_[i].x, bubbles_[i].y}; }
    void paint(QPainter& painter, const Axis& horizontal, const Axis& vertical) const override;
    bool paintsLast() const override { return true; }

private:
    struct Bubble {
        double x = 0.0;
        double y = 0.0;
        int radius = 0;
        QColor fill;
    };
    std::vector<Bubble> bubbles_;
};

}  // namespace vorlix::platform::chart
