// The analysis windows of the main window: made with the fixed windows, cluster windows on demand, and the
// hooks through which the main window reaches them.
#pragma once

#include <QPointer>

#include <memory>

class QWidget;

namespace vorlix::windows {
class TformCluster;
class TformPSTH;
class TformSignalPSTH;
class TformSpikes;
class TformStimuli;
}  // namespace vorlix::windows

namespace vorlix::app {

class BubbleWindows;
class TformQuandor;

/// The spike, PSTH, stimulus-PSTH and stimulus windows (null until the main window makes its windows)
/// and the cluster windows behind the main window's list. The measurement road reaches the windows through
/// the hooks filled here: preparing for a loaded measurement (AfterLoad), and the PSTH and cluster
/// selections that a saving writes and a loading gives back.
class AnalysisWindows {
public:
    /// Fills the main window's hooks: the four fixed windows join its fixed windows in the order
    /// stimulus PSTH, PSTH, spikes, stimuli (menu items miSignalPSTH, miPSTH, miSpikes, miStimuli), cluster
    /// windows are made on demand; existing hooks for refreshing, clearing and thresholds are kept and
    /// called first. Without withBubbleWindows the bubble windows are left to a later
    /// BubbleWindows::Register, so that the windows registered in between are made before them.
    static std::shared_ptr<AnalysisWindows> Register(TformQuandor& main, bool withBubbleWindows = true);

    /// After a template or result was loaded: the stimulus list filled, the spike axes, the PSTH for
    /// the electrodes and the stimulus PSTH rebuilt for the stimulus set.
    void AfterLoad(int electrodes);

    /// The cluster window of an entry of the main window's cluster list (null for any other window).
    static windows::TformCluster* Cluster(QWidget* window);

    QPointer<windows::TformStimuli> formStimuli;
    QPointer<windows::TformSpikes> formSpikes;
    QPointer<windows::TformPSTH> formPSTH;
    QPointer<windows::TformSignalPSTH> formSignalPSTH;
    /// The bubble-data and vector-strength windows, parameter windows and the search plot.
    std::shared_ptr<BubbleWindows> bubbleWindows;
};

}  // namespace vorlix::app
