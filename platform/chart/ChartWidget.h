// The chart widget: paints a ChartModel and forwards mouse events to the owning window.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QRgb>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/ChartModel.h"
#include "platform/chart/ChartPainter.h"

namespace vorlix::platform::chart {

class LampWidget;

/// One mouse event as a window sees it.
struct ChartMouseEvent {
    QPoint pos;                              ///< pixel position in the widget
    Qt::MouseButton button = Qt::NoButton;   ///< the button that changed (down, up, click)
    Qt::MouseButtons buttons;                ///< the buttons held
    bool shift = false;                      ///< Shift held
    bool ctrl = false;                       ///< Ctrl held
};

/// Callbacks of mouse activity; unset ones are ignored.
struct ChartMouseHandlers {
    std::function<void(const ChartMouseEvent&)> down;
    std::function<void(const ChartMouseEvent&)> move;
    std::function<void(const ChartMouseEvent&)> up;
    std::function<void()> leave;
    std::function<void(const ChartMouseEvent&)> click;
    std::function<void(AxisId, const ChartMouseEvent&)> axisClick;
};

/// A chart window part: configure model(), hooks() and mouse(); paint happens on update().
class ChartWidget : public QWidget {
public:
    /// Creates an empty chart.
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    /// The chart contents (axes, series, titles).
    ChartModel& model() { return model_; }
    /// The chart contents (read-only).
    const ChartModel& model() const { return model_; }
    /// The drawing hooks.
    ChartHooks& hooks() { return hooks_; }
    /// The mouse callbacks.
    ChartMouseHandlers& mouse() { return mouse_; }
    /// The lamp beside the subtitle (hidden until shown).
    LampWidget& lamp() { return *lamp_; }

    /// Allows rubber-band zoom with the left button: dragging right and down zooms, any other
    /// direction undoes the zoom.
    void setZoomEnabled(bool on) { zoomEnabled_ = on; }
    /// Whether rubber-band zoom is allowed.
    bool zoomEnabled() const { return zoomEnabled_; }
    /// Undoes the zoom and repaints.
    void undoZoom();
    /// Lays the chart out for the current size (mapping is valid afterwards).
    void relayout();
    /// Repaints at once.
    void repaintNow() { repaint(); }
    /// Asks for a paint of what changed since the last paint: where the series say their drawing changed,
    /// nothing when nothing did; the whole chart when its background, layout or a series' colour, axes or
    /// visibility changed, or when a series cannot tell. Many scattered changes are painted as the
    /// rectangle around them.
    void updateChanged();
    /// The area a paint of the given changes covers: the changes themselves while they are a few
    /// rectangles, else the rectangle around them (painting through a clip of many rectangles costs more
    /// than painting the pixels between them).
    static QRegion PaintArea(const QRegion& changed);
    /// Makes every series draw all its data again on the next paint (no kept drawing is used).
    void redrawAll();
    /// Renders the chart into an image of the widget's size (or the given size).
    QImage render(const QSize& size = QSize());
    /// The kept picture of the background (axes, grid, texts).
    const ChartBackground& background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // How a series was shown by the last paint.
    struct SeriesShown {
        const Series* series = nullptr;
        bool visible = false;
        QRgb color = 0;
        AxisId horizontal = 0;
        AxisId vertical = 0;
        bool operator==(const SeriesShown&) const = default;
    };
    // What the last paint showed, where it showed all of it.
    struct Shown {
        std::string key;
        QSize size;
        QRect plot;
        std::vector<SeriesShown> series;
    };
    void placeLamp();
    std::vector<SeriesShown> seriesShown() const;
    // The pixels that changed since the last paint; nothing when that is not known.
    std::optional<QRegion> changedRegion();

    ChartModel model_;
    ChartHooks hooks_;
    ChartBackground background_;
    ChartMouseHandlers mouse_;
    LampWidget* lamp_;  // owned by Qt as a child widget
    bool zoomEnabled_ = false;
    std::optional<QPoint> rubberStart_;
    QPoint rubberEnd_;
    bool pressed_ = false;
    std::optional<Shown> shown_;
    bool wholeAsked_ = false;  // a paint of the whole chart is asked for and not done yet
    QRegion asked_;            // the parts asked to be painted since the last paint
};

}  // namespace vorlix::platform::chart
