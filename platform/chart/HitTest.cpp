// Nearest-point search in pixels.
#include "platform/chart/HitTest.h"

namespace vorlix::platform::chart {

// Squared distances rank points the same way as distances do, so no square root is needed; the
// strict less-than keeps the first of equally near points.
std::optional<std::size_t> HitTest::nearest(const std::vector<QPointF>& points, const QPointF& p) {
    std::optional<std::size_t> best;
    double bestDistance = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = points[i].x() - p.x();
        const double dy = points[i].y() - p.y();
        const double distance = dx * dx + dy * dy;
        // With no best yet, the first point is taken whatever bestDistance holds.
        if (!best || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace vorlix::platform::chart
