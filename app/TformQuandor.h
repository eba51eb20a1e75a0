// The main window: owner of the measurement, run state with its enable rules, status line, hand-over
// receiver and the window management of the analysis windows.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ChildWindowHooks.h"
#include "app/core/ITimer.h"
#include "app/core/IDocumentCommands.h"
#include "app/core/ClipFlags.h"
#include "app/core/ResultFolders.h"
#include "app/core/StatusLine.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/Selections.h"
#include "common/model/TQDFilters.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/IMainWindow.h"
#include "engine/IMessagePump.h"
#include "engine/IRunHost.h"
#include "engine/ISettingsOwner.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/IniFile.h"
#include "windows/IAnalysisHost.h"
#include "windows/IWindowPlacement.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;

namespace vorlix::platform {
class HandoverServer;
}

namespace vorlix::windows {
class TformSelect;
class TformSetParameters;
}  // namespace vorlix::windows

namespace vorlix::app {

class MainBatchRunner;
class TformBatch;

class TformQuandor;
/// The main window's own document functions (those the command line reaches without a replacement).
std::unique_ptr<IDocumentCommands> MakeOwnDocumentCommands(TformQuandor& window);
/// Makes the window the one the engine procedures reach; unbinding clears it when it is still that one.
void BindProcedures(TformQuandor* window);
void UnbindProcedures(TformQuandor* window);

/// How a main window is made; the defaults are those of the program.
struct MainWindowOptions {
    /// The hand-over socket to listen on: nothing = the per-user default, "" = do not listen.
    std::optional<std::string> handoverSocket;
    /// The status line's timer (a Qt timer when null).
    std::unique_ptr<ITimer> statusTimer;
};

/// The main window `formQuandor`. It implements the five engine interfaces for the engine wrapper and
/// the epoch store, and the two host interfaces of the analysis windows.
class TformQuandor : public QMainWindow,
                     public windows::IAnalysisHost,
                     public windows::IWindowPlacement,
                     public engine::IMainWindow,
                     public engine::IMessagePump,
                     public engine::ISettingsOwner,
                     public engine::IRunHost {
public:
    /// The window-management modes, fixed at construction by [Settings] "MDI" and "FreeWindows".
    enum class WindowMode { MDI, Docked, Free };

    /// Builds the window in the documented order: controls disabled, ini files of the active profile
    /// opened and migrated, window mode, style, hand-over listening.
    explicit TformQuandor(MainWindowOptions options = {});
    /// Stops the timers, unloads the engine (without holding Lock), saves its own layout, then frees
    /// the windows.
    ~TformQuandor() override;

    // ---- start-up and command line -------------------------------------------------------------
    /// Executes ExternalParams; fromCommandLine first fills them with the program's own arguments.
    void ExecuteParameters(bool fromCommandLine, const std::vector<std::string>& commandLine = {});
    /// First show only: layout, program settings, in-situ start, spike window, engine, child windows.
    void ApplySettings();
    /// Reads the program settings of [Settings] (style, result and template folders, options).
    void ReadProgramSettings();
    /// The hand-over of a second start: executes its arguments or refuses with the status text.
    void OnAppMessage(const std::string& profile, const std::vector<std::string>& arguments);
    /// Sets the document functions the command line reaches (not owned; null: none).
    void SetDocumentCommands(IDocumentCommands* commands);
    /// The document functions in use: those set by SetDocumentCommands, else the main window's own.
    IDocumentCommands* DocumentCommands() const;
    /// The hooks of windows made by later parts of the program.
    ChildWindowHooks& Hooks();

    // ---- run state ------------------------------------------------------------------------------
    /// Sets the state (unless -1) and applies the enable rules.
    void SetState(int state) override;
    /// The run state.
    int GetState() const override;
    /// True in states 3 to 7.
    bool IsRunning() const override;
    /// Enables or disables every top-level menu and every tool button (under Lock).
    void EnableControls(bool on);
    /// True while a batch window exists.
    bool IsBatchActive() const override;
    /// "Start batch mode": unless batch mode is on or the save question is cancelled, empties the
    /// measurement and makes the batch window.
    void btnBatchClick();
    /// Ends batch mode at once; the closed batch window is released after its close handling.
    void EndBatch(TformBatch& window);
    /// "Help": opens the manual beside the program folder with the desktop's viewer; a missing
    /// manual shows nothing.
    void miHelpClick();
    /// "About": the about box, modal.
    void miAboutClick();
    /// "Settings", once the windows exist: the sound settings read anew (not strict), the settings
    /// dialog, then the program settings read again.
    void miSettingsClick();
    /// Marks a running engine set-up (hand-overs are refused meanwhile).
    void SetSetupRunning(bool running);

    // ---- boxes, status, busy --------------------------------------------------------------------
    /// The error box (hides the wait window first).
    void ShowError(const std::string& message, QWidget* owner) override;
    /// The error box owned by the main window.
    void ShowError(const std::string& message) override;
    /// A plain message box.
    void ShowMessage(const std::string& message) override;
    /// A status message in panel 2 for 3 s.
    void ShowStatus(const std::string& text);
    /// The status message shown now.
    std::string StatusText() const;
    /// Busy mode over a form (null: the main window); leaving restores each control's own state.
    void SetBusy(bool busy, QWidget* form) override;
    /// The warning about hi-pass filters in operation, unless switched off.
    void WarnHiPass() override;
    /// The warning about missing RMS values; false when "Don't show this again" was ticked.
    bool WarnRMSMissing();
    /// Sets the unsaved-changes marker (a request to set it applies only in states 2, 6, 7 and 8 unless forced).
    void SetModified(bool modified, bool force) override;
    /// True while the unsaved-changes marker is on.
    bool IsModified() const;
    /// Asks to save unsaved changes: IDYES (nothing to save or saved), IDNO or IDCANCEL.
    int AskSaveChanges();

    // ---- measurement documents (TformQuandorDocument.cpp) ---------------------------------------
    /// Loads a template (asks to save first); state 1. Errors go to the error box.
    bool LoadTemplate(const std::string& file);
    /// Loads a saved result for review (asks to save first); state 2.
    bool LoadResult(const std::string& file);
    /// Brings a document into the measurement: mode 0 template, 1 result, 2 the document in memory again.
    /// Every failure clears the measurement and shows "<absolute file>: <message>".
    bool LoadMeasurement(const std::string& file, int mode);
    /// Appends the new stimuli and level rows of a document to the loaded result; state 2, marker on.
    bool AppendMeasurement(const std::string& file);
    /// Reads the recorded epochs back from the epoch file: mode 0 reload, 1 also detect spikes anew,
    /// 2 as 1 after writing the current thresholds into every epoch entry. Throws VxError.
    void LoadEpoches(int mode);
    /// Makes the next result folder for the sub path and makes it ResultPath; throws VxError.
    void MakeResultFolder(const std::string& subPath);
    /// Saves the result document (and the MAT file); IDYES when saved, IDCANCEL when cancelled.
    /// Throws VxError for other failures.
    int SaveResult(bool silentNewIndex);
    /// Deletes the never saved result folder this process made (asking first with ask).
    void DeleteUnsavedResult(bool ask);
    /// The measurement document.
    common::MeasurementDocument& Document();
    /// "Load measurement template": asks for the file; [Settings] "LastTemplatePath" after a good load.
    void btnLoadTemplateClick();
    /// "Load measurement result": asks for the file below the result root.
    void btnLoadResultClick();
    /// "Append data to loaded measurement result": asks for the file; [Settings] "LastTemplatePath".
    void btnAppendClick();
    /// "Save result" with its questions.
    void btnSaveClick();
    /// "Reload epoches": the epochs from the epoch file without spike detection.
    void btnReloadEpochesClick();
    /// "Rescan spikes with fix threshold": after the question, every epoch with the current thresholds.
    void btnRescanSpikesClick();
    /// "Adjust Spike-Length": asks for the length in ms, then rescans when rescanning is possible.
    void miAdjustSpikeLengthClick();

    // ---- run control (TformQuandorRun.cpp) --------------------------------------------------------
    /// "Run measurement": a new run in state 1, the continuation of an unfinished result in states 2 and 8.
    void btnRunClick();
    /// Runs the measurement on the GUI thread until it ended (0), was paused (1) or could not start (-1).
    int StartMeasurement(bool continueRun);
    /// "Pause measurement": pauses a running measurement or continues a paused one.
    void btnPauseClick();
    /// "Stop measurement".
    void btnStopClick();
    /// "Run search": asks for two stimulus parameters and plays row 0 in a loop.
    void btnSearchClick();
    /// Throws the refusal of a trigger test while spikes are stored, changing nothing.
    void CheckTriggerTest() const;
    /// Starts the trigger test (throws VxError on failure).
    void StartTriggerTest();
    /// "Run free search": prepares free search and opens its window.
    void btnFreeSearchClick();
    /// Prepares free search; false when the engine could not be set up.
    bool InitFreeSearch();
    /// Draws the presentation order of count stimuli from first on with the stimulus set's repetitions.
    void BuildStimulusSequence(std::vector<int>& sequence, int count, int first);
    /// Engine thread: one presentation was played.
    void StimulusDone();
    /// The progress text and the under-run stop; false when the run was stopped.
    bool UpdateProgress();
    /// One tick of the epoch timer.
    void EpocheTimerTimer();
    /// Drains the finished epochs into the document, the spike store and the windows; false when none waited.
    bool ProcessFinishedEpoches();
    /// The clip flags of the recorded inputs (the epoch window takes them).
    ClipFlags& GetClipFlags();
    /// The presentation sequence (modifiable: tests and batch mode).
    std::vector<int>& StimSequenceRef();
    /// Sets the presentation counter.
    void SetStimulusCounter(int counter);

    // ---- thresholds, in-situ, measurement ---------------------------------------------------------
    /// Sets the detection threshold of the channel; store writes [Settings] "Threshold_<channel>".
    void SetThreshold(int channel, double value, bool store) override;
    /// The detection threshold of the channel from the epoch store.
    double GetThreshold(int channel) const override;
    /// True when btnInSitu is down.
    bool IsInSituMode() const override;
    /// Sets the in-situ button (unless already so and not forced) and makes the sound settings be read again.
    void SetInSituMode(bool on, bool force);
    /// Empties the measurement and the windows; state 0.
    void ClearMeasurement() override;

    // ---- window management ------------------------------------------------------------------------
    /// The window mode.
    WindowMode Mode() const;
    bool IsMDI() const override;
    bool IsFreeWindowMode() const override;
    void EmbedChildWindow(QWidget& window) override;
    void ShowChildWindow(QWidget& window, bool show, bool allowMDI) override;
    void RaiseChildWindow(QWidget& window) override;
    void LoadFormLayout(QWidget& window, const std::string& formId) override;
    void SaveFormLayout(QWidget& window, const std::string& formId) override;
    void LoadWindowVisibility(QWidget& window, const std::string& formId, QAction* menuItem) override;
    void SaveChartAxes(const std::string& formId, const platform::chart::ChartModel& chart, bool y, bool x) override;
    void LoadChartAxes(const std::string& formId, platform::chart::ChartModel& chart, bool y, bool x) override;
    /// Makes the fixed analysis windows and dialogs once; then the windows exist.
    void CreateChildWindows();
    /// Takes ownership of a fixed window made by CreateChildWindows' hooks (freed by the destructor).
    void AdoptFixedWindow(QWidget* window);
    /// The Windows-menu toggle: shows or hides the item's window as its new check mark says.
    void miFormToggleClick(QAction* item);
    /// The QMdiArea that holds docked windows (the scroll box), or MDI children in MDI mode.
    QMdiArea* ChildArea() const;
    /// The frame the window management placed around a window (its sub-window), else the window.
    QWidget* FrameOf(QWidget& window) const;

    /// "Create new cluster plot": asks for the parameters and makes a cluster window.
    void btnClusterClick();
    /// Makes a cluster window for x and y (y -1: ask), unless the windows do not exist.
    void CreateClusterWindow(int x, int y, int channels);
    /// Releases a closed cluster window after its close handling.
    void CloseClusterWindow(QWidget& window) override;
    /// "Create new parameter bubble plot".
    void btnParamClick();
    /// Asks for the stimulus parameters of a new parameter window.
    void NewParamWindow();
    /// Makes the parameter window for x and y; throws for invalid indices.
    void CreateParamWindow(int x, int y);
    /// Releases a closed parameter window after its close handling.
    void CloseParamWindow(QWidget& window) override;
    /// The open cluster windows, in order.
    std::vector<QWidget*> ClusterWindowList() const;
    /// The open parameter windows, in order.
    std::vector<QWidget*> ParamWindowList() const;

    void SetEvaluationChannel(int channel) override;
    /// The evaluation channel (the epoch window's evaluation strip).
    int EvaluationChannel() const;
    void SetActiveClusterWindow(QWidget& clusterWindow) override;
    void UpdateClusterAxes(int channel) override;
    void SetClusterAxes(QWidget& clusterWindow) override;
    void UpdateClusterColors() override;
    QColor GetClusterColor(int cluster) const override;
    bool UpdateMonitor(int channel, bool listening) override;
    void ShowEpoche(int index) override;
    void UpdateAnalysisWindows() override;
    void UpdateParamWindows() override;
    void UpdateClusterWindows() override;
    void UpdateAnalysisAndClusterWindows() override;
    void PlaySearchRow(int row, bool mark) override;
    void EnableEpocheTimer(bool on) override;

    // ---- objects the main window owns --------------------------------------------------------------
    common::TQDSpikes& GetSpikes() override;
    engine::TQDEpoches& GetEpoches() override;
    common::TQDStimuli& GetStimuli() override;
    engine::QDRNV& GetEngine() override;
    platform::IniFile& GetIni() override;
    std::recursive_mutex& GetLock() override;
    bool WindowsExist() const override;
    windows::TformSetParameters* GetSetParametersDialog() override;
    windows::TformSelect* GetSelectDialog() override;
    /// A named tool-bar button or menu item ("btnRun", "miSave", ...); null when there is none.
    QAction* Action(const std::string& name) const;

    // ---- engine interfaces --------------------------------------------------------------------------
    bool IsOwnerThread() const override;
    void ProcessMessages() override;
    platform::IniFile& MainIni() override;
    platform::IniFile& CalibrationIni() override;
    void ClearRunModes() override;
    bool IsFreeSearchMode() const override;
    int StimulusCounter() const override;
    int GetStimulusIndex(int epoch) const override;
    int GetRepetitionIndex(int epoch) const override;
    std::int64_t FreeSearchPosition() const override;
    double SampleRateDivider() const override;
    double StimulusSampleRate() const override;
    common::TQDStimuli& Stimuli() override;
    common::TQDFilters& Filters() override;
    const std::vector<int>& StimSequence() const override;
    engine::EngineProcedures Procedures() const override;
    void SetTriggerTestMode(bool value) override;
    void SetForcedStimulus(int row) override;
    void SetFreeSearchMode(bool value) override;
    void RaiseClip(bool freeSearchWindow) override;
    bool InSituCalibrationRequired() const override;
    int ExecuteFFTEditor(int output, int mode) override;
    void SetNoiseParameters(double low, double high, int total) override;
    void ShowWarning(const std::string& message) override;
    void ShowWait(const std::string& text) override;
    void HideWait() override;
    bool LevelDebug() const override;

    // ---- members of the main window -------------------------------------------------------------
    std::vector<std::string> ExternalParams;  ///< name=value arguments of the command line or a hand-over
    std::string FixResultPath;                ///< fixed result sub path
    std::string TemplatePath;                 ///< start folder of the template and append dialogs
    std::string ResultPath;                   ///< folder of the current result, trailing '/'
    std::string ResultPathRoot;               ///< root of the result folders, trailing '/'
    std::vector<int> RepetitionSequence;      ///< repetition index of every presentation
    /// Called after every drained epoch with its index (a test signal; empty in the program).
    std::function<void(int epocheIndex)> EpocheDrained;
    /// Called when a run's wait has ended, before the engine set-up is closed (a test signal; empty in the program).
    std::function<void()> RunWaitEnded;
    /// Called when a measurement's engine set-up is ready and its first presentations are queued, just
    /// before the engine starts (a test signal; empty in the program).
    std::function<void()> RunEngineReady;
    std::atomic<int> ForcedStimulus{-1};      ///< stimulus played during a search; -1 follows the sequence
    /// The rates of the loaded measurement while a trigger test runs at the engine's rate.
    struct RatesBeforeTriggerTest {
        double stimulusRate = 0;
        double spikeDeviceRate = 0;
        double spikeDivider = 1;
        int spikeLengthSamples = 0;
    };
    std::optional<RatesBeforeTriggerTest> ratesBeforeTriggerTest_;
    std::atomic<bool> TriggerTestMode{false};
    std::atomic<bool> FreeSearchMode{false};
    std::atomic<bool> NextStimulus{false};
    bool StopRequested = false;
    bool Appended = false;
    bool SaveMATFile = false;
    bool StartupInSitu = false;
    std::vector<std::uint32_t> ClusterColors;  ///< six colours as BGR values
    QPointer<windows::TformSetParameters> SetParametersDialog;  ///< shared number entry (once the windows exist)
    QPointer<windows::TformSelect> SelectDialog;                ///< shared parameter selection
    QPointer<TformBatch> BatchWindow;                           ///< the batch window; batch mode while set

protected:
    /// First show: ApplySettings.
    void showEvent(QShowEvent* event) override;
    /// FormCloseQuery: refused while the engine runs or a batch runs; otherwise asks to save.
    void closeEvent(QCloseEvent* event) override;
    /// Tracks the normal geometry of the windows it placed.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placement {
        QPointer<QWidget> window;
        QPointer<QMdiSubWindow> sub;
        QRect normal;
        bool haveNormal = false;
        bool shown = false;
        QAction* menuItem = nullptr;
        std::string formId;
    };
    struct OnDemandWindow {
        QPointer<QWidget> window;
        int x = 0;
        int y = 0;
    };

    /// The available area of the screen the main window is on.
    QRect ScreenArea() const;
    void BuildControls();
    QAction* AddAction(const std::string& name, const QString& text);
    void ApplyStyle(const std::string& name);
    Placement& PlacementOf(QWidget& window);
    QMdiSubWindow* MakeSubWindow(Placement& placement, QMdiArea* area);
    void ReleaseOnDemand(std::vector<OnDemandWindow>& list, QWidget& window);
    void FreeWindows();
    bool EpochsUndone() const;
    bool InitEngine(int mode);
    bool DocumentActive() const;
    bool OwnEpochsUndone() const;
    bool OwnDocumentActive() const;
    void RunWait();
    void RestoreWindows(int channels, bool isTemplate);
    void ClearDocument();
    enum class SaveAnswer { Done, No, Cancel, Failed };
    bool ResultDocumentPresent() const;
    SaveAnswer AskSave(bool offerDeletion);
    common::ResultSelections CollectSelections() const;
    void FinishRun(bool paused);
    /// Gives back the loaded result after a continuing run whose engine set-up was refused.
    void RestoreLoadedResult();
    /// Gives back the stimulus set's and the spike store's rates that a trigger test replaced.
    void RestoreRatesAfterTriggerTest();
    /// Opens the epoch files for a run that continues behind the done epochs; whole epochs past them (of a
    /// run that was not saved) and an incomplete epoch cut off their end are reported.
    void OpenEpochFilesForContinuing(int done);
    /// Throws VxError when the epoch file goes on past the done epochs and a saved result of the folder
    /// relies on those epochs, which a continued run would overwrite.
    void RefuseToOverwriteSavedEpochs(int done) const;
    void RunAction(const std::string& name);
    friend class OwnDocumentCommands;
    friend class RunDrainHost;

    // Order of these members follows their construction order.
    std::atomic<bool> WindowsCreated{false};
    bool FreeWindowMode = false;
    bool MDIFrame = true;
    int State = 0;
    mutable std::recursive_mutex lock_;
    std::unique_ptr<platform::IniFile> Ini;
    std::unique_ptr<platform::IniFile> calibrationIni_;
    std::unique_ptr<common::TQDFilters> filters_;
    engine::QDRNV Engine;
    common::TQDStimuli stimuli_;
    common::TQDSpikes Spikes;
    engine::TQDEpoches Epoches;
    std::vector<int> stimSequence_;
    std::atomic<int> stimulusCounter_{-1};
    bool levelDebug_ = false;
    bool modified_ = false;
    bool setupRunning_ = false;
    bool shownOnce_ = false;
    int evaluationChannel_ = 0;
    int analysisRefreshDeferred_ = 0;    // while > 0, analysis refreshes wait for the end of the update
    bool analysisRefreshPending_ = false;
    std::vector<QColor> clusterQColors_;  // ClusterColors converted once
    int busyDepth_ = 0;
    bool busyFormEnabled_ = true;

    ChildWindowHooks hooks_;
    IDocumentCommands* documentCommands_ = nullptr;
    std::unique_ptr<IDocumentCommands> ownCommands_;
    common::MeasurementDocument xml;
    ResultFolders resultFolders_;
    ClipFlags clipFlags_;
    bool runActive_ = false;
    bool epocheTimerKeep_ = false;
    std::unique_ptr<MainBatchRunner> batchRunner_;
    std::map<std::string, QAction*> actions_;
    QToolBar* tb = nullptr;
    QAction* btnInSitu = nullptr;
    std::vector<QMenu*> topMenus_;
    QMdiArea* mdi_ = nullptr;
    QMdiArea* scb = nullptr;
    QLabel* imFloppy = nullptr;
    QLabel* sbProfile_ = nullptr;
    QLabel* sbMessage_ = nullptr;
    QLabel* sbPanel3_ = nullptr;
    QTimer* EpocheTimer = nullptr;
    std::unique_ptr<ITimer> StatusTimer;
    std::unique_ptr<StatusLine> status_;
    std::unique_ptr<platform::HandoverServer> handover_;
    std::map<QWidget*, Placement> placements_;
    std::vector<QPointer<QWidget>> fixedWindows_;
    std::vector<OnDemandWindow> ClusterWindows;
    std::vector<OnDemandWindow> ParamWindows;
};

}  // namespace vorlix::app
