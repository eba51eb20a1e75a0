// One chart axis: its range, scale type, pixel mapping, labels and looks; no painting.
#pragma once

#include <QColor>
#include <QString>

#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/chart/ValueFormat.h"

namespace vorlix::platform::chart {

/// One label of an axis: its value and the text drawn there (an empty text is a bare tick).
struct AxisLabel {
    double value = 0.0;
    QString text;
    bool operator==(const AxisLabel&) const = default;
};

/// Which side of the plot an axis belongs to.
enum class AxisOrientation { Horizontal, Vertical };

/// An axis maps values to pixels along a span that the chart layout assigns.
class Axis {
public:
    /// Creates an axis of the given orientation with the range 0 .. 1.
    explicit Axis(AxisOrientation orientation);

    /// Horizontal or vertical.
    AxisOrientation orientation() const { return orientation_; }

    /// Sets a fixed range and switches both automatic ends off.
    void setRange(double minimum, double maximum);
    /// Sets the minimum alone and switches automatic minimum off.
    void setMinimum(double minimum);
    /// Sets the maximum alone and switches automatic maximum off.
    void setMaximum(double maximum);
    /// Current minimum.
    double minimum() const { return min_; }
    /// Current maximum.
    double maximum() const { return max_; }
    /// Switches the automatic minimum (from the data of the series on this axis).
    void setAutomaticMinimum(bool on) { autoMin_ = on; }
    /// Switches the automatic maximum (from the data of the series on this axis).
    void setAutomaticMaximum(bool on) { autoMax_ = on; }
    /// Switches both automatic ends.
    void setAutomatic(bool on) { autoMin_ = autoMax_ = on; }
    /// Whether the minimum follows the data.
    bool automaticMinimum() const { return autoMin_; }
    /// Whether the maximum follows the data.
    bool automaticMaximum() const { return autoMax_; }
    /// Applies a data range to the automatic ends; a range without data leaves the axis.
    void applyDataRange(double dataMinimum, double dataMaximum);

    /// Switches the logarithmic scale.
    void setLogarithmic(bool on) { log_ = on; }
    /// Whether the scale is logarithmic.
    bool logarithmic() const { return log_; }

    /// Pixels kept free at the minimum and the maximum end of the span.
    void setOffsets(int minimumOffset, int maximumOffset);
    /// Share of the plot height this vertical axis occupies, in percent from the top.
    void setBand(double startPercent, double endPercent);
    /// Start of the band in percent of the plot height from the top.
    double bandStart() const { return bandStart_; }
    /// End of the band in percent of the plot height from the top.
    double bandEnd() const { return bandEnd_; }

    /// Sets the pixel positions of the minimum and maximum end (offsets are applied inside).
    void setPixelSpan(double minimumEnd, double maximumEnd);
    /// Pixel of the minimum end before offsets.
    double spanStart() const { return spanStart_; }
    /// Pixel of the maximum end before offsets.
    double spanEnd() const { return spanEnd_; }
    /// The value-to-pixel mapping as the axis stands now, taken once for the many values of one paint.
    class Mapping {
    public:
        /// Pixel position of a value, the same as `Axis::toPixel` gives while the axis is unchanged.
        double operator()(double value) const {
            double fraction = 0.0;
            if (log_) {
                if (value > 0.0 && decades_ > 0.0) fraction = std::log10(value / low_) / decades_;
            } else if (high_ != low_) {
                fraction = (value - low_) / (high_ - low_);
            }
            return start_ + fraction * span_;
        }
        /// Whether both map every value to the same pixel.
        bool operator==(const Mapping&) const = default;

    private:
        friend class Axis;
        bool log_ = false;
        double low_ = 0.0;
        double high_ = 1.0;
        double decades_ = 0.0;
        double start_ = 0.0;
        double span_ = 0.0;
    };

    /// The mapping of values to pixels as the axis stands now.
    Mapping mapping() const;
    /// Pixel position of a value; on a logarithmic axis values <= 0 lie at the minimum end.
    double toPixel(double value) const;
    /// Value at a pixel position.
    double toValue(double pixel) const;

    /// The range the mapping uses: on a logarithmic axis a range without a positive
    /// minimum keeps three decades below the maximum.
    double mappedMinimum() const;
    /// Upper end of the mapped range (see mappedMinimum).
    double mappedMaximum() const;

    /// Minimum step between automatic labels (0: chosen from the space).
    void setIncrement(double increment) { increment_ = increment; }
    /// The minimum step between automatic labels.
    double increment() const { return increment_; }
    /// Sets the label format such as "###0.###" (empty: the default format).
    void setValueFormat(const std::string& picture) { format_ = ValueFormat(picture); }
    /// The label format.
    const ValueFormat& valueFormat() const { return format_; }

    /// Replaces the automatic labels by these (value, text) pairs.
    void setCustomLabels(std::vector<AxisLabel> labels);
    /// Adds one custom label; the automatic labels are off while custom labels exist.
    void addCustomLabel(double value, const QString& text);
    /// Removes the custom labels; automatic labels return.
    void clearCustomLabels() { custom_.clear(); }
    /// The custom labels.
    const std::vector<AxisLabel>& customLabels() const { return custom_; }

    /// Labels for the current range: the custom ones inside the range, else automatic
    /// labels at least minimumSpacing pixels apart.
    std::vector<AxisLabel> labels(double minimumSpacing) const;

    /// The texts of the minimum and the maximum in the label format.
    const std::pair<QString, QString>& endTexts() const;

    /// The step that automatic labels use for a given minimum spacing in pixels.
    double labelStep(double minimumSpacing) const;

    /// Axis title, e.g. "Time [ms]".
    void setTitle(const QString& title) { title_ = title; }
    /// The axis title.
    const QString& title() const { return title_; }
    /// Shows or hides the whole axis (line, ticks, labels, title).
    void setVisible(bool on) { visible_ = on; }
    /// Whether the axis is drawn.
    bool visible() const { return visible_; }
    /// Shows or hides the labels alone.
    void setLabelsVisible(bool on) { labelsVisible_ = on; }
    /// Whether labels are drawn.
    bool labelsVisible() const { return labelsVisible_; }
    /// Shows or hides the axis line.
    void setLineVisible(bool on) { lineVisible_ = on; }
    /// Whether the axis line is drawn.
    bool lineVisible() const { return lineVisible_; }
    /// Shows or hides grid lines at the labels.
    void setGridVisible(bool on) { gridVisible_ = on; }
    /// Whether grid lines are drawn.
    bool gridVisible() const { return gridVisible_; }
    /// Colour of the grid lines.
    void setGridColor(const QColor& color) { gridColor_ = color; }
    /// The grid colour.
    QColor gridColor() const { return gridColor_; }

private:
    // Everything automatic and logarithmic labels are made from.
    struct LabelInputs {
        double spacing = 0.0;
        double min = 0.0;
        double max = 0.0;
        double spanStart = 0.0;
        double spanEnd = 0.0;
        double increment = 0.0;
        int minOffset = 0;
        int maxOffset = 0;
        bool log = false;
        ValueFormat format;
        bool operator==(const LabelInputs&) const = default;
    };
    std::vector<AxisLabel> automaticLabels(double minimumSpacing) const;
    std::vector<AxisLabel> logarithmicLabels(double minimumSpacing) const;

    AxisOrientation orientation_;
    double min_ = 0.0;
    double max_ = 1.0;
    bool autoMin_ = false;
    bool autoMax_ = false;
    bool log_ = false;
    int minOffset_ = 0;
    int maxOffset_ = 0;
    double bandStart_ = 0.0;
    double bandEnd_ = 100.0;
    double spanStart_ = 0.0;
    double spanEnd_ = 1.0;
    double increment_ = 0.0;
    ValueFormat format_;
    std::vector<AxisLabel> custom_;
    QString title_;
    bool visible_ = true;
    bool labelsVisible_ = true;
    bool lineVisible_ = true;
    bool gridVisible_ = true;
    QColor gridColor_ = QColor(192, 192, 192);
    // The last labels made and what from, newest first: every layout and paint asks for them again, at the
    // chart's spacing and at the first guess the chart measures it from.
    mutable std::vector<std::pair<LabelInputs, std::vector<AxisLabel>>> lastLabels_;
    // The end texts and the range and format they were made from.
    struct EndTexts {
        double min = 0.0;
        double max = 0.0;
        ValueFormat format;
        std::pair<QString, QString> texts;
    };
    mutable std::optional<EndTexts> endTexts_;
};

}  // namespace vorlix::platform::chart
