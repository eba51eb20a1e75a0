// One histogram of the bubble-data window: the PSTH of a bubble's spike times or its period histogram.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QToolButton;
class QWidget;

namespace vorlix::platform::chart {
class ChartWidget;
class HistogramSeries;
}  // namespace vorlix::platform::chart

namespace vorlix::windows {

class IAnalysisHost;
class TformSetParameters;

/// `TframeBubbleData`: mode 0 is the PSTH ("BubblePSTH", 1000 bins over the epoch in ms), mode 1 the
/// period histogram ("BubblePeriodHistogram", 100 bins over 0 .. 1, relative counts). The bin count is
/// written to `NumBins` of the frame's section when the frame goes; a frame always starts with its
/// default count.
class TframeBubbleData : public QWidget {
    Q_OBJECT

public:
    /// The chart with its tool bar; SetMode gives it its mode.
    TframeBubbleData(QWidget* parent, IAnalysisHost& host, TformSetParameters* setParameters);
    /// Writes the bin count to `NumBins` of the frame's section.
    ~TframeBubbleData() override;

    /// Sets the mode once after construction: names, titles, axes, series and bins.
    void SetMode(int mode);
    /// Shows the spike times (mode 0, in ms) or the phases (mode 1, normalised); a text other than ""
    /// makes the title caption + " - " + text. Nothing while busy.
    void ShowData(const std::vector<double>& values, const std::string& text);
    /// Relative counts of the period histogram and the left axis maximum (rounded up to tenths, at least 0.1).
    void Normalise();
    /// Sets the bin count (at least 1) and counts again; the bin label follows.
    void SetBins(int n);
    /// Empties the histogram.
    void Clear();

    /// Bins x 2 (below 1000) or / 2 (above 2).
    void tbtnZoomClick(bool zoomIn);
    /// The bin-width entry; a refused width changes nothing.
    void tbtnBinSizeClick();
    /// The bottom axis opens the range dialog (reset: the whole epoch in ms, or one period).
    void chrtClickAxis(int axis);

    /// The mode (0 PSTH, 1 period histogram).
    int Mode() const { return mode_; }
    /// The bin count.
    int Bins() const { return bins_; }
    /// The counts shown in mode 0 (mode 1: the counts behind the relative bars).
    const std::vector<double>& Counts() const;
    /// The relative counts of mode 1.
    const std::vector<double>& Relative() const;
    /// The chart.
    platform::chart::ChartWidget& Chart() const { return *chrt; }
    /// The tool bar row (hidden in the period histogram).
    QWidget* ToolBar() const { return toolBar_; }

    QToolButton* tbtnZoomOut;
    QToolButton* tbtnZoomIn;
    QToolButton* tbtnBinSize;
    QLabel* pnlBinSize;

private:
    double EpochMs() const;
    void Recount();
    void UpdateLabel();

    IAnalysisHost& host_;
    QPointer<TformSetParameters> setParameters_;
    QWidget* toolBar_;
    platform::chart::ChartWidget* chrt;
    platform::chart::HistogramSeries* csData;
    platform::chart::HistogramSeries* csNormalizedData;
    std::vector<double> values_;
    std::string caption_;
    int mode_ = 0;
    int bins_ = 1000;
    int busy_ = 0;
};

}  // namespace vorlix::windows
