// The analysis windows and dialogs as the main window reaches them; later windows register here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/model/Selections.h"
#include "platform/abi/engine_abi.h"

class QWidget;

namespace vorlix::engine {
class TQDEpoche;
}

namespace vorlix::app {

class TformQuandor;

/// What the main window does with windows it does not know by type. The composition root (and tests)
/// fill these; an empty function means that the window does not exist yet, and the operation is skipped.
struct ChildWindowHooks {
    /// Makes the fixed analysis windows and dialogs, in the order they are to be made.
    std::vector<std::function<void(TformQuandor&)>> createFixedWindows;

    /// Asks for an x and a y parameter among the names ("Response" appended to y with withResponse);
    /// nothing when the user cancelled.
    std::function<std::optional<std::pair<int, int>>(const std::vector<std::string>& names, bool withResponse)>
        selectParameters;

    /// Makes a cluster window for spike parameters x and y, initialised for the number of channels.
    std::function<QWidget*(TformQuandor&, int x, int y, int channels)> createClusterWindow;
    /// The cluster window shows the channel.
    std::function<void(QWidget&, int channel)> clusterShowChannel;
    /// The cluster window's channel (its Tag).
    std::function<int(QWidget&)> clusterChannel;
    /// The rectangle selection of the cluster window is switched on or off.
    std::function<void(QWidget&, bool active)> clusterSetActive;
    /// The cluster window recolours its points.
    std::function<void(QWidget&)> clusterRecolor;
    /// Sets the cluster window's bottom (x) and left (y) axis ranges; nothing keeps an axis.
    std::function<void(QWidget&, std::optional<std::pair<double, double>> x, std::optional<std::pair<double, double>> y)>
        clusterSetAxes;
    /// Sets each axis bound of the cluster window that the stored window holds as a number.
    std::function<void(QWidget&, const common::StoredClusterWindow&)> clusterRestoreAxes;

    /// Makes a parameter bubble plot for stimulus parameters x and y (y = count: "Response").
    std::function<QWidget*(TformQuandor&, int x, int y)> createParamWindow;
    /// The parameter window recomputes its bubbles for the channel.
    std::function<void(QWidget&, int channel)> paramUpdateBubbles;

    /// The vertical range [lo, hi] of the epoch strip of a channel; nothing without an epoch window.
    std::function<std::optional<std::pair<double, double>>(int channel)> stripRange;
    /// The epoch window's "Adjust all axis" check box.
    std::function<bool()> adjustAllAxes;
    /// Hands the epoch store's epoch at index to the epoch window.
    std::function<void(int index)> showEpoche;
    /// The spike, PSTH and stimulus-PSTH windows show the channel.
    std::function<void(int channel)> showAnalysisChannel;
    /// Makes the channel's strip the only listening strip of the epoch window.
    std::function<void(int channel)> onlyListening;
    /// Clears the analysis windows for ClearMeasurement.
    std::function<void()> clearWindows;
    /// Sets the threshold line of the channel in the epoch and spike windows.
    std::function<void(int channel, double value)> showThreshold;

    /// True while a batch run is in progress (closing is refused then).
    std::function<bool()> batchRunning;

    /// The cluster window's selections, channel by channel; and setting them.
    std::function<std::vector<common::ClusterChannelSelection>(QWidget&)> clusterGetSelections;
    std::function<void(QWidget&, const std::vector<common::ClusterChannelSelection>&)> clusterSetSelections;
    /// The PSTH window's signal and noise selections, channel by channel; and setting them.
    std::function<std::vector<common::PSTHChannelSelection>()> psthGetSelections;
    std::function<void(const std::vector<common::PSTHChannelSelection>&)> psthSetSelections;
    /// Prepares the epoch strips, spike, PSTH and stimulus-PSTH windows for a measurement of n channels.
    std::function<void(int channels)> prepareWindows;
    /// Takes what the user chose for the analysis views that a load resets (the PSTH's bin count) and
    /// returns what puts it back; a saved result is reloaded between the two.
    std::function<std::function<void()>()> keepViewsOverReload;
    /// Empties the spike window and sets its axes again (the spike store was emptied or its spike
    /// length changed); the other windows keep what they hold.
    std::function<void()> resetSpikeWindow;
    /// Switches the review controls (epoch scroll bar with its maximum, "Plot current epoche only",
    /// "Adjust epoche thresholds") on or off.
    std::function<void(bool on, int lastEpoch)> setReviewControls;
    /// The epoch under review (the epoch window's review scroll bar position), -1 while no result's
    /// epochs are under review.
    std::function<int()> reviewEpoch;
    /// The review scroll bar showed the epoch at the position: the stimulus list selects its stimulus,
    /// the spike window shows its channel again when it plots the current epoch only.
    std::function<void(int position)> reviewEpocheShown;
    /// The epoch strip of the channel takes a vertical range (the spike window's axis dialog).
    std::function<void(int channel, double minimum, double maximum)> setStripRange;
    /// An epoch strip's vertical range after its axis dialog (the spike window may take it).
    std::function<void(int channel, double minimum, double maximum)> stripRangeChanged;
    /// Hands a drained epoch (its samples still in memory) to the epoch window.
    std::function<void(const engine::TQDEpoche&)> showDrainedEpoche;
    /// Fills the stimulus window's list and sets its caption; selects a row (-1: none).
    std::function<void(const std::string& caption)> stimulusCaption;
    std::function<void(int row)> stimulusSelectRow;
    /// The search bubble plot: made for two stimulus parameters, freed, a row marked, its chart enabled.
    std::function<bool(TformQuandor&, int x, int y)> createSearchPlot;
    std::function<void()> freeSearchPlot;
    std::function<void(int row)> searchPlotMark;
    std::function<void(bool on)> searchControlsEnabled;
    /// Opens the free-search window (which sets state 4) and stops a running free search.
    std::function<void()> openFreeSearch;
    std::function<void()> stopFreeSearch;
    /// The epoch window's strips for free search (n electrodes) and the layout of its windows.
    std::function<void(int channels)> freeSearchStrips;
    /// Engine thread, calibration mode: the recorded buffers after the plug-ins (mode 2: FFT editor,
    /// otherwise the calibrator). Set before the engine starts and not changed while it runs.
    std::function<void(const RNVBuffers&, int calibrationMode)> calibrationRecord;
    /// Engine thread, calibration mode 2: the FFT editor takes the recorded buffers (unset: dropped).
    /// Set before the engine starts and not changed while it runs.
    std::function<void(const RNVBuffers&)> fftEditorRecord;
    /// Engine thread: raises the clip flag of the free-search window (true) or the manual calibration.
    /// Set before the engine starts and not changed while it runs.
    std::function<void(bool freeSearchWindow)> raiseClip;
    /// The free-search noise band and burst length in samples for the free-search window.
    std::function<void(double low, double high, int total)> setNoiseParameters;
    /// Opens the FFT editor modally for an output (hardware index) in a mode; its modal result (1 Ok).
    std::function<int(int output, int mode)> executeFFTEditor;
    /// Shows the about box modally.
    std::function<void()> showAbout;
    /// Shows the settings dialog modally, loaded afresh.
    std::function<void()> showSettings;

    /// Shows the wait window with the text; hides it; tells whether it is visible.
    std::function<void(const std::string&)> showWait;
    std::function<void()> hideWait;
    std::function<bool()> waitVisible;
};

}  // namespace vorlix::app
