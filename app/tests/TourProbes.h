// Colour probes of the screenshot tour, computed from a chart's own series: where the series has data,
// the picture must show the series' colour.
#pragma once

#include <QColor>

#include <functional>
#include <string>

#include "TourCamera.h"

namespace vorlix::platform::chart {
class ChartWidget;
class HistogramSeries;
class LineSeries;
class PointSeries;
class ShapeSeries;
class WaveformSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::app::test {

/// The colours the tour's probes look for in the program's windows.
inline const QColor kGreen(0x00, 0x80, 0x00);
inline const QColor kLime(0x00, 0xFF, 0x00);
inline const QColor kBlue(0x00, 0x00, 0xFF);
inline const QColor kCyan(0x00, 0xFF, 0xFF);
inline const QColor kRed(0xFF, 0x00, 0x00);
inline const QColor kYellow(0xFF, 0xFF, 0x00);

/// The middle of every bar whose count is above 0 and that is at least minWidth by minHeight pixels
/// (a smaller bar inside an outline shows only the outline).
ColourProbe BarProbe(const platform::chart::ChartWidget& chart, const platform::chart::HistogramSeries& series,
                     const QColor& colour, const std::string& what, double minWidth = 1, double minHeight = 3);
/// The points of a line (at most 200 of them, evenly picked).
ColourProbe LineProbe(const platform::chart::ChartWidget& chart, const platform::chart::LineSeries& series,
                      const QColor& colour, const std::string& what);
/// The points of waveform i of a waveform stack (at most 200 of them, evenly picked).
ColourProbe WaveformProbe(const platform::chart::ChartWidget& chart, const platform::chart::WaveformSeries& stack,
                          std::size_t line, const QColor& colour, const std::string& what);
/// The points of a point series for which keep(i) holds.
ColourProbe PointProbe(const platform::chart::ChartWidget& chart, const platform::chart::PointSeries& series,
                       const QColor& colour, const std::string& what, const std::function<bool(std::size_t)>& keep = {});
/// The middles of the four edges of a shape drawn with an outline.
ColourProbe OutlineProbe(const platform::chart::ChartWidget& chart, const platform::chart::ShapeSeries& shape,
                         const QColor& colour, const std::string& what);
/// Points inside a filled transparent shape, in its colour blended over a white plot.
ColourProbe FillProbe(const platform::chart::ChartWidget& chart, const platform::chart::ShapeSeries& shape,
                      const QColor& colour, const std::string& what);
/// Every pixel of the plot rectangle's inner border band (a plot filled with the colour).
ColourProbe PlotFillProbe(const platform::chart::ChartWidget& chart, const QColor& colour, const std::string& what);

}  // namespace vorlix::app::test
