// Pictures of the screenshot tour: grabs a window into a PNG, checks that it rendered whole, and lists it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <string>
#include <vector>

class QWidget;

namespace vorlix::platform::chart {
class ChartWidget;
}

namespace vorlix::app::test {

/// Pixels of a chart that must show a colour: the chart's own series data mapped to pixels.
struct ColourProbe {
    const platform::chart::ChartWidget* chart = nullptr;
    std::string what;              ///< names the series in a failure
    QColor colour;                 ///< the colour the series is painted in
    std::vector<QPointF> pixels;   ///< chart-local pixels where the series has data
    int radius = 2;                ///< a pixel within this distance counts
    double share = 0.5;            ///< share of the pixels that must show the colour
    bool insidePlot = true;        ///< only pixels inside the plot rectangle count
};

/// One picture of the tour, as the index lists it.
struct TourPicture {
    std::string mode;
    std::string name;
    std::string caption;
    std::string className;
    std::string state;
};

/// Grabs windows into `<root>/<mode>/<name>.png` and checks every picture: its size is the window's,
/// it is not one colour, every probe finds its colour, every label, button, check box, tab and header
/// section shows its whole text, and a top-level window lies inside the screen. Failures are
/// collected, each naming the picture.
class TourCamera {
public:
    /// Pictures go below root (made when missing); top-level windows must lie inside screen.
    TourCamera(std::string root, const QRect& screen);

    /// Grabs the window in its current state, writes the PNG, runs the checks and lists the picture.
    QImage Shoot(QWidget& window, const std::string& mode, const std::string& name, const std::string& state,
                 const std::vector<ColourProbe>& probes = {});
    /// Grabs the screen rectangle with every window on it (the free windows beside the main window),
    /// writes the PNG, checks that it is not one colour and lists the picture.
    QImage ShootScreen(const std::string& mode, const std::string& name, const std::string& state);
    /// Checks that a top-level window lies inside the screen rectangle.
    void CheckOnScreen(const QWidget& window, const QRect& screen, const std::string& what);
    /// Records a failure.
    void Fail(const std::string& text);
    /// The failures so far.
    const std::vector<std::string>& Failures() const { return failures_; }
    /// The pictures so far.
    const std::vector<TourPicture>& Pictures() const { return pictures_; }
    /// Lists a state that cannot be shown yet, with the reason, in the index.
    void NoteMissing(const std::string& state, const std::string& reason);
    /// Writes `<root>/index.html` listing every picture with caption, class name and state.
    void WriteIndex() const;

    /// The widgets of the window whose text is cut, each as "<class> '<text>' needs N px, has M".
    static std::vector<std::string> CutTexts(QWidget& window);
    /// The probe's pixels that do not show its colour in the picture of window, as a failure text
    /// (empty when enough of them do).
    static std::string CheckProbe(const QImage& picture, QWidget& window, const ColourProbe& probe);

private:
    /// Writes the picture as `<root>/<mode>/<name>.png` and fails it when it is one colour.
    void Save(const QImage& image, const std::string& mode, const std::string& name);

    std::string root_;
    QRect screen_;
    std::vector<std::string> failures_;
    std::vector<TourPicture> pictures_;
    std::vector<std::pair<std::string, std::string>> missing_;
};

}  // namespace vorlix::app::test
