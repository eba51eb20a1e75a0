// The main window's run control: Run, Pause, Stop, search, trigger test and free-search preparation,
// the engine procedures on the engine threads and the epoch timer that drains their results.
#include <QAction>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <cassert>
#include <filesystem>

#include "app/TformQuandor.h"
#include "app/core/CommandLine.h"
#include "app/core/EnableRules.h"
#include "app/core/EpochDrain.h"
#include "app/core/ProgressText.h"
#include "app/core/SearchPairRule.h"
#include "app/core/StimulusSequence.h"
#include "common/levels/ProcessRandom.h"
#include "common/model/ResultDocument.h"
#include "common/model/ResultEpoches.h"
#include "common/text/IniNumbers.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/Prompter.h"
#include "platform/core/VxError.h"

namespace vorlix::app {

namespace {

// The main window the engine procedures reach; only one main window binds the engine at a time.
std::atomic<TformQuandor*> procedureTarget{nullptr};

// Runs a procedure body on an engine thread: nothing may cross back into the engine, so a failure
// goes to the debugger output with the procedure's name.
template <typename Body>
void RunProcedure(const char* name, Body body) noexcept {
    // Acquire pairs with the release in BindProcedures, so the body sees a fully bound window.
    // With no window bound, the callback does nothing.
    try {
        TformQuandor* target = procedureTarget.load(std::memory_order_acquire);
        if (target != nullptr) {
            body(*target);
        }
    } catch (const std::exception& error) {
        // Exceptions end here because the function is noexcept, and an exception escaping it would
        // terminate the program.
        platform::DebugOutput(std::string(name) + ": " + error.what());
    } catch (...) {
        platform::DebugOutput(std::string(name) + ": unknown exception");
    }
}

// Marks a set-up in progress from the click to "start" or its failure.
class SetupGuard {
public:
    // Sets the window's set-up flag when constructed. Release clears it at most once, and the
    // destructor covers early returns and exceptions.
    explicit SetupGuard(TformQuandor& window) : window_(window) { window_.SetSetupRunning(true); }
    ~SetupGuard() { Release(); }
    void Release() {
        if (active_) {
            // Cleared first, so the destructor after an explicit Release does not clear the flag a
            // second time.
            active_ = false;
            window_.SetSetupRunning(false);
        }
    }
    SetupGuard(const SetupGuard&) = delete;
    SetupGuard& operator=(const SetupGuard&) = delete;

private:
    TformQuandor& window_;
    bool active_ = true;
};

}  // namespace

// The engine procedures: C functions whose addresses "init" registers.
extern "C" {
static void RNVPreVSTProc(const RNVBuffers* buffers) {
    // The checks run in order, so free search wins over calibration and calibration over the
    // trigger test; an ordinary measurement does nothing here.
    RunProcedure("TformQuandor::RNVPreVSTProc", [buffers](TformQuandor& w) {
        if (w.FreeSearchMode.load()) {
            w.GetEngine().SoundFreeSearchSignalGenerator(*buffers);
        } else if (w.GetEngine().CalibrationMode.load() != 0) {
            w.GetEngine().CalibrationSignalProc(*buffers);
        } else if (w.TriggerTestMode.load()) {
            w.GetEpoches().CountTriggersOut(*buffers);
        }
    });
}
static void RNVPostVSTProc(const RNVBuffers* buffers) {
    RunProcedure("TformQuandor::RNVPostVSTProc", [buffers](TformQuandor& w) {
        // Clipping of the played signal is checked only while free search or calibration plays.
        if (w.FreeSearchMode.load() || w.GetEngine().CalibrationMode.load() != 0) {
            w.GetEngine().SoundClipDetector(*buffers);
        }
    });
}
static void RNVMaxSearchProc(const RNVBuffers* buffers) {
    RunProcedure("TformQuandor::RNVMaxSearchProc", [buffers](TformQuandor& w) { w.GetEngine().MaxSearch(*buffers); });
}
static void RNVRecPreVSTProc(const RNVBuffers* buffers) {
    RunProcedure("TformQuandor::RNVRecPreVSTProc", [buffers](TformQuandor& w) {
        // During calibration, recorded clipping is left to the calibration hook instead.
        if (w.GetEngine().CalibrationMode.load() == 0) {
            w.GetClipFlags().Record(*buffers);
        }
    });
}
static void RNVRecPostVSTProc(const RNVBuffers* buffers) {
    RunProcedure("TformQuandor::RNVRecPostVSTProc", [buffers](TformQuandor& w) {
        // The calibration mode is read once, so the check and the hook see the same value.
        const int mode = w.GetEngine().CalibrationMode.load();
        if (mode != 0 && w.Hooks().calibrationRecord) {
            w.Hooks().calibrationRecord(*buffers, mode);
        }
    });
}
static void RNVBufferDoneProc(const RNVBuffers* buffers) {
    RunProcedure("TformQuandor::RNVBufferDoneProc", [buffers](TformQuandor& w) {
        // Free search and ordinary measurement both hand the buffers to the epoch store;
        // calibration skips them, and the trigger test only counts incoming triggers.
        if (w.FreeSearchMode.load()) {
            w.GetEpoches().SoundProc(*buffers, false);
        } else if (w.GetEngine().CalibrationMode.load() != 0) {
            return;
        } else if (w.TriggerTestMode.load()) {
            w.GetEpoches().CountTriggersIn(*buffers);
        } else {
            w.GetEpoches().SoundProc(*buffers, false);
        }
    });
}
static void RNVNotifyProc(void) {
    RunProcedure("TformQuandor::RNVNotifyProc", [](TformQuandor& w) {
        // Free search plays no sequence, so finished stimuli are not counted.
        if (!w.FreeSearchMode.load()) {
            w.StimulusDone();
        }
    });
}
}

// The table holds plain function addresses; which window they act on depends only on
// BindProcedures.
engine::EngineProcedures TformQuandor::Procedures() const {
    engine::EngineProcedures procedures;
    procedures.PreVST = &RNVPreVSTProc;
    procedures.PostVST = &RNVPostVSTProc;
    procedures.RecPreVST = &RNVRecPreVSTProc;
    procedures.RecPostVST = &RNVRecPostVSTProc;
    procedures.BufferDone = &RNVBufferDoneProc;
    procedures.MaxSearch = &RNVMaxSearchProc;
    procedures.Notify = &RNVNotifyProc;
    return procedures;
}

void BindProcedures(TformQuandor* window) { procedureTarget.store(window, std::memory_order_release); }

// Unbinds only while this window is still the bound one, so a window bound later stays bound.
void UnbindProcedures(TformQuandor* window) {
    TformQuandor* expected = window;
    procedureTarget.compare_exchange_strong(expected, nullptr);
}

// What the main window does with every drained epoch.
class RunDrainHost : public IEpochDrainHost {
public:
    explicit RunDrainHost(TformQuandor& window) : w_(window) {}
    // Search and free search keep no document entries, so nothing is marked for their epochs.
    void MarkDone(const engine::TQDEpoche& epoch) override {
        if (w_.FreeSearchMode.load() || w_.GetState() == rsSearch) {
            return;
        }
        // An epoch that came back from the file for a continued run is done already: its entry keeps
        // the thresholds stored with it.
        if (epoch.EpocheIndex < common::CountXMLEpoches(w_.xml, true)) {
            return;
        }
        std::vector<double> thresholds;
        // A newly done epoch stores the thresholds in effect when it is drained.
        for (int c = 0; c < w_.Epoches.GetChannelCount(); ++c) {
            thresholds.push_back(w_.Epoches.GetThreshold(c));
        }
        common::SetXMLEpocheDone(w_.xml, epoch.EpocheIndex, true, thresholds);
    }
    void DetectSpikes(const engine::TQDEpoche& epoch) override { w_.Spikes.DetectSpikes(epoch); }
    // The drained epoch is released right after it is shown, before the windows are updated.
    void ShowEpoche(std::unique_ptr<engine::TQDEpoche> epoch) override {
        if (w_.WindowsExist() && w_.hooks_.showDrainedEpoche) {
            w_.hooks_.showDrainedEpoche(*epoch);
        }
        epoch.reset();
        w_.UpdateAnalysisAndClusterWindows();
    }
    void ProcessMessages() override { w_.ProcessMessages(); }
    // The drain reads this flag to stop early once Stop was clicked.
    bool StopRequested() const override { return w_.StopRequested; }
    void EpocheDrained(int epocheIndex) override {
        if (w_.EpocheDrained) {
            w_.EpocheDrained(epocheIndex);
        }
    }

private:
    TformQuandor& w_;
};

ClipFlags& TformQuandor::GetClipFlags() { return clipFlags_; }

bool TformQuandor::InitEngine(int mode) {
    // Clip flags are only set up once the engine has initialised; a failed initialisation leaves
    // them as they were.
    if (!Engine.Init(mode)) {
        return false;
    }
    // The set-up is made, not started: no recording callback runs while the map changes.
    clipFlags_.SetChannels(Engine.UsedChannels);
    return true;
}

std::vector<int>& TformQuandor::StimSequenceRef() { return stimSequence_; }
void TformQuandor::SetStimulusCounter(int counter) { stimulusCounter_.store(counter); }
void TformQuandor::SetForcedStimulus(int row) { ForcedStimulus.store(row); }

// The sequence uses the loaded stimulus repetition and random mode, drawing from the process-wide
// random source.
void TformQuandor::BuildStimulusSequence(std::vector<int>& sequence, int count, int first) {
    app::BuildStimulusSequence(sequence, count, first, stimuli_.StimulusRepetition, stimuli_.RandomMode != 0,
                               common::ProcessRandom());
}

// ---- Run, Pause, Stop --------------------------------------------------------------------------------------

void TformQuandor::btnRunClick() {
    // Free search, a set-up in progress and a running run all ignore the click, so runs never
    // start twice.
    if (State == rsFreeSearch || State == rsFreeSearchIdle || setupRunning_ || runActive_) {
        return;
    }
    try {
        // The counts decide the case below: done is the number of epochs marked done, all is the
        // number of entries.
        const int done = common::CountXMLEpoches(xml, true);
        const int all = common::CountXMLEpoches(xml, false);
        if (State == rsTemplate) {
            // A fixed result folder skips the question; otherwise the proposal comes from the
            // command line's "subpath", then from the last subpath in the ini.
            if (!FixResultPath.empty()) {
                ResultPath = ResultFolders::FixedResultFolder(ResultPathRoot, FixResultPath);
                Epoches.SetResultPath(ResultPath);
            } else {
                std::string proposal = ArgumentValue(ExternalParams, "subpath");
                if (proposal.empty()) {
                    proposal = Ini->ReadString("Settings", "LastSubPath", "");
                }
                platform::InputRequest request;
                request.caption = "Subpath";
                request.prompt = "Please enter a subdirectory for the results";
                request.value = proposal;
                const std::optional<std::string> answer = platform::CurrentPrompter().InputQuery(request);
                // Cancelling the question starts nothing and makes no folder.
                if (!answer) {
                    return;
                }
                Ini->WriteString("Settings", "LastSubPath", *answer);
                MakeResultFolder(*answer);
            }
            StartMeasurement(false);
        } else if (State == rsResult && done < all) {
            // Throws before anything is touched when a later result of the same folder relies on
            // epochs the run would overwrite; the catch below shows the message.
            RefuseToOverwriteSavedEpochs(done);
            // An appended document already holds its extended model and epochs; otherwise the
            // measurement is loaded again and its epochs read back without spike detection.
            if (!Appended) {
                if (!LoadMeasurement("", 2)) {
                    return;
                }
                LoadEpoches(0);
            }
            Spikes.Clear();
            if (hooks_.resetSpikeWindow) {
                hooks_.resetSpikeWindow();
            }
            // The run continues at the first undone presentation; with 40 done, it plays sequence
            // entry 40 next.
            stimulusCounter_.store(done);
            OpenEpochFilesForContinuing(done);
            // −1 means the run never started, so the loaded result is put back as it was.
            if (StartMeasurement(true) == -1) {
                RestoreLoadedResult();
            }
        } else if (State == rsStopped && done < all) {
            // Epochs queued here came back from the file in a review; their spikes are stored already, so
            // the continued run drains only the epochs it cuts.
            for (bool empty = false; Epoches.PopEpoche(empty) != nullptr;) {
            }
            OpenEpochFilesForContinuing(done);
            if (StartMeasurement(true) == -1) {
                Epoches.CloseFiles();
            }
        }
    } catch (const std::exception& error) {
        ShowError(error.what());
    }
}

// The epoch files are opened at the end of the done epochs, and anything past them is cut. An
// epoch takes channels·samples·4 bytes. For example, with 2 channels of 1000 samples (8000 bytes
// each), a cut of 20000 bytes reports 2 whole epochs and 4000 bytes of a partial one.
void TformQuandor::OpenEpochFilesForContinuing(int done) {
    const auto epochBytes = static_cast<std::uintmax_t>(Epoches.GetChannelCount()) *
                            static_cast<std::uintmax_t>(Epoches.GetSampleCount()) * sizeof(float);
    const std::uintmax_t cut = Epoches.OpenFiles(Engine.SaveProbeMic, done);
    const std::uintmax_t unsaved = epochBytes == 0 ? 0 : cut / epochBytes;
    if (unsaved > 0) {
        ShowMessage("The epoch file held " + std::to_string(unsaved) + " epochs past the " + std::to_string(done) +
                    " of this result, recorded by a run that was not saved. They were cut off, so that the "
                    "continued epochs follow the result's own.");
    }
    if (const std::uintmax_t part = cut - unsaved * epochBytes; part > 0) {
        ShowMessage("The epoch file ended in " + std::to_string(part) +
                    " bytes of an incomplete epoch. They were cut off, so that the continued epochs follow the "
                    "whole ones.");
    }
}

void TformQuandor::RefuseToOverwriteSavedEpochs(int done) const {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(ResultPath + engine::EpochFileName, error);
    // When the size cannot be read, or the file holds no epochs past the done ones, there is
    // nothing to protect.
    if (error || common::EpochsInFile(bytes, Epoches.GetChannelCount(), Epoches.GetSampleCount()) <= done) {
        return;
    }
    const ResultDocument relying = ResultFolders::DocumentRelyingOnEpochsPast(ResultPath, done);
    // Index 0 means no other document of the folder relies on the later epochs.
    if (relying.Index == 0) {
        return;
    }
    const std::string name = std::filesystem::path(relying.FileName).filename().string();
    throw platform::VxError("This result marks " + std::to_string(done) + " epochs done, but the result '" + name +
                            "' of its folder relies on the epochs recorded after them. A continued run would "
                            "overwrite them: load '" + name + "' to continue the measurement.");
}

void TformQuandor::RestoreLoadedResult() {
    // Nothing was recorded: the result is read from the document and its epoch file again, so that its
    // spikes, its state and its marker are those it had before Run.
    Epoches.CloseFiles();
    // Read before the reload, which clears the marker, so it can be set back afterwards.
    const bool modified = modified_;
    if (!LoadMeasurement("", common::kLoadReread)) {
        return;
    }
    LoadEpoches(0);
    SetState(rsResult);
    SetModified(modified, true);
}

// Returns −1 when the engine could not be set up, 1 when the run ended paused, and 0 when it ended
// otherwise, including when nothing was left to play. Exceptions leave with the epoch timer
// stopped and the epoch files closed.
int TformQuandor::StartMeasurement(bool continueRun) {
    assert(!runActive_ && "runs never nest");
    if (runActive_) {
        return -1;
    }
    SetupGuard setup(*this);
    // All presentations already cut: nothing is read past the sequence.
    if (continueRun && stimulusCounter_.load() >= static_cast<int>(stimSequence_.size())) {
        Epoches.CloseFiles();
        SetState(rsStopped);
        return 0;
    }
    bool ready = false;
    try {
        // A failed initialisation is undone before the exception leaves, so no engine stays half
        // set up.
        ready = InitEngine(engine::imMeasurement);
    } catch (...) {
        HideWait();
        Engine.Exit();
        throw;
    }
    if (!ready) {
        return -1;
    }
    // From here every return and every exception hides the wait window.
    struct HideWaitAtEnd {
        TformQuandor& w;
        ~HideWaitAtEnd() { w.HideWait(); }
    } hideWait{*this};
    // Set only after the engine is initialised; the guard below clears it on every exit, so a
    // later Run or Pause is not refused.
    runActive_ = true;
    struct RunEnd {
        bool& active;
        ~RunEnd() { active = false; }
    } runEnd{runActive_};
    try {
        SetState(rsMeasuring);
        StopRequested = false;
        SetModified(true, false);
        ForcedStimulus.store(-1);
        // A new run starts at presentation 0 with a freshly built sequence over all stimuli; a
        // continued run keeps its counter and sequence.
        if (!continueRun) {
            stimulusCounter_.store(0);
            BuildStimulusSequence(stimSequence_, static_cast<int>(stimuli_.Stimuli.size()), 0);
        }
        if (!Engine.Prepare(engine::PrepareSequence)) {
            return -1;
        }
        // Only a new run adds epoch entries and creates the files; a continued run uses the files
        // OpenEpochFilesForContinuing opened.
        if (!continueRun) {
            ShowWait("Creating data structures, this may take a while ...");
            common::AddXMLEpoches(xml, stimSequence_, nullptr, RepetitionSequence);
            Epoches.CreateFiles(Engine.SaveProbeMic);
            HideWait();
        }
        UpdateProgress();
        EnableEpocheTimer(true);
        // Released before Start, so Pause and Stop are accepted while the engine runs.
        setup.Release();
        if (RunEngineReady) {
            RunEngineReady();
        }
        // A run waits only if the engine started; the engine is shut down in either case.
        if (Engine.Start(0)) {
            RunWait();
            if (RunWaitEnded) {
                RunWaitEnded();
            }
        }
        Engine.Exit();
        // btnPauseClick sets the paused state before it stops the engine, which is how the run's
        // end tells a pause from a stop.
        const bool paused = State == rsPaused;
        FinishRun(paused);
        return paused ? 1 : 0;
    } catch (...) {
        EnableEpocheTimer(false);
        Epoches.CloseFiles();
        throw;
    }
}

void TformQuandor::FinishRun(bool paused) {
    // The timer stops first, so the drain below is the only one running.
    EnableEpocheTimer(false);
    // Every epoch cut is written and queued, and then marked done before the files are closed.
    Epoches.Flush();
    EpochStoreQueue queue(Epoches);
    RunDrainHost host(*this);
    EpochDrain(queue, host).DrainAll();
    if (!paused) {
        // A paused run keeps its files open for resuming; Stop closes them after draining.
        Epoches.CloseFiles();
        SetState(rsStopped);
    }
    // A resumed run continues at the first presentation not yet cut.
    stimulusCounter_.store(Epoches.EpochCounter.load());
    // A recording failure closes the files and stops even a paused run, so it cannot be resumed.
    if (Epoches.HasRecordingFailed()) {
        const std::string message = Epoches.GetRecordingErrorText() +
                                    ". The run was stopped; the epochs recorded up to there are kept.";
        Epoches.CloseFiles();
        SetState(rsStopped);
        ShowError(message);
    }
    SetState(-1);
    // The analysis windows were last shown while the engine ran: shown again, their controls follow the
    // stopped engine.
    UpdateAnalysisWindows();
}

void TformQuandor::RunWait() {
    // A local event loop keeps the window responsive while the engine runs. Every 2 ms the engine
    // is polled, and the loop ends when it reports the run over or polling throws.
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop, &poll] {
        bool ended = true;
        try {
            Engine.PollWait(ended);
        } catch (const std::exception& error) {
            platform::DebugOutput(std::string("TformQuandor::RunWait: ") + error.what());
            ended = true;
        }
        // The epoch store's failure flag stops the run on the GUI thread.
        if (!ended && Epoches.HasRecordingFailed() && !StopRequested) {
            btnStopClick();
        }
        if (ended) {
            poll.stop();
            loop.quit();
        }
    });
    poll.start();
    loop.exec();
}

void TformQuandor::btnPauseClick() {
    // While a run is being set up, a click would reach an engine that is not started yet.
    if (setupRunning_) {
        return;
    }
    QAction* pause = Action("btnPause");
    if (pause != nullptr) {
        // Disabled while the click is handled; the state update afterwards decides whether it is
        // enabled again.
        pause->setEnabled(false);
    }
    try {
        if (State == rsMeasuring) {
            SetState(rsPaused);
            Engine.Stop();
        } else if (State == rsPaused && !runActive_ && !setupRunning_) {
            // Resuming runs the whole continued run from here, returning only after it ends or
            // pauses again.
            StartMeasurement(true);
        }
    } catch (const std::exception& error) {
        SetState(-1);
        ShowError(error.what());
        return;
    }
    SetState(-1);
}

void TformQuandor::btnStopClick() {
    // Free search has its own stop, and a set-up in progress has no started engine to stop.
    if (State == rsFreeSearch || State == rsFreeSearchIdle || setupRunning_) {
        return;
    }
    if (hooks_.freeSearchPlot) {
        hooks_.freeSearchPlot();
    }
    // When the engine refuses to stop, nothing else changes.
    if (Engine.IsLoaded() && Engine.IsStarted() && !Engine.Stop()) {
        return;
    }
    StopRequested = true;
    // Restores the rates only if a trigger test changed them.
    RestoreRatesAfterTriggerTest();
    // Search keeps no document or files: the store and the spikes are emptied, and the window
    // returns to the template.
    if (State == rsSearch) {
        EnableEpocheTimer(false);
        ForcedStimulus.store(-1);
        Spikes.Clear();
        Epoches.Clear();
        SetState(rsTemplate);
        // The windows show the emptied store.
        if (hooks_.resetSpikeWindow) {
            hooks_.resetSpikeWindow();
        }
        UpdateAnalysisAndClusterWindows();
        return;
    }
    // A paused run was left with open files by FinishRun, so its queued epochs are drained and the
    // files closed here.
    if (State == rsPaused) {
        EpochStoreQueue queue(Epoches);
        RunDrainHost host(*this);
        EpochDrain(queue, host).DrainAll();
        Epoches.CloseFiles();
    }
    SetState(rsStopped);
}

// ---- search, trigger test, free search -----------------------------------------------------------------

void TformQuandor::btnSearchClick() {
    // Search is offered only on a loaded template with no run or set-up going.
    if (!WindowsExist() || State != rsTemplate || setupRunning_ || runActive_) {
        return;
    }
    if (hooks_.freeSearchPlot) {
        hooks_.freeSearchPlot();
    }
    if (!hooks_.selectParameters || !hooks_.createSearchPlot) {
        return;
    }
    const auto chosen = hooks_.selectParameters(stimuli_.Parameters.Names, false);
    if (!chosen) {
        return;
    }
    if (!IsSearchPairUsable(stimuli_.Stimuli, chosen->first, chosen->second)) {
        throw platform::VxError(kSearchPairRefused);
    }
    // A search plot that cannot be created ends the search before the engine is touched.
    if (!hooks_.createSearchPlot(*this, chosen->first, chosen->second)) {
        return;
    }
    {
        // The scope releases the set-up flag right after initialisation, whether it succeeded,
        // failed or threw.
        SetupGuard setup(*this);
        try {
            if (!InitEngine(engine::imMeasurement)) {
                return;
            }
        } catch (...) {
            HideWait();
            Engine.Exit();
            throw;
        }
    }
    SetState(rsSearch);
    // With counter −1 and an empty sequence, StimulusDone raises the counter to 0, which is not
    // below the size 0, so the engine thread never requests a next stimulus; rows change only
    // through PlaySearchRow.
    stimulusCounter_.store(-1);
    stimSequence_.clear();
    PlaySearchRow(0, false);
    EnableEpocheTimer(true);
    if (hooks_.stimulusSelectRow) {
        hooks_.stimulusSelectRow(0);
    }
}

// Plays one stimulus row in search. The epoch timer and the search controls are off during the
// switch, and the guard below turns them on again on every exit.
void TformQuandor::PlaySearchRow(int row, bool mark) {
    if (!WindowsExist()) {
        return;
    }
    EnableEpocheTimer(false);
    if (hooks_.searchControlsEnabled) {
        hooks_.searchControlsEnabled(false);
    }
    struct Reenable {
        TformQuandor& w;
        ~Reenable() {
            w.EnableEpocheTimer(true);
            if (w.hooks_.searchControlsEnabled) {
                w.hooks_.searchControlsEnabled(true);
            }
        }
    } reenable{*this};
    // The store is emptied so the epochs shown belong only to the new row.
    Epoches.Clear();
    if (hooks_.stimulusSelectRow) {
        hooks_.stimulusSelectRow(row);
    }
    if (mark && hooks_.searchPlotMark) {
        hooks_.searchPlotMark(row);
    }
    // The row changes inside Restart while the engine is paused (SetForcedStimulus).
    Engine.Restart(row);
}

void TformQuandor::CheckTriggerTest() const {
    // The test gives the spike store the engine's sample rate, which a store holding spikes refuses.
    if (!Spikes.IsEmpty()) {
        throw platform::VxError("Sanplerate cannot be changed if spikes are stored");
    }
}

void TformQuandor::StartTriggerTest() {
    CheckTriggerTest();
    // The loaded template's (or result's) rates come back when the test is stopped.
    ratesBeforeTriggerTest_ = RatesBeforeTriggerTest{stimuli_.SampleRate, Spikes.GetSampleRate() * Spikes.GetDivider(),
                                                     Spikes.GetDivider(), Spikes.GetSpikeLengthSamples()};
    Epoches.TriggersIn.store(0);
    stimulusCounter_.store(0);
    stimuli_.SampleRate = Engine.SampleRate;
    // The test uses the engine's rate with divider 1.
    Spikes.SetSampleRate(Engine.SampleRate, 1);
    SetupGuard setup(*this);
    if (!InitEngine(engine::imTriggerTest)) {
        throw platform::VxError("error initializing RNV!");
    }
    SetState(rsSearch);
    if (!Engine.PrepareTriggerTest()) {
        throw platform::VxError("error preparing trigger test!");
    }
    // Released only once the engine is prepared; a throw above releases it through the destructor.
    setup.Release();
    Engine.Start(-1);
}

void TformQuandor::RestoreRatesAfterTriggerTest() {
    if (!ratesBeforeTriggerTest_) {
        return;
    }
    // Clears the saved rates while taking them, so a second Stop restores nothing.
    const RatesBeforeTriggerTest rates = *std::exchange(ratesBeforeTriggerTest_, std::nullopt);
    stimuli_.SampleRate = rates.stimulusRate;
    Spikes.SetSampleRate(rates.spikeDeviceRate, rates.spikeDivider);
    Spikes.SetSpikeLengthSamples(rates.spikeLengthSamples);
}

void TformQuandor::btnFreeSearchClick() {
    if (setupRunning_ || runActive_) {
        return;
    }
    if (InitFreeSearch() && hooks_.openFreeSearch) {
        hooks_.openFreeSearch();
    }
}

bool TformQuandor::InitFreeSearch() {
    if (!WindowsExist()) {
        return false;
    }
    // Settings that refuse leave the measurement as it was; so does Cancel to saving its changes.
    if (!Engine.ReadSettings(true, false) || AskSaveChanges() == platform::IDCANCEL) {
        return false;
    }
    ClearDocument();
    ForcedStimulus.store(-1);
    stimuli_.SampleRate = Engine.SampleRate;
    stimuli_.StimulusRepetition = 1;
    stimuli_.RandomMode = 0;
    Spikes.SetSampleRate(Engine.SampleRate, 1);
    // The free-search lengths are given in milliseconds and the store takes seconds. The trigger
    // distance is rate times length; for example, 48000 Hz and 500 ms give 24000 samples.
    Epoches.EpocheLength = Engine.FreeSearchRepetitionPeriodMs / 1000.0;
    Epoches.PreStimulus = Engine.FreeSearchPreStimLengthMs / 1000.0;
    Epoches.TriggerDistance = static_cast<int>(Engine.SampleRate * Epoches.EpocheLength);
    // The engine is shut down before it is set up again for free search.
    Engine.Exit();
    {
        SetupGuard setup(*this);
        if (!InitEngine(engine::imFreeSearch)) {
            return false;
        }
    }
    const int n = static_cast<int>(Engine.HWChannels.GetElectrodeIndices().size());
    // A mismatch between electrodes and input channels is only reported; the store is still sized
    // by electrodes.
    if (n != static_cast<int>(Engine.ChannelsIn.size())) {
        ShowMessage("error B TformQuandor::InitFreeSearch");
    }
    Epoches.SetSize(n, Epoches.TriggerDistance);
    Spikes.SetChannelCount(n);
    if (hooks_.freeSearchStrips) {
        hooks_.freeSearchStrips(n);
    }
    for (int i = 0; i < n; ++i) {
        SetThreshold(i, common::ReadIniDouble(*Ini, "Settings", "Threshold_" + std::to_string(i), 0.4), false);
    }
    // Free search plays one stimulus with a single level column at 0 dB. Its length is the
    // stimulus length in samples; for example, 100 ms at 48000 Hz give 4800.
    stimuli_.LevelColumns = 1;
    stimuli_.Parameters.RegisterParameter("Level_1", "dB", false, false);
    stimuli_.Stimuli.emplace_back(
        "Stim", "dummy", static_cast<std::int64_t>(Engine.FreeSearchStimLengthMs * static_cast<double>(Engine.SampleRate) / 1000),
        std::vector<double>{0.0}, std::vector<std::string>{""});
    if (hooks_.prepareWindows) {
        hooks_.prepareWindows(n);
    }
    return true;
}

// ---- engine thread and epoch timer ---------------------------------------------------------------------

void TformQuandor::StimulusDone() {
    // fetch_add returns the old value, so counter is the number finished. With a sequence of 10,
    // the ninth finished stimulus gives 9 < 10 and requests the next one; the tenth gives 10 and
    // requests none.
    const int counter = stimulusCounter_.fetch_add(1) + 1;
    // Runs on the engine thread: it only raises a flag, and the epoch timer loads the next
    // stimulus on the GUI thread.
    if (!TriggerTestMode.load() && counter < static_cast<int>(stimSequence_.size())) {
        NextStimulus.store(true);
    }
}

bool TformQuandor::UpdateProgress() {
    if (!WindowsExist()) {
        return false;
    }
    const int c = stimulusCounter_.load();
    const int a = static_cast<int>(stimuli_.Stimuli.size());
    // The caption is set only when stimuli exist; the row is selected from the counter and the
    // sequence.
    if (hooks_.stimulusCaption && a > 0) {
        hooks_.stimulusCaption(ProgressText(c, RepetitionSequence, stimuli_.StimulusRepetition, a));
    }
    if (hooks_.stimulusSelectRow) {
        hooks_.stimulusSelectRow(ProgressRow(c, stimSequence_));
    }
    if (Engine.IsInitialized()) {
        // One xrun is tolerated; a second stops the run, and false tells the epoch timer not to
        // load the next stimulus.
        if (const engine::XRunCounts xruns = Engine.GetXRunCounts(); xruns.total > 1) {
            btnStopClick();
            ShowError(xruns.StopMessage(), nullptr);
            return false;
        }
    }
    return true;
}

void TformQuandor::EnableEpocheTimer(bool on) {
    // Remembers whether the timer should run, because the timer handler stops it while working and
    // restarts it only when this is still set.
    epocheTimerKeep_ = on;
    if (on) {
        EpocheTimer->start();
    } else {
        EpocheTimer->stop();
    }
}

void TformQuandor::EpocheTimerTimer() {
    if (!IsRunning() || !WindowsExist()) {
        return;
    }
    // Stopped while epochs are drained, so its timeouts do not run this handler again while the
    // drain processes messages.
    EpocheTimer->stop();
    try {
        ProcessFinishedEpoches();
        QThread::msleep(1);
        // The flag is cleared as it is read, so a trigger error is reported once; free search is
        // stopped through its own hook.
        if (Epoches.TriggerError.exchange(false)) {
            const int xruns = Engine.GetXRuns();
            if (FreeSearchMode.load() && hooks_.stopFreeSearch) {
                hooks_.stopFreeSearch();
            } else {
                btnStopClick();
            }
            ShowError("A trigger error occurred (jitter: " + Epoches.GetTriggerErrorText() +
                      ", xruns: " + std::to_string(xruns) + "). The measurement was stopped!.");
            return;
        }
        // Any error code from 1 upward stops the run; the code is cleared before stopping so it is
        // shown only once.
        if (const int e = Epoches.FirstTriggerError.load(); e >= 1) {
            Epoches.FirstTriggerError.store(0);
            if (FreeSearchMode.load() && hooks_.stopFreeSearch) {
                hooks_.stopFreeSearch();
            } else {
                btnStopClick();
            }
            ShowError("The first trigger could not be found (error " + std::to_string(e) +
                      ") . The measurement was stopped! Please check your hardware!");
            return;
        }
        // The flag is cleared as it is read; the stimulus loads only after the progress update
        // found no xrun stop.
        if (NextStimulus.exchange(false)) {
            if (!UpdateProgress()) {
                return;
            }
            Engine.LoadStimuli();
        }
        // A stop or pause during the work above leaves the timer off.
        if (epocheTimerKeep_ && IsRunning()) {
            EpocheTimer->start();
        }
    } catch (const std::exception& error) {
        platform::DebugOutput(error.what());
        ShowError(error.what());
    }
}

bool TformQuandor::ProcessFinishedEpoches() {
    // The drain is built anew on each call, over the window's epoch store and host.
    EpochStoreQueue queue(Epoches);
    RunDrainHost host(*this);
    return EpochDrain(queue, host).ProcessFinishedEpoches();
}

}  // namespace vorlix::app
