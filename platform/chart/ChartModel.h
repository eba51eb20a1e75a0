// The chart without a widget: axes, series, titles, layout, pixel mapping, hit tests and zoom.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/chart/Axis.h"
#include "platform/chart/Series.h"

namespace vorlix::platform::chart {

class ShapeSeries;

/// Length of the tick marks at the labels, in pixels.
inline constexpr int kTickLength = 4;
/// Gap between tick, label and title, in pixels.
inline constexpr int kTextGap = 2;

/// Text measurement used by the layout; the painter supplies real font metrics.
struct TextMetrics {
    /// Width of a text in pixels.
    std::function<int(const QString&)> width = [](const QString& s) { return 7 * static_cast<int>(s.size()); };
    /// Height of one text line in pixels.
    int height = 13;
};

/// Where the parts of the chart lie after layout().
struct ChartLayout {
    QRect plot;
    QRect title;
    QRect subtitle;
    QRect legend;
    QRect foot;
    QRect leftZone;
    QRect bottomZone;
    QRect topZone;
    QRect rightZone;
};

/// Substitutes or suppresses a label: the callback may change the text; an empty text leaves a bare tick.
using LabelCallback = std::function<void(AxisId axis, double value, QString& text)>;
/// Gives the legend text of the n-th listed series.
using LegendTextCallback = std::function<void(std::size_t entry, QString& text)>;

/// A chart's contents and geometry, testable without painting.
class ChartModel {
public:
    /// Creates the four standard axes: left, bottom and top automatic, the top hidden, the right hidden and fixed at 0 .. 1.
    ChartModel();
    ~ChartModel();
    ChartModel(const ChartModel&) = delete;
    ChartModel& operator=(const ChartModel&) = delete;

    /// The axis with this id (standard or custom); throws std::out_of_range for unknown ids.
    Axis& axis(AxisId id);
    /// The axis with this id (read-only).
    const Axis& axis(AxisId id) const;
    /// Whether the id names an existing axis.
    bool hasAxis(AxisId id) const { return id >= 0 && static_cast<std::size_t>(id) < axes_.size(); }
    /// Number of axes including the four standard ones.
    int axisCount() const { return static_cast<int>(axes_.size()); }
    /// Adds a custom axis: a vertical one is drawn at the left edge of the plot (place it with
    /// Axis::setBand); a horizontal one spans the plot width and is never drawn.
    AxisId addCustomAxis(AxisOrientation orientation = AxisOrientation::Vertical);
    /// Removes all custom axes; series on them are no longer drawn until moved.
    void clearCustomAxes();
    /// Keeps follower's range equal to map(leader's minimum) .. map(leader's maximum).
    void linkAxis(AxisId follower, AxisId leader, std::function<double(double)> map);

    /// Adds a series of type T (owned by the chart) and returns it.
    template <class T>
    T& addSeries() {
        auto series = std::make_unique<T>();
        T& ref = *series;
        series_.push_back(std::move(series));
        return ref;
    }
    /// Removes and destroys one series.
    void removeSeries(const Series& series);
    /// Removes and destroys all series.
    void clearSeries();
    /// Number of series.
    std::size_t seriesCount() const { return series_.size(); }
    /// Series i in the order added.
    Series& series(std::size_t i) { return *series_.at(i); }
    /// Series i (read-only).
    const Series& series(std::size_t i) const { return *series_.at(i); }

    /// Chart title; a '\n' starts a second line.
    void setTitle(const QString& title) { title_ = title; }
    /// The title.
    const QString& title() const { return title_; }
    /// Subtitle line below the title (a lamp widget may sit beside it).
    void setSubtitle(const QString& subtitle) { subtitle_ = subtitle; }
    /// The subtitle.
    const QString& subtitle() const { return subtitle_; }
    /// Foot text below the bottom axis.
    void setFoot(const QString& foot) { foot_ = foot; }
    /// The foot text.
    const QString& foot() const { return foot_; }
    /// Shows a legend of the visible series that want one.
    void setLegendVisible(bool on) { legendVisible_ = on; }
    /// Whether the legend is shown.
    bool legendVisible() const { return legendVisible_; }
    /// Replaces legend texts.
    void setLegendTextCallback(LegendTextCallback callback) { legendText_ = std::move(callback); }
    /// The legend entries: (series, text) of every visible series shown in the legend.
    std::vector<std::pair<const Series*, QString>> legendEntries() const;
    /// Substitutes or suppresses axis label texts.
    void setLabelCallback(LabelCallback callback) { labelCallback_ = std::move(callback); }

    /// Applies automatic ranges and axis links; layout() calls it.
    void updateRanges();
    /// Lays the chart out for a size; afterwards the mapping functions hold.
    void layout(const QSize& size, const TextMetrics& metrics = TextMetrics());
    /// The result of the last layout.
    const ChartLayout& geometry() const { return layout_; }
    /// The plot rectangle.
    QRect plotRect() const { return layout_.plot; }
    /// Whether a pixel lies inside the plot rectangle (edges included).
    bool insidePlot(const QPointF& pixel) const;
    /// Whether a pixel lies strictly inside the plot rectangle.
    bool strictlyInsidePlot(const QPointF& pixel) const;
    /// The axis whose label zone holds the pixel, if any.
    std::optional<AxisId> axisAt(const QPointF& pixel) const;
    /// Value of an axis at a pixel position (x for horizontal axes, y for vertical ones).
    double valueAt(AxisId axis, double pixel) const;
    /// Value of an axis at a pixel position, held inside the axis's shown range (a drag that leaves the
    /// plot rectangle stops at its edge).
    double valueInPlot(AxisId axis, double pixel) const;
    /// Pixel position of a value on an axis.
    double pixelOf(AxisId axis, double value) const;
    /// The labels drawn on an axis, after the label callback.
    std::vector<AxisLabel> axisLabels(AxisId axis) const;
    /// Minimum label spacing in pixels the layout chose for an axis.
    double labelSpacing(AxisId axis) const;

    /// Index of the point of a series nearest to a pixel (first of equally near ones).
    std::optional<std::size_t> nearestPoint(const Series& series, const QPointF& pixel) const;
    /// The last-added visible shape containing the pixel, if any.
    const ShapeSeries* shapeAt(const QPointF& pixel) const;

    /// Zooms every axis to the values under a pixel rectangle; the previous ranges are kept.
    void zoomTo(const QRectF& pixels);
    /// Returns to the ranges before the first zoom; false when not zoomed.
    bool undoZoom();
    /// Whether a zoom is in effect.
    bool zoomed() const { return beforeZoom_.has_value(); }

    /// Metrics of the last layout (for painting).
    const TextMetrics& metrics() const { return metrics_; }

private:
    struct Link {
        AxisId follower;
        AxisId leader;
        std::function<double(double)> map;
    };
    struct SavedRange {
        double minimum;
        double maximum;
        bool automaticMinimum;
        bool automaticMaximum;
    };

    int axisThickness(AxisId id, AxisOrientation orientation) const;
    int labelWidth(AxisId id) const;
    bool axisShown(AxisId id) const;

    std::vector<std::unique_ptr<Axis>> axes_;
    std::vector<std::unique_ptr<Series>> series_;
    std::vector<Link> links_;
    std::optional<std::vector<SavedRange>> beforeZoom_;
    QString title_;
    QString subtitle_;
    QString foot_;
    bool legendVisible_ = false;
    LegendTextCallback legendText_;
    LabelCallback labelCallback_;
    ChartLayout layout_;
    TextMetrics metrics_;
};

}  // namespace vorlix::platform::chart
