// The pieces of a run against the real engine library, its Simulation driver and the plug-ins: an
// install tree with a settings profile, a main window that implements the run side, the engine
// procedures that hand buffers to the wrapper and the epoch store, and the GUI thread's run loop.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "EngineFakes.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/TQDFilters.h"
#include "common/model/TQDSpikes.h"
#include "common/model/TQDStimuli.h"
#include "engine/IRunHost.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"

namespace vorlix::engine::test {

/// The main window's run side: the stimulus set, the sequence, the flags the callbacks set.
class FakeRunHost : public IRunHost {
public:
    explicit FakeRunHost(const std::string& profile)
        : mainIni(profile + "Vorlix.ini"), filters(profile + "filters.ini", mainIni) {}

    bool IsFreeSearchMode() const override { return freeSearch.load(); }
    int StimulusCounter() const override { return stimulusCounter.load(); }
    int GetStimulusIndex(int epoch) const override {
        return epoch >= 0 && static_cast<std::size_t>(epoch) < sequence.size() ? sequence[static_cast<std::size_t>(epoch)]
                                                                               : -1;
    }
    int GetRepetitionIndex(int epoch) const override { return epoch; }
    std::int64_t FreeSearchPosition() const override { return freeSearchPosition.load(); }
    double SampleRateDivider() const override { return divider; }
    double StimulusSampleRate() const override { return stimuli.SampleRate; }

    common::TQDStimuli& Stimuli() override { return stimuli; }
    common::TQDFilters& Filters() override { return filters; }
    const std::vector<int>& StimSequence() const override { return sequence; }
    EngineProcedures Procedures() const override { return procedures; }
    void SetTriggerTestMode(bool value) override { triggerTest.store(value); }
    void SetFreeSearchMode(bool value) override { freeSearch.store(value); }
    bool WindowsExist() const override { return windowsExist.load(); }
    void RaiseClip(bool freeSearchWindow) override { (freeSearchWindow ? freeSearchClip : calibrationClip).store(1); }
    bool IsBatchActive() const override { return batchActive; }
    bool InSituCalibrationRequired() const override { return inSituRequired; }
    void WarnHiPass() override { ++hiPassWarnings; }
    int ExecuteFFTEditor(int output, int mode) override {
        editorCalls.push_back({output, mode});
        return editorResults.empty() ? ModalResultOk : editorResults[(editorCalls.size() - 1) % editorResults.size()];
    }
    void SetNoiseParameters(double low, double high, int total) override {
        noiseLow = low;
        noiseHigh = high;
        noiseTotal = total;
    }
    void ShowWarning(const std::string& message) override { warnings.push_back(message); }
    void ShowWait(const std::string& text) override { waitTexts.push_back(text); }
    void HideWait() override { ++waitHidden; }
    bool LevelDebug() const override { return false; }

    platform::IniFile mainIni;
    common::TQDFilters filters;
    common::TQDStimuli stimuli;
    std::vector<int> sequence;
    EngineProcedures procedures;
    double divider = 1;
    std::atomic<bool> freeSearch{false};
    std::atomic<bool> triggerTest{false};
    std::atomic<bool> windowsExist{false};
    std::atomic<bool> nextStimulus{false};
    std::atomic<int> stimulusCounter{0};
    std::atomic<int> freeSearchClip{0};
    std::atomic<int> calibrationClip{0};
    std::atomic<std::int64_t> freeSearchPosition{0};
    bool batchActive = false;
    bool inSituRequired = false;
    int hiPassWarnings = 0;
    std::vector<std::pair<int, int>> editorCalls;
    std::vector<int> editorResults;
    double noiseLow = 0;
    double noiseHigh = 0;
    int noiseTotal = 0;
    std::vector<std::string> warnings;
    std::vector<std::string> waitTexts;
    int waitHidden = 0;
};

/// The objects the engine procedures reach; set while a fixture lives.
struct RunTarget {
    QDRNV* rnv = nullptr;
    TQDEpoches* store = nullptr;
    FakeRunHost* host = nullptr;
};
inline std::atomic<RunTarget*> currentTarget{nullptr};

/// The main window's procedures as the engine calls them: nothing may cross back into the engine.
struct Procedures {
    static void PreVST(const RNVBuffers* buffers) {
        RunTarget* t = currentTarget.load();
        if (t->host->freeSearch.load()) {
            t->rnv->SoundFreeSearchSignalGenerator(*buffers);
        } else if (t->rnv->CalibrationMode.load() != 0) {
            t->rnv->CalibrationSignalProc(*buffers);
        } else if (t->host->triggerTest.load()) {
            t->store->CountTriggersOut(*buffers);
        }
    }
    static void PostVST(const RNVBuffers* buffers) {
        RunTarget* t = currentTarget.load();
        if (t->host->freeSearch.load() || t->rnv->CalibrationMode.load() != 0) {
            t->rnv->SoundClipDetector(*buffers);
        }
    }
    static void RecPostVST(const RNVBuffers*) {}
    static void BufferDone(const RNVBuffers* buffers) {
        RunTarget* t = currentTarget.load();
        t->store->SoundProc(*buffers, t->host->triggerTest.load());
    }
    static void MaxSearch(const RNVBuffers* buffers) { currentTarget.load()->rnv->MaxSearch(*buffers); }
    static void Notify() {
        RunTarget* t = currentTarget.load();
        if (t->host->freeSearch.load()) {
            return;
        }
        t->host->stimulusCounter.fetch_add(1);
        if (!t->host->triggerTest.load()) {
            t->host->nextStimulus.store(true);
        }
    }
};

/// The settings files of a profile folder.
struct ProfileSettings : ISettingsOwner {
    explicit ProfileSettings(const std::string& folder)
        : main(folder + "Vorlix.ini"), calibration(folder + "calibration.ini") {}
    platform::IniFile& MainIni() override { return main; }
    platform::IniFile& CalibrationIni() override { return calibration; }
    platform::IniFile main;
    platform::IniFile calibration;
};

/// Writes the profile that matches the Simulation's default configuration into both settings files.
inline void WriteDefaultProfile(ProfileSettings& settings) { WriteDefaultProfile(settings.main, settings.calibration); }

/// Registers the procedures with the host and makes the target the one they reach.
inline void ConnectProcedures(RunTarget& target) {
    EngineProcedures& procedures = target.host->procedures;
    procedures.PreVST = &Procedures::PreVST;
    procedures.PostVST = &Procedures::PostVST;
    procedures.RecPostVST = &Procedures::RecPostVST;
    procedures.BufferDone = &Procedures::BufferDone;
    procedures.MaxSearch = &Procedures::MaxSearch;
    procedures.Notify = &Procedures::Notify;
    currentTarget.store(&target);
}

/// Points the procedures at the wrapper, epoch store and host, and loads the engine of the program folder.
inline void ConnectRun(RunTarget& target, QDRNV& rnv, TQDEpoches& store, FakeRunHost& host) {
    target.rnv = &rnv;
    target.store = &store;
    target.host = &host;
    ConnectProcedures(target);
    rnv.SetEpoches(&store);
    rnv.SetRunHost(&host);
    rnv.LoadEngine();
}

/// The demo template's twelve stimuli at `rate`, presented `presentations` times (the rows in turn) in an order
/// shuffled by `seed`, on the first two outputs and electrodes.
inline void LoadDemo(const std::string& templatePath, FakeRunHost& host, QDRNV& rnv, double rate, int presentations,
                     unsigned seed) {
    common::MeasurementDocument document;
    document.Load(templatePath);
    common::ExpandStimulusFileNames(document.Root(), platform::ExtractFileDir(templatePath));
    host.stimuli.SampleRate = rate;
    host.stimuli.LoadFromXML(document.Root(), 0.35 - 0.05, 2, common::TQDStimuli::kModeTemplate);
    host.sequence.resize(static_cast<std::size_t>(presentations));
    std::iota(host.sequence.begin(), host.sequence.end(), 0);
    for (int& row : host.sequence) {
        row %= 12;
    }
    std::shuffle(host.sequence.begin(), host.sequence.end(), std::mt19937(seed));
    rnv.TemplateOutputs = {0, 1};
    rnv.TemplateInputs = {0, 1};
}

/// The demo's epochs (0.35 s, 0.05 s before the stimulus, 0.5 s apart) and spike detection (threshold 0.3) for
/// two electrodes, written to `resultPath`.
inline void SetUpDemoStore(TQDEpoches& store, common::TQDSpikes& spikes, double rate, const std::string& resultPath) {
    store.SetSize(2, static_cast<int>(std::lround(0.35 * rate)));
    store.SetThreshold(0, 0.3);
    store.SetThreshold(1, 0.3);
    store.EpocheLength = 0.35;
    store.PreStimulus = 0.05;
    store.TriggerDistance = static_cast<int>(std::lround(0.5 * rate));
    store.SetResultPath(resultPath);
    spikes.SetChannelCount(2);
    spikes.SetSampleRate(rate, 1);
    spikes.SetSpikeWindow(0.0005, 0, 0.0025);
}

/// The GUI thread's part of a started measurement, as the epoch timer does it: every finished epoch
/// goes to onEpoch, trigger errors and a second under-run stop the run, a played presentation lets
/// the wrapper feed the engine. Returns the stop message ("" after a natural end); the engine is
/// left stopped, not exited.
template <typename OnEpoch, typename OnFeed>
std::string DriveRun(QDRNV& rnv, TQDEpoches& store, FakeRunHost& host, OnEpoch onEpoch, OnFeed onFeed) {
    auto drain = [&] {
        bool empty = false;
        while (auto epoch = store.PopEpoche(empty)) {
            onEpoch(std::move(epoch));
        }
    };
    // At the run's end every epoch cut is written and queued before the last drain, as the main window does.
    auto drainAll = [&] {
        store.Flush();
        drain();
    };
    for (;;) {
        bool ended = false;
        rnv.PollWait(ended);
        drain();
        if (store.TriggerError.exchange(false)) {
            const int xruns = rnv.GetXRuns();
            rnv.Stop();
            drainAll();
            return "A trigger error occurred (jitter: " + store.GetTriggerErrorText() + ", xruns: " +
                   std::to_string(xruns) + "). The measurement was stopped!.";
        }
        if (const int e = store.FirstTriggerError.load(); e >= 1) {
            rnv.Stop();
            drainAll();
            return "The first trigger could not be found (error " + std::to_string(e) +
                   ") . The measurement was stopped! Please check your hardware!";
        }
        if (host.nextStimulus.exchange(false)) {
            if (const XRunCounts xruns = rnv.GetXRunCounts(); xruns.total > 1) {
                rnv.Stop();
                drainAll();
                return xruns.StopMessage();
            }
            rnv.LoadStimuli();
            onFeed();
        }
        if (ended) {
            drainAll();
            return "";
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

}  // namespace vorlix::engine::test
