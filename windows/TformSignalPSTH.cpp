// The stimulus PSTH: one histogram per stimulus of one channel in stacked bands with one common scale.
#include "windows/TformSignalPSTH.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QToolButton>

#include <algorithm>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/DevicePixels.h"
#include "platform/chart/HistogramSeries.h"
#include "platform/core/IniFile.h"
#include "windows/AnalysisLayout.h"
#include "windows/BinSizeEntry.h"
#include "windows/TformSetParameters.h"
#include "windows/IAnalysisHost.h"
#include "windows/core/BusyCount.h"
#include "windows/core/PSTHBins.h"
#include "windows/core/StimulusPSTH.h"

namespace vorlix::windows {

namespace chart = platform::chart;

namespace {

constexpr int kDefaultBins = 100;

}  // namespace

// Builds the chart, its three buttons and the bin-width label. The left axis is hidden because
// every stimulus gets its own band axis in Init. Until Init runs the window holds no histograms,
// so the zoom and bin-size buttons do nothing.
TformSignalPSTH::TformSignalPSTH(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
                                 TformSetParameters* setParameters)
    : TformVXUI(owner, placement, menuItem, "formSignalPSTH"), host_(host), setParameters_(setParameters) {
    setWindowTitle("Signal-PSTH");
    QHBoxLayout* bar = nullptr;
    chrt = AnalysisLayout::Build(*this, bar);
    tbtnZoomOut = AnalysisLayout::AddButton(*this, *bar, "tbtnZoomOut", "-", "Zoom out");
    tbtnZoomIn = AnalysisLayout::AddButton(*this, *bar, "tbtnZoomIn", "+", "Zoom in");
    tbtnBinSize = AnalysisLayout::AddButton(*this, *bar, "tbtnBinSize", "B", "Update binsize display");
    pnlBinSize = new QLabel(this);
    pnlBinSize->setObjectName("pnlBinSize");
    pnlBinSize->setTextFormat(Qt::PlainText);
    bar->addWidget(pnlBinSize);
    bar->addStretch();
    chrt->model().axis(chart::BottomAxis).setTitle("Spiketime [ms]");
    chrt->model().axis(chart::LeftAxis).setVisible(false);
    // The hook runs before the series are painted, so the gray zero lines lie under the bars.
    chrt->hooks().beforeSeries = [this](QPainter& painter, const QRect& plot) { DrawBands(painter, plot); };
    // The bands' zero lines follow their axes.
    chrt->hooks().backgroundFollowsModel = true;

    connect(tbtnZoomOut, &QToolButton::clicked, this, [this] { tbtnZoomClick(false); });
    connect(tbtnZoomIn, &QToolButton::clicked, this, [this] { tbtnZoomClick(true); });
    connect(tbtnBinSize, &QToolButton::clicked, this, [this] { tbtnBinSizeClick(); });
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
}

// NumBins is written only after Init has built histograms, so a window closed before Init leaves
// the stored value as it was.
TformSignalPSTH::~TformSignalPSTH() {
    if (!histograms_.empty()) {
        host_.GetIni().WriteInteger(FormId(), "NumBins", bins_);
    }
}

// The epoch length in seconds converted to ms. For example, 0.5 s gives 500, which is the bin
// range of every histogram and the bottom axis range.
double TformSignalPSTH::EpochMs() const { return host_.GetEpoches().EpocheLength * 1000.0; }

// Series and custom axes are cleared before rebuilding, so histograms_ and axes_ stay parallel:
// index i in both belongs to stimulus i.
void TformSignalPSTH::Init() {
    chart::ChartModel& model = chrt->model();
    model.clearSeries();
    model.clearCustomAxes();
    histograms_.clear();
    axes_.clear();
    // Any stored 0 or negative count becomes 1, so every histogram has at least one bin.
    bins_ = std::max(1, host_.GetIni().ReadInteger(FormId(), "NumBins", kDefaultBins));
    const double epochMs = EpochMs();
    const int stimuli = static_cast<int>(host_.GetStimuli().Stimuli.size());
    const std::vector<StimulusBand> bands = StimulusPSTH::Bands(stimuli);
    for (int i = 0; i < stimuli; ++i) {
        const chart::AxisId id = model.addCustomAxis();
        chart::Axis& axis = model.axis(id);
        axis.setBand(bands[static_cast<std::size_t>(i)].StartPercent, bands[static_cast<std::size_t>(i)].EndPercent);
        // This is a placeholder range until SetMaxima puts 0 .. maximum_ on every band axis.
        axis.setRange(0.0, 1.0);
        axis.setValueFormat("###0.###");
        axis.setOffsets(0, 10);
        axis.setLineVisible(false);
        axis.setGridVisible(false);
        auto& histogram = model.addSeries<chart::HistogramSeries>();
        histogram.setTitle(QString("Hist_%1").arg(i));
        histogram.setColor(QColor(0x00, 0x80, 0x00));  // green, not lime
        histogram.setOutlineColor(Qt::black);
        histogram.setShowInLegend(false);
        histogram.setAxes(chart::BottomAxis, id);
        histogram.setBinRange(0.0, epochMs);
        histogram.setBinCount(bins_);
        histograms_.push_back(&histogram);
        axes_.push_back(id);
    }
    model.axis(chart::BottomAxis).setRange(0.0, epochMs);
    LabelRows();
    UpdateLabel();
    chrt->update();
}

void TformSignalPSTH::LabelRows() {
    // Each row's number is its axis' one label, in the middle of the row, so the layout keeps room for
    // the widest number left of the plot.
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        chart::Axis& axis = chrt->model().axis(axes_[i]);
        // The label position follows the axis' current maximum; with a maximum of 8, the first
        // row's "1" sits at 4. SetMaxima therefore calls this again after each range change.
        axis.setCustomLabels({{axis.maximum() / 2.0, QString::number(i + 1)}});
    }
}

void TformSignalPSTH::showEvent(QShowEvent* event) {
    TformVXUI::showEvent(event);
    ShowChannel(channel_);
}

// The channel is stored before the visibility check, so showEvent draws it later even when the
// window is hidden now.
void TformSignalPSTH::ShowChannel(int channel) {
    channel_ = channel;
    if (!isVisible()) {
        return;
    }
    // BusyCount on busy_ turns away a nested call: the inner ShowChannel returns without drawing.
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    setWindowTitle(QString::fromStdString("Stimulus-PSTH - Channel " + std::to_string(channel + 1)));
    const common::TQDSpikes& spikes = host_.GetSpikes();
    // An invalid channel or one without spikes empties the bars but leaves the band ranges and
    // maximum_ as they were.
    if (channel < 0 || channel >= spikes.GetChannelCount() || spikes.GetSpikeCount(channel) == 0) {
        Clear();
        return;
    }
    SetMaxima(Recount());
}

// Counts on incrementally. From, keyed by stimulus count, epoch ms and bin count, gives the first
// spike not yet counted. When it gives 0, counts_ is rebuilt empty, so Add starts from the first
// spike. Counted then records the progress for the next call.
double TformSignalPSTH::Recount() {
    const common::TQDSpikes& spikes = host_.GetSpikes();
    if (channel_ < 0 || channel_ >= spikes.GetChannelCount() || spikes.GetSpikeCount(channel_) == 0) {
        return 0.0;
    }
    const int stimuli = Count();
    const std::size_t first =
        tally_.From(spikes, channel_, {static_cast<double>(stimuli), EpochMs(), static_cast<double>(bins_)});
    if (first == 0) counts_ = StimulusPSTH::Compute({}, stimuli, EpochMs(), bins_);
    StimulusPSTH::Add(counts_, spikes.GetChannelSpikes(channel_), first, stimuli, EpochMs(), bins_);
    tally_.Counted(spikes, channel_);
    // The loop is bounded by both sizes, so a shorter counts_ leaves the remaining histograms
    // untouched.
    for (std::size_t i = 0; i < histograms_.size() && i < counts_.Counts.size(); ++i) {
        histograms_[i]->setBinRange(0.0, EpochMs());
        histograms_[i]->setHeights(counts_.Counts[i]);
    }
    chrt->updateChanged();
    // Returns the largest count of all stimuli, which ShowChannel passes to SetMaxima as m.
    return counts_.Largest;
}

void TformSignalPSTH::Clear() {
    for (chart::HistogramSeries* histogram : histograms_) {
        histogram->clear();
    }
    chrt->update();
}

// Ignored before Init. Recount runs after the new bin count is set; SetMaxima(-1.0) then takes the
// scale from the histograms' largest bars rather than from Recount's return value.
void TformSignalPSTH::SetBins(int n) {
    if (histograms_.empty()) {
        return;
    }
    bins_ = std::max(1, n);
    for (chart::HistogramSeries* histogram : histograms_) {
        histogram->setBinCount(bins_);
    }
    host_.GetIni().WriteInteger(FormId(), "NumBins", bins_);
    Recount();
    SetMaxima(-1.0);
    UpdateLabel();
}

// One range, 0 .. maximum_, goes on every band axis, so bar heights compare across stimuli.
// CommonMaximum chooses between m and the largest bar of all histograms.
void TformSignalPSTH::SetMaxima(double m) {
    double largest = 0.0;
    for (const chart::HistogramSeries* histogram : histograms_) {
        largest = std::max(largest, histogram->largest());
    }
    maximum_ = StimulusPSTH::CommonMaximum(m, largest);
    for (const int id : axes_) {
        chrt->model().axis(id).setRange(0.0, maximum_);
    }
    LabelRows();
    chrt->updateChanged();
}

void TformSignalPSTH::tbtnZoomClick(bool zoomIn) {
    if (!histograms_.empty()) {
        // PSTHBins gives the new count; SetBins still clamps it to at least 1.
        SetBins(zoomIn ? PSTHBins::ZoomIn(bins_) : PSTHBins::ZoomOut(bins_));
    }
}

void TformSignalPSTH::tbtnBinSizeClick() {
    if (histograms_.empty()) {
        return;
    }
    // An empty optional, returned on cancel, leaves the bin count unchanged.
    if (const auto bins = BinSizeEntry::Ask(setParameters_, EpochMs(), bins_, this)) {
        SetBins(*bins);
    }
}

void TformSignalPSTH::chrtClickAxis(int axis) {
    // Only the bottom axis opens the dialog; the reset range is 0 .. epoch ms. The chart repaints
    // whether or not Ok was chosen.
    if (axis == chart::BottomAxis && setParameters_ != nullptr) {
        setParameters_->EditAxisRange(&chrt->model().axis(chart::BottomAxis), 0.0, EpochMs(), this);
        chrt->update();
    }
}

void TformSignalPSTH::UpdateLabel() {
    pnlBinSize->setText(QString::fromStdString(PSTHBins::Label(EpochMs(), bins_)));
}

const chart::HistogramSeries& TformSignalPSTH::Histogram(int i) const {
    // at() throws std::out_of_range for an i outside the stimuli.
    return *histograms_.at(static_cast<std::size_t>(i));
}

// Draws a gray line at value 0 of each band axis across the plot width. save/restore keeps the
// gray pen from reaching the series drawn afterwards.
void TformSignalPSTH::DrawBands(QPainter& painter, const QRect& plot) {
    const chart::ChartModel& model = chrt->model();
    painter.save();
    painter.setPen(Qt::gray);
    const std::optional<chart::DevicePixels> pixels = chart::DevicePixels::Of(painter, {QColor(Qt::gray)});
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        const double zero = model.pixelOf(axes_[i], 0.0);
        chart::DevicePixels::DrawLine(painter, pixels, QPointF(plot.left(), zero), QPointF(plot.right(), zero));
    }
    painter.restore();
}

}  // namespace vorlix::windows
