// Per-pixel-column min/max decimation of polylines.
#include "platform/chart/MinMaxDecimator.h"

#include <cmath>

namespace vorlix::platform::chart {

namespace {

// Drops a point equal to the last one already in out, so a column whose first point is also its
// extreme gives fewer than four points; the check also spans column boundaries and anything out
// held before the call.
void pushDistinct(std::vector<QPointF>& out, const QPointF& p) {
    if (out.empty() || out.back() != p) out.push_back(p);
}

}  // namespace

std::vector<QPointF> MinMaxDecimator::decimate(const std::vector<QPointF>& points) {
    std::vector<QPointF> out;
    decimateInto(points, out);
    return out;
}

void MinMaxDecimator::decimateInto(const std::vector<QPointF>& points, std::vector<QPointF>& out) {
    std::size_t i = 0;
    while (i < points.size()) {
        // A column is every point whose x has the same floor, and the points of one column are
        // contiguous only because x never decreases; for example, x values 3.2 and 3.9 share
        // column 3, and 4.0 starts column 4.
        const double column = std::floor(points[i].x());
        const std::size_t first = i;
        std::size_t low = i;
        std::size_t high = i;
        while (i < points.size() && std::floor(points[i].x()) == column) {
            // Strict comparisons keep the earliest index among equal y values.
            if (points[i].y() < points[low].y()) low = i;
            if (points[i].y() > points[high].y()) high = i;
            ++i;
        }
        const std::size_t last = i - 1;
        pushDistinct(out, points[first]);
        // The extremes go out in index order, so the result passes through them in the same
        // direction as the input does.
        pushDistinct(out, points[low < high ? low : high]);
        pushDistinct(out, points[low < high ? high : low]);
        pushDistinct(out, points[last]);
    }
}

}  // namespace vorlix::platform::chart
