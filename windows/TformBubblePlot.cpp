// The parameter window: bubbles over two stimulus parameters, a response curve over one, or the search grid.
#include "windows/TformBubblePlot.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/BubbleSeries.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/LogLabels.h"
#include "windows/AnalysisLayout.h"
#include "windows/IAnalysisHost.h"
#include "windows/IWindowPlacement.h"
#include "windows/TformBubbleData.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformStimuli.h"
#include "windows/TformVectorStrength.h"
#include "windows/core/BubbleDisplay.h"
#include "windows/core/BusyCount.h"
#include "windows/core/IniKeyText.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

// Plots the host's stimulus parameters in a chart. In normal mode it draws one bubble per grid
// position of parameters x and y, sized from spike counts. With y equal to the parameter count it
// draws a line of response values over x. In search mode it draws the same bubbles with one of
// them marked. The constructor builds the chart, hooks painting and mouse callbacks, then calls
// Build to lay out the grid through BubbleGrid. UpdateBubbles and UpdateResponse recount the
// channel's spikes against the PSTH window's selections into values_, and each paint turns values_
// into radii and fills through ApplyCircles.
constexpr const char* kSearchId = "formSearchParam";

// The bubble colour: blue in search mode, green (not lime) otherwise.
QColor BubbleColour(bool search) { return search ? QColor(Qt::blue) : QColor(0x00, 0x80, 0x00); }

// This is the object name of the window: the fixed search id, or one built from the numeric
// indices, e.g. x 2 and y 5 give "Param_2_5". The layout section from SectionOf uses parameter
// names instead.
QString WindowName(bool search, int x, int y) {
    return search ? QString(kSearchId) : QString::fromStdString("Param_" + std::to_string(x) + "_" + std::to_string(y));
}

// An index outside the parameter list gives an empty name, so with 3 parameters, x -1 and y 3 give
// "Param__Response".
std::string SectionOf(const common::QDStimParameters& parameters, bool search, int x, int y) {
    if (search) {
        return kSearchId;
    }
    const auto name = [&](int p) {
        return p >= 0 && p < parameters.Count() ? IniKeyText::PercentEncode(parameters.Names[static_cast<std::size_t>(p)])
                                                : std::string();
    };
    return "Param_" + name(x) + "_" + (y == parameters.Count() ? std::string("Response") : name(y));
}

// The result is returned by reference, so the fallback for an out-of-range index is a static empty
// string that outlives the call.
const std::string& UnitOf(const common::QDStimParameters& parameters, int p) {
    static const std::string none;
    return p >= 0 && p < parameters.Count() ? parameters.Units[static_cast<std::size_t>(p)] : none;
}

}  // namespace

// response_ is true when y is one past the last parameter index, so y must never be used as an
// index in that mode.
TformBubblePlot::TformBubblePlot(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement,
                                 BubblePlotLinks links, bool search, int x, int y, TformSetParameters* setParameters)
    : TformVXUI(owner, placement, nullptr, WindowName(search, x, y), SectionOf(host.GetStimuli().Parameters, search, x, y),
                1),
      host_(host),
      links_(std::move(links)),
      setParameters_(setParameters),
      search_(search),
      response_(y == host.GetStimuli().Parameters.Count()),
      x_(x),
      y_(y) {
    setWindowTitle("Parameters");
    QHBoxLayout* bar = nullptr;
    // AnalysisLayout::Build hands back the tool-bar layout through bar; the lines below add to it.
    chrt = AnalysisLayout::Build(*this, bar);
    cbOnlyActiveBubble = new QCheckBox("Show only active stimulus", this);
    cbOnlyActiveBubble->setObjectName("cbOnlyActiveBubble");
    // The check box exists in every mode but is shown only in search mode. ApplyCircles tests
    // isHidden, so a hidden box never limits which bubbles are drawn.
    cbOnlyActiveBubble->setVisible(search_);
    bar->addWidget(cbOnlyActiveBubble);
    bar->addStretch();

    chart::ChartModel& model = chrt->model();
    csDisplayData = &model.addSeries<chart::BubbleSeries>();
    csDisplayData->setColor(BubbleColour(search_));
    csDisplayData->setShowInLegend(false);
    // In response mode the bubbles stay hidden; the line series is shown once UpdateBubbles has
    // filled it.
    csDisplayData->setVisible(!response_);
    csResponseData = &model.addSeries<chart::LineSeries>();
    csResponseData->setPointsVisible(true);
    csResponseData->setPointSize(5);
    csResponseData->setPointStyle(chart::PointStyle::Circle);
    csResponseData->setShowInLegend(false);
    csResponseData->setVisible(false);
    // The foot starts as a single space; chrtMouseMove later writes the hover text into it.
    model.setFoot(" ");
    model.setLabelCallback([this](chart::AxisId axis, double, QString& text) {
        // Bottom-axis labels are mapped through parameter x_, and left-axis labels through y_
        // except in response mode, where the left axis is numeric. A value of -1 leaves the
        // default text.
        const int parameter = axis == chart::BottomAxis ? x_ : (axis == chart::LeftAxis && !response_ ? y_ : -1);
        if (parameter >= 0) {
            text = QString::fromStdString(
                BubbleDisplay::StringAxisLabel(host_.GetStimuli().Parameters, parameter, text.toStdString()));
        }
    });

    // Before the grid and the axes are drawn: the axes keep a bubble's largest radius free at both ends,
    // so that a bubble at an end of an axis is drawn whole.
    chrt->hooks().fillPlot = [this](QPainter& painter, const QRect& plot) {
        // pad is worked out again on every paint because the largest radius depends on the plot
        // size, so resizing also changes the axis offsets.
        painter.fillRect(plot, Qt::white);
        const int pad = BubbleDisplay::LargestRadius(plot.width(), plot.height(), search_) + 1;
        chrt->model().axis(chart::BottomAxis).setOffsets(pad, pad);
        chrt->model().axis(chart::LeftAxis).setOffsets(pad, pad);
    };
    chrt->hooks().beforeSeries = [this](QPainter& painter, const QRect& plot) {
        // Radii are set from values_ just before the series are drawn, so they always fit the
        // current plot size. The custom grid lines are then drawn under the bubbles.
        ApplyCircles(plot.width(), plot.height());
        BeforeDrawSeries(painter, plot);
    };
    chrt->mouse().down = [this](const chart::ChartMouseEvent& e) { chrtMouseDown(e); };
    chrt->mouse().move = [this](const chart::ChartMouseEvent& e) { chrtMouseMove(e); };
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
    // Toggling only repaints; ApplyCircles reads the filter while painting.
    connect(cbOnlyActiveBubble, &QCheckBox::toggled, this, [this] { chrt->update(); });
    // Build runs last, after both series and the hooks exist, because it fills both series.
    Build();
}

// parameter must be a valid index, since Names, Units, Log and IsText are indexed unchecked. Text
// parameters are never logarithmic and get increment 1, numeric ones get increment 0. Custom
// labels are cleared here; SetDecimalLabels may add them back later.
void TformBubblePlot::SetParameterAxis(int axis, int parameter) {
    const common::QDStimParameters& parameters = host_.GetStimuli().Parameters;
    const auto p = static_cast<std::size_t>(parameter);
    chart::Axis& a = chrt->model().axis(axis);
    a.setTitle(QString::fromStdString(parameters.Names[p] + " [" + parameters.Units[p] + "]"));
    a.setLogarithmic(parameters.Log[p] && !parameters.IsText[p]);
    a.setIncrement(parameters.IsText[p] ? 1.0 : 0.0);
    a.clearCustomLabels();
}

void TformBubblePlot::Build() {
    const common::QDStimParameters& parameters = host_.GetStimuli().Parameters;
    chart::ChartModel& model = chrt->model();
    chart::Axis& bottom = model.axis(chart::BottomAxis);
    chart::Axis& left = model.axis(chart::LeftAxis);
    SetParameterAxis(chart::BottomAxis, x_);
    grid_ = BubbleGrid::Build(parameters, x_, y_, data_);
    // Both series and the marked and selected indices are reset, so no old index can point into
    // the new grid.
    csDisplayData->clear();
    csResponseData->clear();
    selected_ = -1;
    marked_ = -1;
    // Response mode adds one point per x value with y 0. UpdateResponse later overwrites the y
    // values in the same order, and the series stays hidden until the first UpdateBubbles.
    if (response_) {
        left.setTitle("Response");
        left.setLogarithmic(false);
        left.setIncrement(0.0);
        left.clearCustomLabels();
        left.setMinimum(0.0);
        left.setAutomaticMaximum(true);
        for (double v : grid_.XValues) {
            csResponseData->add(v, 0.0);
        }
        bottom.setRange(grid_.XRange.Minimum, grid_.XRange.Maximum);
        csResponseData->setVisible(false);
        // Response mode keeps no bubble values.
        values_.clear();
    } else {
        SetParameterAxis(chart::LeftAxis, y_);
        for (int b = 0; b < grid_.Count(); ++b) {
            csDisplayData->add(grid_.BubbleX[static_cast<std::size_t>(b)], grid_.BubbleY[static_cast<std::size_t>(b)]);
        }
        // In search mode with at least one bubble, bubble 0 starts as the marked one.
        values_ = grid_.InitialValues(search_);
        if (search_ && !values_.empty()) {
            marked_ = 0;
        }
        bottom.setRange(grid_.XRange.Minimum, grid_.XRange.Maximum);
        left.setRange(grid_.YRange.Minimum, grid_.YRange.Maximum);
    }
    // Labels are set last because SetDecimalLabels reads the axis minimum and maximum set above.
    SetDecimalLabels(chart::LeftAxis);
    SetDecimalLabels(chart::BottomAxis);
    chrt->update();
}

void TformBubblePlot::UpdateBubbles(int channel) {
    // Guards against re-entry: a call that arrives while an earlier one is still running returns
    // at once.
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    if (response_) {
        UpdateResponse(channel);
        csResponseData->setVisible(true);
        chrt->update();
        return;
    }
    channel_ = channel;
    setWindowTitle(QString::fromStdString(BubbleDisplay::Caption(channel)));
    const common::TQDSpikes& spikes = host_.GetSpikes();
    const common::TQDStimuli& stimuli = host_.GetStimuli();
    // Without a PSTH window the selections are default-constructed.
    const PSTHWindowsSeconds windows = links_.psth ? links_.psth->GetSelections() : PSTHWindowsSeconds{};
    common::SpikeSpan channelSpikes;
    // An out-of-range channel leaves channelSpikes default-constructed instead of reading the
    // spike store.
    if (channel >= 0 && channel < spikes.GetChannelCount()) {
        channelSpikes = spikes.GetChannelSpikes(channel);
    }
    BubbleCounts counts =
        grid_.Update(channelSpikes, stimuli.Stimuli, windows, host_.GetEpoches().PreStimulus, data_);
    values_ = std::move(counts.Values);
    // The title, the window length and the bubble-data refresh change only when the grid reports
    // that it counted. Otherwise only values_ and the caption change.
    if (counts.Counted) {
        windowSeconds_ = windows.SignalEnd - windows.SignalStart;
        const BubbleTitle title =
            BubbleDisplay::Title(BubbleDisplay::MaxAbsValue(values_), stimuli.StimulusRepetition, windowSeconds_);
        chrt->model().setTitle(QString::fromStdString(title.Sum + "\n" + title.PerRepetition));
        // selected_ comes from an earlier click, so it is checked against the current bubble list
        // before RefreshPeriod is called with it.
        if (data_.IsActive() && selected_ >= 0 && static_cast<std::size_t>(selected_) < data_.Bubbles.size() &&
            links_.bubbleData) {
            links_.bubbleData->RefreshPeriod(data_.Bubbles[static_cast<std::size_t>(selected_)]);
        }
    }
    chrt->update();
}

void TformBubblePlot::UpdateResponse(int channel) {
    channel_ = channel;
    setWindowTitle(QString::fromStdString(BubbleDisplay::Caption(channel)));
    const PSTHWindowsSeconds windows = links_.psth ? links_.psth->GetSelections() : PSTHWindowsSeconds{};
    // With neither window active this returns before touching the curve, so the points keep their
    // earlier values.
    if (!windows.SignalActive && !windows.NoiseActive) {
        return;
    }
    windowSeconds_ = windows.SignalEnd - windows.SignalStart;
    const common::TQDSpikes& spikes = host_.GetSpikes();
    common::SpikeSpan channelSpikes;
    if (channel >= 0 && channel < spikes.GetChannelCount()) {
        channelSpikes = spikes.GetChannelSpikes(channel);
    }
    const std::vector<double> values = grid_.UpdateResponse(channelSpikes, host_.GetStimuli().Stimuli, windows);
    // Only as many values are copied as both sides hold; a length mismatch leaves the extra points
    // unchanged.
    for (std::size_t i = 0; i < values.size() && i < csResponseData->count(); ++i) {
        csResponseData->setY(i, values[i]);
    }
    chrt->update();
}

void TformBubblePlot::SetMarked(int b) {
    // values_ is replaced by the mark pattern from MarkValues, so any counts shown before are
    // dropped.
    values_ = BubbleGrid::MarkValues(grid_.Count(), b);
    marked_ = b;
    chrt->update();
}

void TformBubblePlot::MarkStimulus(int row) {
    const std::vector<common::TQDStimulus>& stimuli = host_.GetStimuli().Stimuli;
    if (!search_ || row < 0 || static_cast<std::size_t>(row) >= stimuli.size()) {
        return;
    }
    const int b = grid_.BubbleOfStimulus(stimuli[static_cast<std::size_t>(row)]);
    if (b >= 0) {
        SetMarked(b);
        // repaint draws at once, whereas SetMarked only queues an update.
        chrt->repaint();
    }
}

void TformBubblePlot::SetDecimalLabels(int axis) {
    chart::Axis& a = chrt->model().axis(axis);
    // Linear axes and zero-width ranges keep their default labels. A log axis, e.g. from 10 to
    // 1000, gets decimal labels with both ends added.
    if (!a.logarithmic() || a.maximum() == a.minimum()) {
        return;
    }
    a.setCustomLabels(
        chart::LogLabels::withEnds(chart::LogLabels::decimalLabels(a.minimum(), a.maximum()), a.minimum(), a.maximum()));
}

void TformBubblePlot::ApplyCircles(int plotWidth, int plotHeight) {
    const bool onlyActive = !cbOnlyActiveBubble->isHidden() && cbOnlyActiveBubble->isChecked();
    const std::vector<BubbleCircle> circles = BubbleDisplay::Circles(values_, plotWidth, plotHeight, search_, onlyActive);
    const QColor colour = BubbleColour(search_);
    for (std::size_t i = 0; i < csDisplayData->count(); ++i) {
        // A bubble past the end of the circle list, or not visible, gets radius 0 and a white
        // fill, so it disappears without being removed from the series.
        const bool drawn = i < circles.size() && circles[i].Visible;
        csDisplayData->setRadius(i, drawn ? circles[i].Radius : 0);
        csDisplayData->setFill(i, drawn && circles[i].Filled ? colour : QColor(Qt::white));
    }
}

// Draws grid lines at the custom labels that lie strictly inside the axis range; labels exactly at
// a range end are skipped.
void TformBubblePlot::BeforeDrawSeries(QPainter& painter, const QRect& plot) const {
    const chart::ChartModel& model = chrt->model();
    // save and restore keep the pen change from leaking into the series drawing that follows.
    painter.save();
    painter.setPen(model.axis(chart::BottomAxis).gridColor());
    for (const chart::AxisId id : {chart::BottomAxis, chart::LeftAxis}) {
        const chart::Axis& axis = model.axis(id);
        for (const chart::AxisLabel& label : axis.customLabels()) {
            if (!(label.value > axis.minimum() && label.value < axis.maximum())) {
                continue;
            }
            const double pixel = model.pixelOf(id, label.value);
            if (id == chart::BottomAxis) {
                painter.drawLine(QPointF(pixel, plot.top()), QPointF(pixel, plot.bottom()));
            } else {
                painter.drawLine(QPointF(plot.left(), pixel), QPointF(plot.right(), pixel));
            }
        }
    }
    painter.restore();
}

void TformBubblePlot::chrtMouseDown(const chart::ChartMouseEvent& event) {
    // Clicks are ignored while there are no bubbles, as in response mode, or while the host
    // reports that its windows do not exist.
    if (csDisplayData->count() == 0 || !host_.WindowsExist()) {
        return;
    }
    const chart::ChartModel& model = chrt->model();
    std::vector<PixelPoint> pixels;
    pixels.reserve(csDisplayData->count());
    // Bubble centres are turned into pixels so that Nearest compares screen distances, whatever
    // the axis scale.
    for (std::size_t i = 0; i < csDisplayData->count(); ++i) {
        const QPointF p = csDisplayData->point(i);
        pixels.push_back({model.pixelOf(chart::BottomAxis, p.x()), model.pixelOf(chart::LeftAxis, p.y())});
    }
    const int b = BubbleDisplay::Nearest(pixels, {static_cast<double>(event.pos.x()), static_cast<double>(event.pos.y())});
    if (b < 0) {
        return;
    }
    const auto bi = static_cast<std::size_t>(b);
    const common::TQDStimuli& stimuli = host_.GetStimuli();
    const common::QDStimParameters& parameters = stimuli.Parameters;
    // row is the stimulus row whose values match bubble b; a negative value means there is none.
    const int row = grid_.FindRow(stimuli.Stimuli, b);
    if (search_) {
        // Without a stimulus row of exactly these values nothing is marked and nothing plays.
        if (row < 0) {
            return;
        }
        if (b != marked_) {
            SetMarked(b);
        }
        // The chart is disabled while the row plays. If PlaySearchRow throws, the catch enables
        // the chart again before passing the exception on.
        chrt->setEnabled(false);
        try {
            host_.PlaySearchRow(row, false);
        } catch (...) {
            chrt->setEnabled(true);
            throw;
        }
        chrt->setEnabled(true);
        return;
    }
    // Outside the plot no bubble windows open, but the stimulus row below is still selected.
    if (model.insidePlot(event.pos)) {
        const double xv = grid_.BubbleX[bi];
        const double yv = grid_.BubbleY[bi];
        if (links_.bubbleData) {
            TformBubbleData& window = *links_.bubbleData;
            Placement().ShowChildWindow(window, true, true);
            window.ShowBubble(data_.Bubbles[bi], data_.IsActive(),
                              BubbleDisplay::ClickText(channel_, xv, UnitOf(parameters, x_), yv, UnitOf(parameters, y_)));
            Placement().RaiseChildWindow(window);
        }
        if (data_.IsActive() && links_.vectorStrength) {
            // The vector-strength title shows the parameter that is not the frequency: the y value
            // and unit when frequency is on x, otherwise the x value and unit.
            const bool frequencyIsX = data_.FrequencyIndex == x_;
            TformVectorStrength& window = *links_.vectorStrength;
            window.setWindowTitle(QString::fromStdString(BubbleDisplay::VectorStrengthTitle(
                channel_, frequencyIsX ? yv : xv, UnitOf(parameters, frequencyIsX ? y_ : x_))));
            window.ShowBubbles(data_, b);
            Placement().ShowChildWindow(window, true, true);
        }
        // Only a click inside the plot in normal mode sets selected_; UpdateBubbles then uses it
        // for RefreshPeriod.
        selected_ = b;
    }
    if (row >= 0 && links_.stimuli) {
        links_.stimuli->SelectRow(row);
    }
}

void TformBubblePlot::chrtMouseMove(const chart::ChartMouseEvent& event) {
    chart::ChartModel& model = chrt->model();
    // There is no hover text in response mode, where the left axis has no parameter.
    if (response_ || !model.insidePlot(event.pos)) {
        return;
    }
    const common::QDStimParameters& parameters = host_.GetStimuli().Parameters;
    model.setFoot(QString::fromStdString(BubbleDisplay::HoverText(
        model.valueAt(chart::BottomAxis, event.pos.x()), UnitOf(parameters, x_),
        model.valueAt(chart::LeftAxis, event.pos.y()), UnitOf(parameters, y_))));
    chrt->update();
}

void TformBubblePlot::chrtClickAxis(int axis) {
    if (setParameters_ == nullptr || !chrt->model().hasAxis(axis)) {
        return;
    }
    // The dialog's reset range is the grid's own range; any axis other than the bottom one uses
    // YRange.
    const AxisRange& reset = axis == chart::BottomAxis ? grid_.XRange : grid_.YRange;
    setParameters_->EditAxisRange(&chrt->model().axis(axis), reset.Minimum, reset.Maximum, this);
    // Decimal labels are rebuilt because the dialog may have changed the axis range.
    SetDecimalLabels(axis);
    chrt->update();
}

void TformBubblePlot::closeEvent(QCloseEvent* event) {
    FormClose();
    // The close is ignored, so Qt never closes the window itself. A non-search window is passed to
    // the host to be released, while the search window stays after FormClose.
    event->ignore();
    if (!search_) {
        host_.CloseParamWindow(*this);
    }
}

}  // namespace vorlix::windows
