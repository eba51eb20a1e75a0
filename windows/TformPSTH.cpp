// The PSTH window: the histogram of one channel's selected spike times with its signal and noise windows.
#include "windows/TformPSTH.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

#include "common/model/TQDSpikes.h"
#include "common/text/Numbers.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/IniFile.h"
#include "windows/AnalysisLayout.h"
#include "windows/BinSizeEntry.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformSetParameters.h"
#include "windows/core/BusyCount.h"
#include "windows/core/PSTHBins.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

// Qt buttons other than left, right and middle map to Other.
MouseButton ButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return MouseButton::Left;
        case Qt::RightButton:
            return MouseButton::Right;
        case Qt::MiddleButton:
            return MouseButton::Middle;
        default:
            return MouseButton::Other;
    }
}

}  // namespace

TformPSTH::TformPSTH(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
                     TformSetParameters* setParameters)
    : TformVXUI(owner, placement, menuItem, "formPSTH"), host_(host), setParameters_(setParameters) {
    setWindowTitle("PSTH");
    QHBoxLayout* bar = nullptr;
    // Build creates the chart and hands back the button bar through bar, which the following calls
    // fill.
    chrt = AnalysisLayout::Build(*this, bar);
    tbtnZoomOut = AnalysisLayout::AddButton(*this, *bar, "tbtnZoomOut", "-", "Zoom out");
    tbtnZoomIn = AnalysisLayout::AddButton(*this, *bar, "tbtnZoomIn", "+", "Zoom in");
    tbtnSel = AnalysisLayout::AddButton(*this, *bar, "tbtnSel", "S", "Set selection by numerical values");
    tbtnSelClear = AnalysisLayout::AddButton(*this, *bar, "tbtnSelClear", "x", "Clear selection");
    tbtnNoiseSel = AnalysisLayout::AddButton(*this, *bar, "tbtnNoiseSel", "N", "Set noise selection by numerical values");
    tbtnNoiseSelClear = AnalysisLayout::AddButton(*this, *bar, "tbtnNoiseSelClear", "xN", "Clear noise selection");
    tbtnBinSize = AnalysisLayout::AddButton(*this, *bar, "tbtnBinSize", "B", "Update binsize display");
    lblBinSize = new QLabel(this);
    lblBinSize->setObjectName("lblBinSize");
    lblBinSize->setTextFormat(Qt::PlainText);
    bar->addWidget(lblBinSize);
    bar->addStretch();

    chart::ChartModel& model = chrt->model();
    model.axis(chart::BottomAxis).setTitle("Spiketime [ms]");
    model.axis(chart::LeftAxis).setMinimum(0.0);
    // Counts start at 0 and the top follows the tallest bin.
    model.axis(chart::LeftAxis).setAutomaticMaximum(true);
    csData = &model.addSeries<chart::HistogramSeries>();
    csData->setColor(QColor(0x00, 0x80, 0x00));  // green, not lime
    csData->setOutlineColor(Qt::darkGray);
    // bins_ is a count of bins over 0 .. epoch ms (see setBinRange in Recount), not a width.
    csData->setBinCount(bins_);
    csSelection = &model.addSeries<chart::ShapeSeries>();
    csNoiseSelection = &model.addSeries<chart::ShapeSeries>();
    // Both windows share the same setup: x on the bottom axis in ms, the full height, hidden until
    // their range is active. The signal window is green and the noise window black.
    for (auto [shape, color, transparency] : {std::tuple{csSelection, QColor(0x00, 0x80, 0x00), 68},
                                              std::tuple{csNoiseSelection, QColor(Qt::black), 69}}) {
        shape->setAxes(chart::BottomAxis, chart::RightAxis);
        shape->setColor(color);
        shape->setTransparency(transparency);
        shape->setCorners(0.0, 0.0, 0.0, 1.0);
        shape->setVisible(false);
        shape->setShowInLegend(false);
    }

    connect(tbtnZoomOut, &QToolButton::clicked, this, [this] { tbtnZoomClick(false); });
    connect(tbtnZoomIn, &QToolButton::clicked, this, [this] { tbtnZoomClick(true); });
    connect(tbtnSel, &QToolButton::clicked, this, [this] { tbtnSelClick(false); });
    connect(tbtnNoiseSel, &QToolButton::clicked, this, [this] { tbtnSelClick(true); });
    connect(tbtnSelClear, &QToolButton::clicked, this, [this] { tbtnSelClearClick(false); });
    connect(tbtnNoiseSelClear, &QToolButton::clicked, this, [this] { tbtnSelClearClick(true); });
    connect(tbtnBinSize, &QToolButton::clicked, this, [this] { tbtnBinSizeClick(); });
    chrt->mouse().down = [this](const chart::ChartMouseEvent& e) { chrtMouseDown(e); };
    chrt->mouse().move = [this](const chart::ChartMouseEvent& e) { chrtMouseMove(e); };
    chrt->mouse().up = [this](const chart::ChartMouseEvent& e) { chrtMouseUp(e); };
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
    UpdateLabel();
}

// Only the edges of the current channel's windows are written; the Active flags are not saved
// here.
TformPSTH::~TformPSTH() {
    platform::IniFile& ini = host_.GetIni();
    const std::string section = FormId();
    ini.WriteString(section, "SelectionX0", common::DoubleToStr(shapes_.Signal.X0));
    ini.WriteString(section, "SelectionX1", common::DoubleToStr(shapes_.Signal.X1));
    ini.WriteString(section, "NoiseSelectionX0", common::DoubleToStr(shapes_.Noise.X0));
    ini.WriteString(section, "NoiseSelectionX1", common::DoubleToStr(shapes_.Noise.X1));
}

double TformPSTH::EpochMs() const { return host_.GetEpoches().EpocheLength * 1000.0; }

// Order: axis range, bin count, label, per-channel selections for channels, the current channel's
// windows, then the counts. A non-numeric PSTHBinSize falls back to 1 ms, and binSize is reset
// because a failed parse may have changed it.
void TformPSTH::Init(int channels) {
    const double epochMs = EpochMs();
    chrt->model().axis(chart::BottomAxis).setRange(0.0, epochMs);
    double binSize = 1.0;
    if (!common::TryStrToDouble(host_.GetIni().ReadString("Settings", "PSTHBinSize", "1"), binSize)) {
        binSize = 1.0;
    }
    bins_ = PSTHBins::FromSetting(epochMs, binSize);
    UpdateLabel();
    selections_.Init(channels);
    shapes_.Load(selections_, channel_);
    ShowShapes();
    Recount();
}

void TformPSTH::ShowChannel(int channel, bool force) {
    // A nested call made while one is running does nothing at all, not even update the title.
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    setWindowTitle(QString::fromStdString("PSTH - Channel " + std::to_string(channel + 1)));
    // The windows are reloaded from selections_ only when the channel changes or force is set; the
    // counts are always recomputed.
    if (channel != channel_ || force) {
        channel_ = channel;
        shapes_.Load(selections_, channel);
        ShowShapes();
    }
    Recount();
}

void TformPSTH::SetSelections(const std::vector<common::PSTHChannelSelection>& channels) {
    selections_.Channels = channels;
    // force makes the current channel reload its windows from the new list.
    ShowChannel(channel_, true);
}

// tally_ gives the index of the first spike of the channel still to be added for this epoch length
// and bin count. On 0 the counts restart from zeros (e.g. 200 bins give 200 zeros, and 0 bins
// still give one); otherwise new spikes are added to the kept counts. For a channel that is out of
// range or has no spikes, the histogram stays cleared.
void TformPSTH::Recount() {
    ResetCounts();
    const common::TQDSpikes& spikes = host_.GetSpikes();
    if (channel_ >= 0 && channel_ < spikes.GetChannelCount() && spikes.GetSpikeCount(channel_) > 0) {
        const double epochMs = EpochMs();
        const std::size_t first = tally_.From(spikes, channel_, {epochMs, static_cast<double>(bins_)});
        if (first == 0) counts_.assign(static_cast<std::size_t>(std::max(1, bins_)), 0.0);
        PSTHBins::Add(counts_, spikes.GetChannelSpikes(channel_), first, epochMs, bins_);
        tally_.Counted(spikes, channel_);
        csData->setBinRange(0.0, epochMs);
        csData->setHeights(counts_);
    }
    chrt->updateChanged();
}

// Only the shown series and the axis are reset; counts_ is kept for the next incremental Recount.
void TformPSTH::ResetCounts() {
    csData->clear();
    chart::Axis& left = chrt->model().axis(chart::LeftAxis);
    left.setMinimum(0.0);
    left.setAutomaticMaximum(true);
}

void TformPSTH::Clear() {
    ResetCounts();
    chrt->update();
}

bool TformPSTH::IsSignalActive() const { return shapes_.Signal.Active; }

bool TformPSTH::IsNoiseActive() const { return shapes_.Noise.Active; }

// The edges are converted to seconds by PSTHSelections; an inactive window still reports its
// edges, with its Active flag false.
PSTHWindowsSeconds TformPSTH::GetSelections() const {
    PSTHWindowsSeconds s;
    s.SignalStart = PSTHSelections::StartSeconds(shapes_.Signal);
    s.SignalEnd = PSTHSelections::EndSeconds(shapes_.Signal);
    s.NoiseStart = PSTHSelections::StartSeconds(shapes_.Noise);
    s.NoiseEnd = PSTHSelections::EndSeconds(shapes_.Noise);
    s.SignalActive = shapes_.Signal.Active;
    s.NoiseActive = shapes_.Noise.Active;
    return s;
}

void TformPSTH::StoreSelection(bool noise) {
    // The window is stored under channel_, so the current channel must be set before the edit.
    selections_.Store(channel_, noise, noise ? shapes_.Noise : shapes_.Signal);
}

void TformPSTH::ShowShapes() {
    for (auto [shape, range] : {std::pair{csSelection, &shapes_.Signal}, std::pair{csNoiseSelection, &shapes_.Noise}}) {
        shape->setX(range->X0, range->X1);
        shape->setVisible(range->Active);
    }
    chrt->updateChanged();
}

void TformPSTH::Changed() {
    host_.SetModified(true, false);
    host_.UpdateParamWindows();
}

// Presses outside the plot are ignored. The right button edits the noise window; every other
// button is stored as the signal window.
void TformPSTH::chrtMouseDown(const chart::ChartMouseEvent& event) {
    const chart::ChartModel& model = chrt->model();
    if (!model.insidePlot(event.pos)) {
        return;
    }
    const MouseButton button = ButtonOf(event.button);
    if (shapes_.MouseDown(button, model.valueAt(chart::BottomAxis, event.pos.x()))) {
        StoreSelection(button == MouseButton::Right);
        ShowShapes();
    }
}

void TformPSTH::chrtMouseMove(const chart::ChartMouseEvent& event) {
    const double x = chrt->model().valueInPlot(chart::BottomAxis, event.pos.x());
    // Right is checked before left, so with both held the noise window is updated first, then the
    // signal window.
    for (const MouseButton held : {MouseButton::Right, MouseButton::Left}) {
        const Qt::MouseButton qt = held == MouseButton::Right ? Qt::RightButton : Qt::LeftButton;
        if ((event.buttons & qt) && shapes_.MouseMove(held, x)) {
            StoreSelection(held == MouseButton::Right);
            ShowShapes();
        }
    }
}

void TformPSTH::chrtMouseUp(const chart::ChartMouseEvent& event) {
    // The document is marked modified only when shapes_ reports a finished edit for that button.
    if (shapes_.MouseUp(ButtonOf(event.button))) {
        Changed();
    }
}

void TformPSTH::chrtClickAxis(int axis) {
    // The bottom range may be edited only within 0 .. epoch length; a cancelled dialog still
    // triggers a repaint.
    if (axis == chart::BottomAxis && setParameters_ != nullptr) {
        setParameters_->EditAxisRange(&chrt->model().axis(chart::BottomAxis), 0.0, EpochMs(), this);
        chrt->update();
    }
}

void TformPSTH::tbtnSelClick(bool noise) {
    if (setParameters_ == nullptr) {
        return;
    }
    // BeginEntry shows the window during the dialog; on acceptance the dialog's edges become the
    // stored range.
    shapes_.BeginEntry(noise);
    ShowShapes();
    chart::ShapeSeries* shape = noise ? csNoiseSelection : csSelection;
    if (setParameters_->EditShapeRange(&chrt->model().axis(chart::BottomAxis), shape, this)) {
        common::TQDPSTHSelection& range = noise ? shapes_.Noise : shapes_.Signal;
        range.X0 = shape->x0();
        range.X1 = shape->x1();
        StoreSelection(noise);
        host_.UpdateParamWindows();
        host_.SetModified(true, false);
    } else {
        // The shape shows what is stored again, so the parameter windows count only stored windows.
        shapes_.CancelEntry(noise);
    }
    ShowShapes();
}

void TformPSTH::tbtnSelClearClick(bool noise) {
    common::TQDPSTHSelection& range = noise ? shapes_.Noise : shapes_.Signal;
    // Clearing keeps the edges and only stores the window as inactive; an already inactive window
    // changes nothing.
    if (!range.Active) {
        return;
    }
    range.Active = false;
    StoreSelection(noise);
    ShowShapes();
    host_.UpdateParamWindows();
    host_.SetModified(true, false);
}

void TformPSTH::tbtnZoomClick(bool zoomIn) {
    bins_ = zoomIn ? PSTHBins::ZoomIn(bins_) : PSTHBins::ZoomOut(bins_);
    UpdateLabel();
    Recount();
}

void TformPSTH::tbtnBinSizeClick() {
    // A cancelled dialog returns nothing and leaves the bins unchanged.
    if (const auto bins = BinSizeEntry::Ask(setParameters_, EpochMs(), bins_, this)) {
        SetBins(*bins);
    }
}

void TformPSTH::SetBins(int bins) {
    // Counts below one are ignored, so the histogram always has at least one bin.
    if (bins < 1) {
        return;
    }
    bins_ = bins;
    UpdateLabel();
    Recount();
}

// The label is derived from the epoch length and the bin count, so it is refreshed whenever either
// changes.
void TformPSTH::UpdateLabel() { lblBinSize->setText(QString::fromStdString(PSTHBins::Label(EpochMs(), bins_, "  "))); }

const std::vector<double>& TformPSTH::Heights() const { return csData->heights(); }

}  // namespace vorlix::windows
