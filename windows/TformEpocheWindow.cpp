// The epoch window: strips, zoom, channel choice, review scroll bar, re-detection and the clip timer.
#include "windows/TformEpocheWindow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <exception>
#include <mutex>

#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/chart/ChartWidget.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/IniFile.h"
#include "windows/IAnalysisHost.h"
#include "windows/TformEpoches.h"
#include "windows/TformSelectChannels.h"
#include "windows/core/EpochStrip.h"

namespace vorlix::windows {

namespace {

// The key, in this window's section of the ini file, under which the strip height is read when the
// window is made (200 when absent) and written back when it is destroyed.
constexpr const char* kChannelHeight = "ChannelHeight";
// Pixels per single step of the strips' vertical scroll bar; wheelEvent moves the bar by exactly
// one such step per event.
constexpr int kScrollIncrement = 20;

// The stimulus marker while the engine runs, in samples of the strips' top axis.
StimulusMarker MarkerOf(IAnalysisHost& host, const engine::TQDEpoche& epoch) {
    // An out-of-range StimIndex, such as -1, leaves the stimulus length at 0 samples; the
    // pre-stimulus time and trigger latency are scaled by 1000 before EpochStrip::MarkerFor turns
    // them into a marker.
    const common::TQDSpikes& spikes = host.GetSpikes();
    const common::TQDStimuli& stimuli = host.GetStimuli();
    double stimulusSamples = 0.0;
    if (epoch.StimIndex >= 0 && static_cast<std::size_t>(epoch.StimIndex) < stimuli.Stimuli.size()) {
        stimulusSamples = static_cast<double>(stimuli.Stimuli[static_cast<std::size_t>(epoch.StimIndex)].SampleCount);
    }
    return EpochStrip::MarkerFor(host.GetEpoches().PreStimulus * 1000.0, spikes.GetSampleRate(),
                                 host.IsFreeSearchMode(), host.GetEngine().TriggerLatency * 1000.0,
                                 stimuli.SampleRate, stimulusSamples, spikes.GetDivider());
}

}  // namespace

TformEpocheWindow::TformEpocheWindow(QWidget* owner, IWindowPlacement& placement, IAnalysisHost& host,
                                     QAction* menuItem)
    : TformVXUI(owner, placement, menuItem, "formEpocheWindow"), host_(host) {
    setWindowTitle("Epoches");
    // The height is read before any strip exists; CreateStrips and the zoom buttons apply it to
    // the strips.
    channelHeight_ = host_.GetIni().ReadInteger(FormId(), kChannelHeight, 200);

    auto* tools = new QHBoxLayout;
    auto makeButton = [this, tools](const char* name, const QString& text, const QString& hint) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setText(text);
        button->setToolTip(hint);
        tools->addWidget(button);
        return button;
    };
    btnChannels = makeButton("btnChannels", "Channels", "Select channels to display");
    tbtnZoomOut = makeButton("tbtnZoomOut", "-", "Zoom out");
    tbtnZoomIn = makeButton("tbtnZoomIn", "+", "Zoom in");
    scEpoches = new QScrollBar(Qt::Horizontal, this);
    scEpoches->setObjectName("scEpoches");
    scEpoches->setToolTip("Scroll through epoches");
    // The epoch scroll bar stays empty and disabled until SetReviewControls switches review on.
    scEpoches->setRange(0, 0);
    scEpoches->setEnabled(false);
    tools->addWidget(scEpoches, 1);
    cbEpocheThreshold = new QCheckBox("Adjust epoche thresholds", this);
    cbEpocheThreshold->setObjectName("cbEpocheThreshold");
    cbEpocheThreshold->setEnabled(false);
    cbAllAxis = new QCheckBox("Adjust all axis", this);
    cbAllAxis->setObjectName("cbAllAxis");
    // Checked by default, so CopyAxes spreads one strip's axis changes to all others unless the
    // user unticks it.
    cbAllAxis->setChecked(true);
    // The check boxes have a row of their own, so that their texts show whole in a window of 400 pixels.
    auto* options = new QHBoxLayout;
    options->addWidget(cbEpocheThreshold);
    options->addWidget(cbAllAxis);
    options->addStretch();

    scb = new QScrollArea(this);
    scb->setObjectName("scb");
    scb->setWidgetResizable(true);
    scb->verticalScrollBar()->setSingleStep(kScrollIncrement);
    stripBox_ = new QWidget;
    stripLayout_ = new QVBoxLayout(stripBox_);
    stripLayout_->setContentsMargins(0, 0, 0, 0);
    stripLayout_->setSpacing(1);
    // The trailing stretch keeps the strips packed at the top; CreateStrips inserts strip i at
    // index i, which is always in front of this stretch.
    stripLayout_->addStretch();
    scb->setWidget(stripBox_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(tools);
    column->addLayout(options);
    column->addWidget(scb, 1);

    connect(btnChannels, &QToolButton::clicked, this, [this] { btnChannelsClick(); });
    connect(tbtnZoomOut, &QToolButton::clicked, this, [this] { tbtnZoomClick(false); });
    connect(tbtnZoomIn, &QToolButton::clicked, this, [this] { tbtnZoomClick(true); });

    // The timer polls for clip flags every 10 ms from construction on; ticks do nothing until
    // TakeClipFlags is set.
    ClipTimer.setTimerType(Qt::PreciseTimer);
    ClipTimer.setInterval(10);
    connect(&ClipTimer, &QTimer::timeout, this, [this] { ClipTimerTimer(); });
    ClipTimer.start();
}

TformEpocheWindow::~TformEpocheWindow() {
    // The timer is stopped before the strips are freed, so that no tick reaches destroyed strips.
    ClipTimer.stop();
    FreeStrips();
    // A failing ini write is only logged, so the destructor lets no exception out.
    try {
        host_.GetIni().WriteInteger(FormId(), kChannelHeight, channelHeight_);
    } catch (const std::exception& e) {
        platform::DebugOutput(std::string("TformEpocheWindow: ") + e.what());
    }
}

void TformEpocheWindow::CreateStrips(int n) {
    // A negative count only re-initialises the axes of the existing strips; any other count
    // replaces them all, and 0 leaves none.
    if (n < 0) {
        for (auto& strip : strips_) strip->InitAxes();
        return;
    }
    FreeStrips();
    for (int i = 0; i < n; ++i) {
        auto strip = std::make_unique<TformEpoches>(*this, host_, i, stripBox_);
        strip->InitAxes();
        strip->setFixedHeight(channelHeight_);
        // Strip 0 starts as the evaluation strip, matching EvaluationChannel = 0 set below.
        strip->SetEvaluationButton(i == 0);
        stripLayout_->insertWidget(i, strip.get());
        strip->show();
        strips_.push_back(std::move(strip));
    }
    // EvaluationChannel is written under the host's lock here and in SetEvaluationStrip.
    std::lock_guard<std::recursive_mutex> guard(host_.GetLock());
    EvaluationChannel = 0;
}

// The strips are held by unique_ptr, so clearing the vector destroys every strip widget.
void TformEpocheWindow::FreeStrips() { strips_.clear(); }

void TformEpocheWindow::ShowEpoche(const engine::TQDEpoche& epoch) {
    // Asking the engine dispatches window messages; a hand-over started from there is skipped.
    if (showing_ || strips_.empty()) return;
    showing_ = true;
    try {
        const bool started = host_.IsEngineStarted();
        std::optional<StimulusMarker> marker;
        // Without a running engine no marker is passed, and the strips draw the epoch without one.
        if (started) marker = MarkerOf(host_, epoch);
        // The epoch's data is fetched once and the same copy is handed to every strip.
        const common::vvd data = epoch.GetData();
        for (auto& strip : strips_) strip->ShowEpoche(data, marker, started);
    } catch (...) {
        // The guard is dropped before rethrowing, so one failure does not block every later
        // ShowEpoche.
        showing_ = false;
        throw;
    }
    showing_ = false;
}

void TformEpocheWindow::SetListenStrip(int strip) {
    // The listen buttons of all other strips are released; the chosen strip's button is left as it
    // is, and -1 releases every one.
    for (auto& s : strips_) {
        if (s->Tag() != strip) s->SetListenButton(false);
    }
}

void TformEpocheWindow::SetThresholdLine(int i, double value) {
    // Out-of-range strip indices are ignored here and in the other per-strip setters.
    if (i < 0 || i >= StripCount()) return;
    Strip(i).SetThresholdLine(value);
}

void TformEpocheWindow::SetEvaluationStrip(int strip) {
    if (strip < 0 || strip >= StripCount()) return;
    {
        std::lock_guard<std::recursive_mutex> guard(host_.GetLock());
        EvaluationChannel = strip;
    }
    for (auto& s : strips_) s->SetEvaluationButton(s->Tag() == strip);
}

void TformEpocheWindow::CopyAxes(const TformEpoches& strip, bool vertical, bool force) {
    // force bypasses the "Adjust all axis" box; the source strip itself is skipped.
    if (!force && !AdjustAllAxes()) return;
    const auto& source = strip.Chart().model();
    for (auto& other : strips_) {
        if (other.get() == &strip) continue;
        auto& target = other->Chart().model();
        // A vertical change copies only the left axis; a horizontal one copies the bottom and top
        // axes and then updates the ranges that depend on them.
        if (vertical) {
            const auto& left = source.axis(platform::chart::LeftAxis);
            target.axis(platform::chart::LeftAxis).setRange(left.minimum(), left.maximum());
        } else {
            for (platform::chart::AxisId id : {platform::chart::BottomAxis, platform::chart::TopAxis}) {
                target.axis(id).setRange(source.axis(id).minimum(), source.axis(id).maximum());
            }
            target.updateRanges();
        }
        other->Chart().update();
    }
}

void TformEpocheWindow::btnChannelsClick() {
    TformSelectChannels dialog(this);
    // Labels are 1-based: the strip with tag 0 is listed as "Channel 1", ticked when it is
    // currently visible.
    for (auto& strip : strips_) dialog.AddChannel("Channel " + std::to_string(strip->Tag() + 1), !strip->isHidden());
    if (dialog.exec() != QDialog::Accepted) return;
    // The layout keeps the strips in channel order; only their visibility changes.
    for (auto& strip : strips_) strip->setVisible(dialog.IsChecked(strip->Tag()));
}

void TformEpocheWindow::tbtnZoomClick(bool zoomIn) {
    if (strips_.empty()) return;
    // EpochStrip computes the next height; every strip gets it, and the destructor saves it.
    channelHeight_ = zoomIn ? EpochStrip::ZoomInHeight(channelHeight_) : EpochStrip::ZoomOutHeight(channelHeight_);
    for (auto& strip : strips_) strip->setFixedHeight(channelHeight_);
}

void TformEpocheWindow::wheelEvent(QWheelEvent* event) {
    QScrollBar* bar = scb->verticalScrollBar();
    const int step = scb->verticalScrollBar()->singleStep();
    // Each wheel event moves one step whatever its size: with step 20 and value 100, a delta of
    // -120 gives 120 and +120 gives 80; a delta of 0 also scrolls down.
    bar->setValue(bar->value() + (event->angleDelta().y() <= 0 ? step : -step));
    event->accept();
}

void TformEpocheWindow::SetReviewControls(bool on, int lastEpoch) {
    // The previous scroll-bar connection is dropped first, so repeated calls never leave two
    // handlers on valueChanged.
    disconnect(reviewBinding_);
    review_ = on;
    cbEpocheThreshold->setEnabled(on);
    if (!on) {
        cbEpocheThreshold->setChecked(false);
        scEpoches->setRange(0, 0);
        scEpoches->setEnabled(false);
        return;
    }
    // With lastEpoch -1 the range becomes 0..0 and the bar stays disabled.
    scEpoches->setRange(0, std::max(lastEpoch, 0));
    scEpoches->setEnabled(lastEpoch >= 0);
    reviewBinding_ = connect(scEpoches, &QScrollBar::valueChanged, this, [this] { scEpochesChange(); });
}

void TformEpocheWindow::scEpochesChange() {
    // showEpoche through the host may reach this handler again; the flag makes that nested call
    // return at once.
    if (scrolling_) return;
    scrolling_ = true;
    scEpoches->setEnabled(false);
    try {
        const int count = host_.WindowsExist() ? host_.GetEpoches().GetEpocheCount() : 0;
        if (count > 0) {
            // The maximum is resynced to the live epoch count, which may clamp the value before it
            // is read; with no epochs the bar stays disabled.
            scEpoches->setMaximum(count - 1);
            const int position = scEpoches->value();
            host_.ShowEpoche(position);
            if (ReviewEpocheShown) ReviewEpocheShown(position);
            // The title shows the position 1-based: position 0 reads "Index 1".
            setWindowTitle(QString("Epoches - Index %1").arg(position + 1));
            scEpoches->setEnabled(true);
        }
    } catch (const std::exception& e) {
        host_.ShowError(e.what(), this);
    }
    scrolling_ = false;
}

void TformEpocheWindow::ShowClipFlags(const std::vector<bool>& flags) {
    for (auto& strip : strips_) {
        const auto i = static_cast<std::size_t>(strip->Tag());
        // Flags are indexed by strip tag; a strip whose tag lies beyond the vector shows no clip.
        strip->ShowClip(i < flags.size() && flags[i]);
    }
}

void TformEpocheWindow::ClipTimerTimer() {
    if (!TakeClipFlags) return;
    // An empty optional from the callback leaves every strip's clip display unchanged.
    if (const std::optional<std::vector<bool>> flags = TakeClipFlags()) ShowClipFlags(*flags);
}

void TformEpocheWindow::ReDetect(int channel, double value) {
    // Re-detects one channel of the epoch at the review position with a new threshold; a missing
    // epoch returns silently and errors are shown, not thrown.
    try {
        const int position = ReviewPosition();
        engine::TQDEpoche* epoch = host_.GetEpoches().GetEpoche(position);
        if (epoch == nullptr) return;
        common::TQDSpikes& spikes = host_.GetSpikes();
        // The channel's old spikes of this epoch are removed before detection, so they do not
        // remain beside the newly detected ones.
        spikes.Remove(channel, epoch->EpocheIndex);
        epoch->SetThreshold(channel, value);
        // The new thresholds are handed on, when a receiver is set, before detection runs.
        if (WriteEpocheThresholds) WriteEpocheThresholds(epoch->EpocheIndex, epoch->GetThresholds());
        spikes.DetectChannelSpikes(*epoch, channel);
        // Analysis, cluster and parameter windows are refreshed, then the epoch is redrawn at the
        // same position.
        host_.UpdateAnalysisAndClusterWindows();
        host_.UpdateParamWindows();
        host_.ShowEpoche(position);
    } catch (const std::exception& e) {
        host_.ShowError(e.what(), this);
    }
}

std::optional<std::pair<double, double>> TformEpocheWindow::StripRange(int channel) const {
    // The left axis's current minimum and maximum, or nothing for an index without a strip.
    if (channel < 0 || channel >= StripCount()) return std::nullopt;
    const auto& left = Strip(channel).Chart().model().axis(platform::chart::LeftAxis);
    return std::make_pair(left.minimum(), left.maximum());
}

void TformEpocheWindow::SetStripRange(int channel, double minimum, double maximum) {
    if (channel < 0 || channel >= StripCount()) return;
    platform::chart::ChartWidget& chart = Strip(channel).Chart();
    chart.model().axis(platform::chart::LeftAxis).setRange(minimum, maximum);
    chart.update();
}

bool TformEpocheWindow::AdjustAllAxes() const { return cbAllAxis->isChecked(); }

bool TformEpocheWindow::AdjustEpocheThresholds() const { return cbEpocheThreshold->isChecked(); }

// The review position is the scroll bar's zero-based value, the epoch index passed to
// host_.ShowEpoche.
int TformEpocheWindow::ReviewPosition() const { return scEpoches->value(); }

}  // namespace vorlix::windows
