// What the analysis windows and small dialogs need of the main window: its objects, the run state,
// thresholds, refreshes and the cluster, evaluation-channel and monitor operations.
#pragma once

#include <mutex>
#include <string>

#include <QColor>

class QWidget;

namespace vorlix::common {
class TQDSpikes;
class TQDStimuli;
}  // namespace vorlix::common

namespace vorlix::engine {
class QDRNV;
class TQDEpoches;
}  // namespace vorlix::engine

namespace vorlix::platform {
class IniFile;
}

namespace vorlix::windows {

class TformSelect;
class TformSetParameters;

/// The main window as the analysis windows see it. Every call comes from the GUI thread; GetLock() is the
/// main window's recursive lock, which engine threads only try.
class IAnalysisHost {
public:
    virtual ~IAnalysisHost() = default;

    /// The spike store of the measurement.
    virtual common::TQDSpikes& GetSpikes() = 0;
    /// The epoch store of the measurement.
    virtual engine::TQDEpoches& GetEpoches() = 0;
    /// The stimulus set of the measurement.
    virtual common::TQDStimuli& GetStimuli() = 0;
    /// The audio engine wrapper.
    virtual engine::QDRNV& GetEngine() = 0;
    /// The main ini ("Vorlix.ini") of the active profile.
    virtual platform::IniFile& GetIni() = 0;
    /// The main window's lock (guards the windows-exist flag, cluster-number resets, the evaluation channel).
    virtual std::recursive_mutex& GetLock() = 0;

    /// The run state (a TRunState value).
    virtual int GetState() const = 0;
    /// Sets the run state (-1 keeps it) and applies the enable rules again.
    virtual void SetState(int state) = 0;
    /// True in the running states 3 to 7.
    virtual bool IsRunning() const = 0;
    /// True while the analysis windows exist.
    virtual bool WindowsExist() const = 0;
    /// True while a free search runs (every spike counts then, selected or not).
    virtual bool IsFreeSearchMode() const = 0;
    /// True while the engine is bound and reports a started output (asks the engine, which dispatches
    /// window messages).
    virtual bool IsEngineStarted();
    /// Sets the channel's detection threshold (epoch store, epoch and spike windows); store writes it
    /// to [Settings] "Threshold_<channel>".
    virtual void SetThreshold(int channel, double value, bool store) = 0;
    /// The channel's detection threshold from the epoch store.
    virtual double GetThreshold(int channel) const = 0;
    /// Sets the unsaved-changes marker (a request to set it applies only in states 2, 6, 7 and 8 unless forced).
    virtual void SetModified(bool modified, bool force) = 0;

    /// Hands the epoch store's epoch at index to the epoch window.
    virtual void ShowEpoche(int index) = 0;
    /// The spike, PSTH and stimulus-PSTH windows show the evaluation channel, then the parameter windows.
    virtual void UpdateAnalysisWindows() = 0;
    /// Every parameter window recomputes its bubbles for the evaluation channel.
    virtual void UpdateParamWindows() = 0;
    /// Every cluster window shows the evaluation channel.
    virtual void UpdateClusterWindows() = 0;
    /// The analysis and cluster windows show the evaluation channel; the analysis windows are refreshed
    /// once, after the cluster windows have applied their rectangles.
    virtual void UpdateAnalysisAndClusterWindows() = 0;

    /// Makes the electrode channel the evaluation channel, then refreshes the cluster and analysis windows.
    virtual void SetEvaluationChannel(int channel) = 0;
    /// The rectangle selection is active in this cluster window and inactive in all others.
    virtual void SetActiveClusterWindow(QWidget& clusterWindow) = 0;
    /// Sets the axes of the cluster windows of the channel (all when negative or "Adjust all axis").
    virtual void UpdateClusterAxes(int channel) = 0;
    /// Sets the cluster window's axes from the vertical range of its channel's epoch strip.
    virtual void SetClusterAxes(QWidget& clusterWindow) = 0;
    /// Every cluster window recolours its points, then the analysis windows are refreshed.
    virtual void UpdateClusterColors() = 0;
    /// The colour of a cluster number (gray for none).
    virtual QColor GetClusterColor(int cluster) const = 0;
    /// Routes the electrode to the monitor output when listening, else nothing; the listen state the
    /// strip's button keeps (false when the engine is not initialised).
    virtual bool UpdateMonitor(int channel, bool listening) = 0;
    /// Removes a closed cluster window from the main window's list and releases it after its close handling.
    virtual void CloseClusterWindow(QWidget& clusterWindow) = 0;
    /// Removes a closed parameter window from the main window's list and releases it after its close handling.
    virtual void CloseParamWindow(QWidget& paramWindow) = 0;

    /// Plays one stimulus row during a search; mark lets the search plot mark its bubble.
    virtual void PlaySearchRow(int row, bool mark) = 0;
    /// Switches the epoch timer (and its keep-running mark) on or off.
    virtual void EnableEpocheTimer(bool on) = 0;
    /// Empties the measurement and the windows; state 0.
    virtual void ClearMeasurement() = 0;
    /// The shared number and range entry; null until the windows exist.
    virtual TformSetParameters* GetSetParametersDialog() = 0;
    /// The shared parameter selection; null until the windows exist.
    virtual TformSelect* GetSelectDialog() = 0;
    /// Busy mode over a form (null: the main window).
    virtual void SetBusy(bool busy, QWidget* form) = 0;
    /// The error box owned by the window (null: none).
    virtual void ShowError(const std::string& message, QWidget* owner) = 0;
};

}  // namespace vorlix::windows
