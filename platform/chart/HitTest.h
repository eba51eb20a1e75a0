// Pixel hit tests: the nearest of a set of points.
#pragma once

#include <QPointF>

#include <optional>
#include <vector>

namespace vorlix::platform::chart {

/// Hit tests in pixel space.
class HitTest {
public:
    /// Index of the point nearest to p (Euclidean distance); the first of equally near points
    /// wins; empty for an empty set.
    static std::optional<std::size_t> nearest(const std::vector<QPointF>& points, const QPointF& p);
};

}  // namespace vorlix::platform::chart
