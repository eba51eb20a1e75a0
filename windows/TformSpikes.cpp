// The spike window: the newest selected spike waveforms of one channel in their cluster colours, with paging.
#include "windows/TformSpikes.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>

#include <algorithm>

#include "common/model/TQDSpikes.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/core/IniFile.h"
#include "windows/AnalysisLayout.h"
#include "windows/IAnalysisHost.h"
#include "windows/IWindowPlacement.h"
#include "windows/TformSetParameters.h"
#include "windows/core/BusyCount.h"
#include "windows/core/SpikePaging.h"

namespace vorlix::windows {

namespace chart = platform::chart;

// The three buttons stay disabled until ShowChannel enables them while the engine is idle. The
// checkbox stays disabled until SetReviewAvailable.
TformSpikes::TformSpikes(QWidget* owner, IAnalysisHost& host, IWindowPlacement& placement, QAction* menuItem,
                         TformSetParameters* setParameters)
    : TformVXUI(owner, placement, menuItem, "formSpikes"), host_(host), setParameters_(setParameters) {
    setWindowTitle("Spikes");
    QHBoxLayout* bar = nullptr;
    chrt = AnalysisLayout::Build(*this, bar);
    btnPlot = AnalysisLayout::AddButton(*this, *bar, "btnPlot", "Plot", "Update display");
    tbtnSpikesBack = AnalysisLayout::AddButton(*this, *bar, "tbtnSpikesBack", "<",
                                               "Move to prior spikes (if more than maximum number available)");
    tbtnSpikesForward = AnalysisLayout::AddButton(*this, *bar, "tbtnSpikesForward", ">",
                                                  "Move to next spikes (if more than maximum number available)");
    for (QToolButton* button : {btnPlot, tbtnSpikesBack, tbtnSpikesForward}) {
        button->setEnabled(false);
    }
    cbPlotEpocheSpikesOnly = new QCheckBox("Plot current epoche only", this);
    cbPlotEpocheSpikesOnly->setObjectName("cbPlotEpocheSpikesOnly");
    cbPlotEpocheSpikesOnly->setEnabled(false);
    cbPlotEpocheSpikesOnly->setVisible(true);
    bar->addWidget(cbPlotEpocheSpikesOnly);
    bar->addStretch();

    chart::ChartModel& model = chrt->model();
    model.axis(chart::BottomAxis).setTitle("Time [ms]");
    // The waveforms are plotted against the top axis in samples; the bottom axis shows the same
    // span in ms.
    model.axis(chart::TopAxis).setVisible(true);
    // The design-time series: an unused threshold line and point series, never waveforms.
    model.addSeries<chart::LineSeries>().setVisible(false);
    model.addSeries<chart::LineSeries>().setVisible(false);

    // The number of spikes per page comes from Settings, with a default of 2000 and a floor of 1.
    maxNumSpikes_ = std::max(1, host_.GetIni().ReadInteger("Settings", "MaxNumSpikes", 2000));
    waveforms_ = &model.addSeries<chart::WaveformSeries>();
    waveforms_->setAxes(chart::TopAxis, chart::LeftAxis);
    waveforms_->setShowInLegend(false);

    connect(btnPlot, &QToolButton::clicked, this, [this] { ShowChannel(channel_); });
    connect(tbtnSpikesBack, &QToolButton::clicked, this, [this] { tbtnSpikesClick(true); });
    connect(tbtnSpikesForward, &QToolButton::clicked, this, [this] { tbtnSpikesClick(false); });
    connect(cbPlotEpocheSpikesOnly, &QCheckBox::clicked, this, [this] { ShowChannel(channel_); });
    chrt->mouse().axisClick = [this](chart::AxisId axis, const chart::ChartMouseEvent&) { chrtClickAxis(axis); };
}

// The axes are saved before Clear runs; Clear also sets the caption.
TformSpikes::~TformSpikes() {
    Placement().SaveChartAxes(FormId(), chrt->model(), true, false);
    Clear();
}

// The top axis counts samples, so a rate of 20000 and a length of 0.002 s give 0 .. 39, and the
// bottom axis gives 0 .. 2 ms. LoadChartAxes runs after these defaults, so whatever it sets takes
// precedence.
void TformSpikes::InitAxes() {
    const common::TQDSpikes& spikes = host_.GetSpikes();
    chart::ChartModel& model = chrt->model();
    model.axis(chart::TopAxis).setRange(0.0, spikes.GetSampleRate() * spikes.GetSpikeLength() - 1.0);
    model.axis(chart::BottomAxis).setRange(0.0, spikes.GetSpikeLength() * 1000.0);
    Placement().LoadChartAxes(FormId(), model, true, false);
    chrt->update();
}

void TformSpikes::UpdateThreshold() {
    threshold_ = host_.GetThreshold(channel_);
    chrt->update();
}

// The caption is built from an empty visit, so its counts match the emptied chart. It is skipped
// while channel_ is negative.
void TformSpikes::Clear() {
    waveforms_->clear();
    if (channel_ >= 0) {
        // The caption counts what is drawn: nothing now.
        SpikeVisit visit;
        visit.Channel = channel_;
        visit.FreeSearch = host_.IsFreeSearchMode();
        setWindowTitle(QString::fromStdString(SpikePaging::Visit({}, visit).Caption));
    }
    chrt->update();
}

void TformSpikes::ShowChannel(int channel) {
    // Returns without drawing while the window is hidden or minimized, or while the host's windows
    // are absent.
    if (!isVisible() || isMinimized() || !host_.WindowsExist()) {
        return;
    }
    const BusyCount busy(busy_);
    if (!busy.Entered()) {
        return;
    }
    const bool idle = !host_.IsEngineStarted();
    btnPlot->setEnabled(idle);
    tbtnSpikesBack->setEnabled(idle);
    tbtnSpikesForward->setEnabled(idle);
    // Clear runs before channel_ changes, so the emptied caption still names the old channel.
    if (channel != channel_) {
        threshold_ = host_.GetThreshold(channel);
        Clear();
        channel_ = channel;
    }
    const common::TQDSpikes& spikes = host_.GetSpikes();
    if (channel < 0 || channel >= spikes.GetChannelCount()) {
        Clear();
        return;
    }
    SpikeVisit visit;
    visit.Channel = channel;
    visit.Page = page_;
    visit.MaxNumSpikes = maxNumSpikes_;
    visit.FreeSearch = host_.IsFreeSearchMode();
    // OnlyEpoch is set only when the box is checked and a review-epoch callback has been
    // installed.
    if (cbPlotEpocheSpikesOnly->isChecked() && reviewEpoch_) {
        visit.OnlyEpoch = reviewEpoch_();
    }
    // The selected spikes' indexes, added to from one refresh to the next.
    const common::SpikeList& list = spikes.GetChannelSpikes(channel);
    // From gives the first spike not yet scanned. When it gives 0, selected_ restarts, and only
    // spikes with a cluster of 0 or above are appended.
    const std::size_t first = selectedTally_.From(spikes, channel, {});
    if (first == 0) selected_.clear();
    for (std::size_t i = first; i < list.size(); ++i) {
        if (list[i].Cluster >= 0) selected_.push_back(i);
    }
    selectedTally_.Counted(spikes, channel);
    const SpikePage page = SpikePaging::Visit(list, selected_, visit);
    // Spikes named alike since the last pass hold the same waveforms: the stack keeps them without comparing values.
    identity_.Follow(spikes, channel);
    // pass_ is a reused buffer. Each std::span is a view into the spike's waveform, not a copy.
    pass_.clear();
    for (const DrawnSpike& spike : page.Drawn) {
        const common::SpikeWaveform& waveform = spikes.GetSpikeData(channel, spike.Index);
        pass_.push_back({host_.GetClusterColor(spike.Cluster).rgb(), std::span<const double>(waveform.begin(), waveform.end()),
                         identity_.Of(static_cast<std::size_t>(spike.Index))});
    }
    waveforms_->setLines(pass_);
    setWindowTitle(QString::fromStdString(page.Caption));
    chrt->updateChanged();
}

// Paging is ignored while the engine runs. PageBack gets the channel's spike count, which is 0 for
// an invalid channel.
void TformSpikes::tbtnSpikesClick(bool back) {
    if (host_.IsEngineStarted()) {
        return;
    }
    if (back) {
        const common::TQDSpikes& spikes = host_.GetSpikes();
        const int count = channel_ >= 0 && channel_ < spikes.GetChannelCount() ? spikes.GetSpikeCount(channel_) : 0;
        page_ = SpikePaging::PageBack(count, page_, maxNumSpikes_);
    } else {
        page_ = SpikePaging::PageForward(page_);
    }
    ShowChannel(channel_);
}

// Only the left axis opens the dialog, with a reset range of -1 .. 1. The strip handler and
// repaint follow only when Ok was chosen.
void TformSpikes::chrtClickAxis(int axis) {
    if (axis != chart::LeftAxis || !host_.WindowsExist() || setParameters_ == nullptr) {
        return;
    }
    chart::Axis& vertical = chrt->model().axis(chart::LeftAxis);
    if (setParameters_->EditAxisRange(&vertical, -1.0, 1.0, this)) {
        if (stripRange_) {
            stripRange_(channel_, vertical.minimum(), vertical.maximum());
        }
        chrt->update();
    }
}

void TformSpikes::SetReviewEpoch(std::function<int()> reviewEpoch) { reviewEpoch_ = std::move(reviewEpoch); }

void TformSpikes::SetStripRangeHandler(std::function<void(int, double, double)> handler) {
    stripRange_ = std::move(handler);
}

// Unchecking the box when review is unavailable stops ShowChannel from restricting to one epoch.
void TformSpikes::SetReviewAvailable(bool available) {
    cbPlotEpocheSpikesOnly->setEnabled(available);
    if (!available) cbPlotEpocheSpikesOnly->setChecked(false);
}

// Redraws only while the box is checked, since otherwise the epoch does not affect what is shown.
void TformSpikes::ReviewEpocheShown() {
    if (cbPlotEpocheSpikesOnly->isChecked()) ShowChannel(channel_);
}

void TformSpikes::TakeStripRange(int channel, double minimum, double maximum, bool adjustAll) {
    // A range for another channel is applied only when adjustAll is set.
    if (channel != channel_ && !adjustAll) return;
    chrt->model().axis(chart::LeftAxis).setRange(minimum, maximum);
    chrt->update();
}

const chart::WaveformSeries::Line& TformSpikes::Waveform(int i) const {
    return waveforms_->line(static_cast<std::size_t>(i));
}

int TformSpikes::ShownWaveforms() const { return static_cast<int>(waveforms_->lineCount()); }

}  // namespace vorlix::windows
