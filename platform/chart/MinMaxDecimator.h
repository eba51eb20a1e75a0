// Reduces a long polyline to a few points per pixel column, keeping each column's extremes.
#pragma once

#include <QPointF>

#include <vector>

namespace vorlix::platform::chart {

/// Min/max decimation in pixel space for lines whose x pixels never decrease.
class MinMaxDecimator {
public:
    /// Reduces points (in pixels, x non-decreasing) to at most four per pixel column: the first,
    /// the smallest and largest y in the order they occur, and the last; lines drawn through the
    /// result cover the same pixels in each column as lines through the input.
    static std::vector<QPointF> decimate(const std::vector<QPointF>& points);

    /// Appends the decimated form of points to out (reuses out's storage).
    static void decimateInto(const std::vector<QPointF>& points, std::vector<QPointF>& out);
};

}  // namespace vorlix::platform::chart
