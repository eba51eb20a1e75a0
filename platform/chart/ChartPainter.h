// Paints a chart model onto any paint device (widget or image).
#pragma once

#include <QFont>
#include <QRect>

#include <functional>
#include <optional>
#include <string>

#include "platform/chart/ChartBackground.h"
#include "platform/chart/ChartModel.h"

class QPainter;

namespace vorlix::platform::chart {

/// Drawing hooks a window may set: each gets the painter and the plot rectangle.
struct ChartHooks {
    /// Fills the plot before the axes are drawn (replaces the white plot background).
    std::function<void(QPainter&, const QRect&)> fillPlot;
    /// Draws after the axes and grid, before the series (e.g. band zero lines, band numbers).
    std::function<void(QPainter&, const QRect&)> beforeSeries;
    /// Draws after all series and bubbles.
    std::function<void(QPainter&, const QRect&)> afterDraw;
    /// True when fillPlot and beforeSeries draw from the model's axes and layout only: the chart may then
    /// keep its background while those stay the same.
    bool backgroundFollowsModel = false;
};

/// Lays out and paints a ChartModel.
class ChartPainter {
public:
    /// Lays the model out for the painter's device size and paints it; with a background, the background's
    /// kept picture serves while the model shows the same axes, texts and layout. paintsAll says that this
    /// paint reaches every pixel of size (a background drawn afresh may then be kept from the device).
    /// Returns the background's key (as backgroundKey gives it).
    static std::optional<std::string> paint(QPainter& painter, ChartModel& model, const QSize& size,
                                            const ChartHooks& hooks, const QFont& font,
                                            ChartBackground* background = nullptr, bool paintsAll = false);
    /// Names everything the background and hooks of the laid-out model draw from: equal names draw the same
    /// pixels outside the series. Empty when the hooks draw from more than the model.
    static std::optional<std::string> backgroundKey(const ChartModel& model, const ChartHooks& hooks, const QFont& font);
    /// Text metrics for a font, for ChartModel::layout.
    static TextMetrics metricsFor(const QFont& font);
};

}  // namespace vorlix::platform::chart
