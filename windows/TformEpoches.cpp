// One epoch strip: hand-over of epochs, thresholds by mouse and dialog, and the strip's buttons.
#include "windows/TformEpoches.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

#include "common/model/TQDSpikes.h"
#include "common/text/Numbers.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/Colors.h"
#include "platform/chart/LampWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/DebugOutput.h"
#include "windows/ClipLampColors.h"
#include "windows/IAnalysisHost.h"
#include "windows/IWindowPlacement.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformSetParameters.h"

namespace vorlix::windows {

namespace {

using platform::chart::ChartMouseEvent;

// Plot fill while the evaluation button is pressed; like kStimulusMarker, the value is passed
// through fromBgr, so its bytes are in that order.
constexpr std::uint32_t kEvaluationFill = 0xFFE6D3;
constexpr std::uint32_t kStimulusMarker = 0x4080FF;

// The button is parented to the strip, so Qt deletes it with the strip; check makes it a toggle
// that keeps its pressed state.
QToolButton* MakeButton(QWidget* parent, const char* name, const QString& text, const QString& hint, bool check) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(check);
    return button;
}

}  // namespace

// index becomes tag_, the channel the strip shows; the object name "Epoches_<index>" is the key
// under which the axis ranges are saved and loaded.
TformEpoches::TformEpoches(TformEpocheWindow& window, IAnalysisHost& host, int index, QWidget* parent)
    : QWidget(parent), window_(window), host_(host), tag_(index) {
    setObjectName(QString("Epoches_%1").arg(index));

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    tbtnEvalActive = MakeButton(this, "tbtnEvalActive", "E", "Activate online evaluation for this electrode", true);
    tbtnClear = MakeButton(this, "tbtnClear", "C", "Clear averaged epoche data", false);
    tbtnAverage = MakeButton(this, "tbtnAverage", "A", "Toggle average mode on/off", true);
    tbnListen = MakeButton(this, "tbnListen", "L", "Activate monitor for this electrode", true);
    for (QToolButton* button : {tbtnEvalActive, tbtnClear, tbtnAverage, tbnListen}) buttons->addWidget(button);
    buttons->addStretch();

    chrt = new platform::chart::ChartWidget(this);
    chrt->setObjectName("chrt");
    auto& model = chrt->model();
    model.setTitle(QString("Channel %1").arg(index + 1));
    model.axis(platform::chart::TopAxis).setVisible(true);
    // Default vertical range until InitAxes loads the saved one.
    model.axis(platform::chart::LeftAxis).setRange(-1.0, 1.0);

    csEpoche = &model.addSeries<platform::chart::LineSeries>();
    csEpoche->setColor(Qt::blue);
    csEpoche->setAxes(platform::chart::TopAxis, platform::chart::LeftAxis);

    // A private horizontal axis fixed at 0 .. 1 carries the threshold line: its two points at x 0
    // and 1 span the plot's full width whatever the bottom and top axes are zoomed to.
    const platform::chart::AxisId across = model.addCustomAxis(platform::chart::AxisOrientation::Horizontal);
    model.axis(across).setRange(0.0, 1.0);
    csThreshold = &model.addSeries<platform::chart::LineSeries>();
    csThreshold->setColor(Qt::red);
    csThreshold->setAxes(across, platform::chart::LeftAxis);
    // SetThresholdLine moves the y of both points together, so the line stays horizontal.
    csThreshold->setData({0.0, 1.0}, {0.0, 0.0});

    csStimSeries = &model.addSeries<platform::chart::ShapeSeries>();
    csStimSeries->setColor(platform::chart::fromBgr(kStimulusMarker));
    csStimSeries->setTransparency(68);
    // The marker's x follows the top axis, so a StimulusMarker's X0 and X1 are in that axis's
    // units; it stays hidden until ShowEpoche gets a marker.
    csStimSeries->setAxes(platform::chart::TopAxis, platform::chart::RightAxis);
    csStimSeries->setCorners(0.0, 0.0, 0.0, 1.0);
    csStimSeries->setVisible(false);

    chrt->lamp().setColor(kNoClipColor);
    chrt->lamp().show();
    // The fill reads the button at paint time, which is why SetEvaluationButton and
    // SetEvaluationStrip must trigger a repaint.
    chrt->hooks().fillPlot = [this](QPainter& painter, const QRect& plot) {
        painter.fillRect(plot, tbtnEvalActive->isChecked() ? platform::chart::fromBgr(kEvaluationFill) : Qt::white);
    };
    auto& mouse = chrt->mouse();
    mouse.down = [this](const ChartMouseEvent& e) { chrtMouseDown(e); };
    mouse.move = [this](const ChartMouseEvent& e) { chrtMouseMove(e); };
    mouse.up = [this](const ChartMouseEvent& e) { chrtMouseUp(e); };
    mouse.leave = [this] { chrtMouseLeave(); };
    mouse.click = [this](const ChartMouseEvent& e) { chrtClick(e); };
    mouse.axisClick = [this](platform::chart::AxisId axis, const ChartMouseEvent&) { chrtClickAxis(axis); };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(buttons);
    row->addWidget(chrt, 1);

    // clicked is emitted only by user clicks, not by setChecked, so SetEvaluationButton and
    // SetListenButton do not reach these handlers; tbtnAverage has no handler because ShowEpoche
    // reads its state directly.
    connect(tbtnEvalActive, &QToolButton::clicked, this, [this](bool checked) { tbtnEvalActiveClick(checked); });
    connect(tbtnClear, &QToolButton::clicked, this, [this] { ClearAverage(); });
    connect(tbnListen, &QToolButton::clicked, this, [this](bool checked) { tbnListenClick(checked); });
}

// Exceptions are logged here rather than allowed to leave the destructor.
TformEpoches::~TformEpoches() {
    try {
        window_.Placement().SaveChartAxes(objectName().toStdString(), chrt->model(), true, false);
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("TformEpoches: ") + e.what());
    }
}

// EpocheLength is multiplied by 1000 for milliseconds, e.g. 0.5 gives 500.
double TformEpoches::EpochLengthMs() const { return host_.GetEpoches().EpocheLength * 1000.0; }

// The order matters: the bottom range is set and the top axis is linked first, and then
// LoadChartAxes lets the saved range replace these defaults. If reading the threshold fails, the
// failure is logged and the line stays where it was.
void TformEpoches::InitAxes() {
    auto& model = chrt->model();
    model.axis(platform::chart::BottomAxis).setRange(0.0, EpochLengthMs());
    const double rate = host_.GetSpikes().GetSampleRate();
    // The top axis is derived from the bottom one, so it shows the same span in samples at the
    // spikes' sample rate.
    model.linkAxis(platform::chart::TopAxis, platform::chart::BottomAxis,
                   [rate](double ms) { return static_cast<double>(common::MsToSamples(ms, rate)); });
    model.updateRanges();
    window_.Placement().LoadChartAxes(objectName().toStdString(), model, true, false);
    try {
        SetThresholdLine(host_.GetThreshold(tag_));
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("TformEpoches::InitAxes: ") + e.what());
    }
}

void TformEpoches::ShowEpoche(const common::vvd& data, const std::optional<StimulusMarker>& marker,
                              bool engineStarted) {
    if (isHidden()) return;
    // An empty result means a hand-over is already running, and this epoch is dropped.
    std::optional<EpochStrip::HandOver> handOver = strip_.BeginShow();
    if (!handOver) return;
    csStimSeries->setVisible(marker.has_value());
    if (marker) csStimSeries->setX(marker->X0, marker->X1);
    // The series is updated only when Show accepts the data; otherwise the previous values stay on
    // screen.
    if (handOver->Show(data, tag_, tbtnAverage->isChecked(), engineStarted)) {
        csEpoche->setValues(strip_.Values());
    }
    chrt->update();
}

void TformEpoches::SetThresholdLine(double value) {
    csThreshold->setY(0, value);
    csThreshold->setY(1, value);
    chrt->update();
}

double TformEpoches::ThresholdLine() const { return csThreshold->yValues().at(0); }

void TformEpoches::ClearAverage() {
    strip_.ClearAverage();
    csEpoche->setValues(strip_.Values());
    chrt->update();
}

void TformEpoches::SetEvaluationButton(bool down) {
    tbtnEvalActive->setChecked(down);
    chrt->update();
}

void TformEpoches::SetListenButton(bool down) { tbnListen->setChecked(down); }

bool TformEpoches::ClipShown() const { return chrt->lamp().color() == kClipColor; }

void TformEpoches::ShowClip(bool clipping) { chrt->lamp().setColor(clipping ? kClipColor : kNoClipColor); }

// The chart is laid out first so that the pixel-to-value mapping, and the insidePlot test that
// follows, use the current geometry.
double TformEpoches::ValueAt(const ChartMouseEvent& event) {
    chrt->relayout();
    return chrt->model().valueAt(platform::chart::LeftAxis, event.pos.y());
}

void TformEpoches::chrtMouseDown(const ChartMouseEvent& event) {
    // Only Shift without Ctrl starts a drag; Ctrl-click belongs to chrtClick's dialog.
    if (!host_.WindowsExist() || !event.shift || event.ctrl) return;
    const double value = ValueAt(event);
    if (!chrt->model().insidePlot(event.pos)) return;
    dragging_ = true;
    lastValue_ = value;
    host_.SetThreshold(tag_, value, true);
}

void TformEpoches::chrtMouseMove(const ChartMouseEvent& event) {
    // The line follows the pointer only while "Adjust epoche thresholds" is checked; otherwise the
    // drag keeps the value from the press.
    if (!host_.WindowsExist() || !dragging_ || !window_.AdjustEpocheThresholds()) return;
    lastValue_ = ValueAt(event);
    host_.SetThreshold(tag_, lastValue_, true);
}

void TformEpoches::chrtMouseUp(const ChartMouseEvent& event) {
    if (!dragging_) return;
    // Under review the release position gives the final value; otherwise the last value set is
    // used.
    FinishDrag(window_.AdjustEpocheThresholds() ? ValueAt(event) : lastValue_);
}

void TformEpoches::chrtMouseLeave() {
    // Leaving the chart ends a drag as a release would; after a release dragging_ is already
    // false, so the drag is never finished twice.
    if (dragging_) FinishDrag(lastValue_);
}

// In review the epoch is detected again with the final value, which the line, the epoch's entry in
// the document and its spikes then share.
void TformEpoches::FinishDrag(double value) {
    dragging_ = false;
    if (window_.AdjustEpocheThresholds() && host_.WindowsExist()) {
        host_.SetThreshold(tag_, value, true);
        window_.ReDetect(tag_, value);
    }
    // The document is marked modified even when no re-detection ran.
    host_.SetModified(true, false);
}

// If the threshold cannot be read, the error is shown and nothing changes; a cancelled dialog
// changes nothing either.
void TformEpoches::chrtClick(const ChartMouseEvent& event) {
    if (!event.ctrl) return;
    TformSetParameters* dialog = host_.GetSetParametersDialog();
    if (dialog == nullptr) return;
    double value = 0.0;
    try {
        value = host_.GetThreshold(tag_);
    } catch (const std::exception& e) {
        host_.ShowError(e.what(), this);
        return;
    }
    if (dialog->EditValue("Threshold", "rel.", value, this)) {
        host_.SetThreshold(tag_, value, true);
        host_.SetModified(true, false);
    }
}

void TformEpoches::chrtClickAxis(int axis) {
    if (!host_.WindowsExist()) return;
    TformSetParameters* dialog = host_.GetSetParametersDialog();
    if (dialog == nullptr) return;
    auto& model = chrt->model();
    // The bottom range may be edited only within 0 .. epoch length. CopyAxes runs even after a
    // cancelled dialog and copies only when "Adjust all axis" is checked.
    if (axis == platform::chart::BottomAxis) {
        if (dialog->EditAxisRange(&model.axis(platform::chart::BottomAxis), 0.0, EpochLengthMs(), this)) {
            model.updateRanges();
            chrt->update();
        }
        window_.CopyAxes(*this, false, false);
    } else if (axis == platform::chart::LeftAxis) {
        platform::chart::Axis& vertical = model.axis(platform::chart::LeftAxis);
        if (dialog->EditAxisRange(&vertical, -1.0, 1.0, this)) chrt->update();
        window_.CopyAxes(*this, true, false);
        // The callback is optional; the cluster axes of the channel are updated either way.
        if (window_.StripRangeChanged) window_.StripRangeChanged(tag_, vertical.minimum(), vertical.maximum());
        host_.UpdateClusterAxes(tag_);
    }
}

void TformEpoches::tbtnEvalActiveClick(bool checked) {
    if (!checked) {
        // Exactly one strip is always the evaluation strip.
        tbtnEvalActive->setChecked(true);
        return;
    }
    // The window updates the buttons and EvaluationChannel before the host is told of the new
    // channel.
    window_.SetEvaluationStrip(tag_);
    host_.SetEvaluationChannel(tag_);
}

// The button shows what UpdateMonitor returns, not simply the click, so a refused request leaves
// it released.
void TformEpoches::tbnListenClick(bool checked) { tbnListen->setChecked(host_.UpdateMonitor(tag_, checked)); }

}  // namespace vorlix::windows
