// The analysis windows of the main window: made with the fixed windows, cluster windows on demand, and the
// hooks through which the main window reaches them.
#include "app/AnalysisWindows.h"

#include <string>
#include <vector>

#include "app/BubbleWindows.h"
#include "app/TformQuandor.h"
#include "engine/TQDEpoche.h"
#include "windows/TformCluster.h"
#include "windows/TformPSTH.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSignalPSTH.h"
#include "windows/TformSpikes.h"
#include "windows/TformStimuli.h"

namespace vorlix::app {

namespace {

// Copies the pair into an axis range field by field, first then second; clusterSetAxes uses it to
// turn each given optional pair into an optional range.
windows::AxisRange ToRange(const std::pair<double, double>& range) { return {range.first, range.second}; }

}  // namespace

// Every hook captures the shared self, so the object lives as long as any hook holds it. Hooks
// that capture `before` keep the function already in the slot and call it first, so what
// registered earlier runs earlier; hooks without `before` replace whatever was there.
std::shared_ptr<AnalysisWindows> AnalysisWindows::Register(TformQuandor& main, bool withBubbleWindows) {
    auto self = std::make_shared<AnalysisWindows>();
    ChildWindowHooks& hooks = main.Hooks();
    // Appended, so these four windows are made after any fixed windows registered earlier. Until
    // the main window runs this list the four pointers stay null, which is why every hook below
    // checks them.
    hooks.createFixedWindows.push_back([self](TformQuandor& m) {
        // The parameter dialog goes to the spike, PSTH and stimulus-PSTH windows; the stimulus
        // window is made without it.
        windows::TformSetParameters* entry = m.SetParametersDialog.data();
        self->formSignalPSTH = new windows::TformSignalPSTH(&m, m, m, m.Action("miSignalPSTH"), entry);
        m.AdoptFixedWindow(self->formSignalPSTH);
        self->formPSTH = new windows::TformPSTH(&m, m, m, m.Action("miPSTH"), entry);
        m.AdoptFixedWindow(self->formPSTH);
        self->formSpikes = new windows::TformSpikes(&m, m, m, m.Action("miSpikes"), entry);
        m.AdoptFixedWindow(self->formSpikes);
        self->formStimuli = new windows::TformStimuli(&m, m, m, m.Action("miStimuli"));
        m.AdoptFixedWindow(self->formStimuli);
        // The spike window follows the epoch window through the main window's hooks, whichever is made first.
        self->formSpikes->SetReviewEpoch([&m] { return m.Hooks().reviewEpoch ? m.Hooks().reviewEpoch() : -1; });
        // The setStripRange hook is looked up when the spike window calls, not now, so one filled
        // after this registration is still reached; without one the range is dropped.
        self->formSpikes->SetStripRangeHandler([&m](int channel, double minimum, double maximum) {
            if (m.Hooks().setStripRange) m.Hooks().setStripRange(channel, minimum, maximum);
        });
        self->formSpikes->InitAxes();
        // The PSTH starts with one channel; AfterLoad calls Init again with the loaded electrode
        // count.
        self->formPSTH->Init(1);
        self->formSignalPSTH->Init();
    });

    hooks.showAnalysisChannel = [self, before = hooks.showAnalysisChannel](int channel) {
        if (before) before(channel);
        if (self->formSpikes) self->formSpikes->ShowChannel(channel);
        // The PSTH window takes a second argument that the other two windows do not.
        if (self->formPSTH) self->formPSTH->ShowChannel(channel, false);
        if (self->formSignalPSTH) self->formSignalPSTH->ShowChannel(channel);
    };
    // The stimulus PSTH is re-initialised rather than cleared; the other three windows are
    // cleared.
    hooks.clearWindows = [self, before = hooks.clearWindows] {
        if (before) before();
        if (self->formSpikes) self->formSpikes->Clear();
        if (self->formPSTH) self->formPSTH->Clear();
        if (self->formSignalPSTH) self->formSignalPSTH->Init();  // no rows without stimuli
        if (self->formStimuli) self->formStimuli->Clear();
    };
    // Only the spike window showing that very channel is refreshed; the value itself is not passed
    // on.
    hooks.showThreshold = [self, before = hooks.showThreshold](int channel, double value) {
        if (before) before(channel, value);
        if (self->formSpikes && self->formSpikes->Channel() == channel) self->formSpikes->UpdateThreshold();
    };

    // Earlier hooks prepare first, then AfterLoad rebuilds these windows for the channel count.
    hooks.prepareWindows = [self, before = hooks.prepareWindows](int channels) {
        if (before) before(channels);
        self->AfterLoad(channels);
    };
    // Not chained: it replaces any earlier hook. The bin count is read now and put back by the
    // returned function, so a user's choice of, say, 12 bins survives the reload that resets the
    // PSTH. Without a PSTH window the count taken is 0.
    hooks.keepViewsOverReload = [self] {
        const int bins = self->formPSTH ? self->formPSTH->Bins() : 0;
        return std::function<void()>([self, bins] {
            if (self->formPSTH) self->formPSTH->SetBins(bins);
        });
    };
    // The axes are set before the window is emptied.
    hooks.resetSpikeWindow = [self, before = hooks.resetSpikeWindow] {
        if (before) before();
        if (self->formSpikes) {
            self->formSpikes->InitAxes();
            self->formSpikes->Clear();
        }
    };
    // Not chained; only the stimulus window's title changes, converted from the UTF-8 string.
    hooks.stimulusCaption = [self](const std::string& caption) {
        if (self->formStimuli) self->formStimuli->setWindowTitle(QString::fromStdString(caption));
    };
    hooks.stimulusSelectRow = [self](int row) {
        if (self->formStimuli) self->formStimuli->SelectRow(row);
    };
    // lastEpoch is used only by earlier hooks; the spike window just learns whether review is
    // available.
    hooks.setReviewControls = [self, before = hooks.setReviewControls](bool on, int lastEpoch) {
        if (before) before(on, lastEpoch);
        if (self->formSpikes) self->formSpikes->SetReviewAvailable(on);
    };
    // The epoch is looked up in the main window's epoch store by scroll position. If none is found
    // the stimulus row stays as it is, but the spike window is still told.
    hooks.reviewEpocheShown = [self, &main](int position) {
        const engine::TQDEpoche* epoch = main.GetEpoches().GetEpoche(position);
        if (self->formStimuli && epoch != nullptr) self->formStimuli->SelectRow(epoch->StimIndex);
        if (self->formSpikes) self->formSpikes->ReviewEpocheShown();
    };
    // Without an adjustAllAxes hook, only the channel's own range is taken (adjustAll is false).
    hooks.stripRangeChanged = [self, &main](int channel, double minimum, double maximum) {
        const bool adjustAll = main.Hooks().adjustAllAxes && main.Hooks().adjustAllAxes();
        if (self->formSpikes) self->formSpikes->TakeStripRange(channel, minimum, maximum, adjustAll);
    };
    // An empty list when there is no PSTH window, so a saving then holds no PSTH selections.
    hooks.psthGetSelections = [self] {
        return self->formPSTH ? self->formPSTH->Selections().Channels : std::vector<common::PSTHChannelSelection>();
    };
    hooks.psthSetSelections = [self](const std::vector<common::PSTHChannelSelection>& channels) {
        if (self->formPSTH) self->formPSTH->SetSelections(channels);
    };

    // Captures no state. Init's second argument is true only when the main window's cluster list
    // is still empty, that is, for the first cluster window.
    hooks.createClusterWindow = [](TformQuandor& m, int x, int y, int channels) -> QWidget* {
        auto* window = new windows::TformCluster(&m, m, m, x, y, m.SetParametersDialog.data());
        window->Init(channels, m.ClusterWindowList().empty());
        return window;
    };
    // Each cluster hook casts the widget with Cluster. For any other widget it does nothing, gives
    // -1 or gives an empty list.
    hooks.clusterShowChannel = [](QWidget& w, int channel) {
        if (auto* cluster = Cluster(&w)) cluster->ShowChannel(channel);
    };
    hooks.clusterChannel = [](QWidget& w) {
        auto* cluster = Cluster(&w);
        return cluster != nullptr ? cluster->Channel() : -1;
    };
    hooks.clusterSetActive = [](QWidget& w, bool active) {
        if (auto* cluster = Cluster(&w)) cluster->SetSelectionActive(active);
    };
    hooks.clusterRecolor = [](QWidget& w) {
        if (auto* cluster = Cluster(&w)) cluster->UpdateColors();
    };
    // An absent pair stays absent, so that axis keeps its range.
    hooks.clusterSetAxes = [](QWidget& w, std::optional<std::pair<double, double>> x,
                              std::optional<std::pair<double, double>> y) {
        if (auto* cluster = Cluster(&w)) {
            cluster->SetAxes(x ? std::optional(ToRange(*x)) : std::nullopt, y ? std::optional(ToRange(*y)) : std::nullopt);
        }
    };
    hooks.clusterRestoreAxes = [](QWidget& w, const common::StoredClusterWindow& stored) {
        if (auto* cluster = Cluster(&w)) cluster->SetAxisBounds(stored.Xmin, stored.Xmax, stored.Ymin, stored.Ymax);
    };
    hooks.clusterGetSelections = [](QWidget& w) {
        auto* cluster = Cluster(&w);
        return cluster != nullptr ? cluster->Selections() : std::vector<common::ClusterChannelSelection>();
    };
    hooks.clusterSetSelections = [](QWidget& w, const std::vector<common::ClusterChannelSelection>& channels) {
        if (auto* cluster = Cluster(&w)) cluster->SetSelections(channels);
    };
    // ApplicationObjects passes false and registers the bubble windows itself later. That way
    // their fixed windows, and their part of clearWindows, come after the windows registered in
    // between.
    if (withBubbleWindows) {
        self->bubbleWindows = BubbleWindows::Register(main, self);
    }
    return self;
}

// Called through prepareWindows after each load. The stimulus list is filled before the PSTH and
// stimulus PSTH are rebuilt, and each window is skipped while it does not exist.
void AnalysisWindows::AfterLoad(int electrodes) {
    if (formStimuli) formStimuli->Fill();
    if (formSpikes) formSpikes->InitAxes();
    if (formPSTH) formPSTH->Init(electrodes);
    if (formSignalPSTH) formSignalPSTH->Init();
}

// qobject_cast gives null for a null widget or any widget that is not a cluster window.
windows::TformCluster* AnalysisWindows::Cluster(QWidget* window) { return qobject_cast<windows::TformCluster*>(window); }

}  // namespace vorlix::app
