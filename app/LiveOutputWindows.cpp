// The live-output windows of the main window: the free-search window, and the engine-thread routing of
// clip flags and recorded blocks to it and to the calibration dialogs.
#include "app/LiveOutputWindows.h"

#include "app/AnalysisWindows.h"
#include "app/TformQuandor.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSetParameters.h"
#include "windows/TformSpikes.h"

namespace vorlix::app {

namespace {

// Calibration mode whose recorded blocks go to the FFT editor's hook instead of the calibrator.
constexpr int kSpectralCalibration = 2;

}  // namespace

// Only stores its arguments; Register does all the wiring.
LiveOutputWindows::LiveOutputWindows(TformQuandor& main, std::shared_ptr<AnalysisWindows> analysis)
    : main_(main), analysis_(std::move(analysis)) {}

std::shared_ptr<LiveOutputWindows> LiveOutputWindows::Register(TformQuandor& main,
                                                               std::shared_ptr<AnalysisWindows> analysis,
                                                               dialogs::TformCalibration& calibration,
                                                               dialogs::TformCalibrationCalibrator& calibrator) {
    // Each GUI hook holds a copy of self, so the object lives as long as those hooks do.
    auto self = std::make_shared<LiveOutputWindows>(main, std::move(analysis));
    // The engine-thread hooks (raiseClip, calibrationRecord) capture only this targets object, not
    // self.
    std::shared_ptr<LiveOutputTargets> targets = self->targets;
    // Release stores pair with the acquire loads in raiseClip and RouteRecord, so an engine thread
    // that reads a pointer also sees the object it points to.
    targets->calibration.store(&calibration, std::memory_order_release);
    targets->calibrator.store(&calibrator, std::memory_order_release);

    ChildWindowHooks& hooks = main.Hooks();
    // Until this maker runs, formSearchFree and the freeSearch target are null, so open, stop,
    // noise and free-search clip calls do nothing.
    hooks.createFixedWindows.push_back([self](TformQuandor& m) {
        auto* window = new windows::TformSearchFree(&m, m, m, *self, m.SetParametersDialog.data());
        m.AdoptFixedWindow(window);
        // The QPointer serves GUI-thread hooks and clears itself when the window dies; the atomic
        // copy is what engine threads read.
        self->formSearchFree = window;
        self->targets->freeSearch.store(window, std::memory_order_release);
    });
    hooks.openFreeSearch = [self] {
        if (self->formSearchFree) self->formSearchFree->ShowFreeSearch();
    };
    hooks.stopFreeSearch = [self] {
        if (self->formSearchFree) self->formSearchFree->btnStopClick();
    };
    hooks.setNoiseParameters = [self](double low, double high, int total) {
        if (self->formSearchFree) self->formSearchFree->SetNoiseParameters(low, high, total);
    };
    // Free search shows n electrodes: the PSTH gets n channels and the evaluation channel is the first.
    hooks.freeSearchStrips = [self, &main, before = hooks.freeSearchStrips](int channels) {
        // Whatever freeSearchStrips held when Register ran is called first. Then the PSTH is set
        // up for the new channel count when it exists, and channel 0 becomes the evaluation
        // channel.
        if (before) before(channels);
        if (self->analysis_ && self->analysis_->formPSTH) self->analysis_->formPSTH->Init(channels);
        main.SetEvaluationChannel(0);
    };
    // true aims at the free-search window, false at the calibration dialog; a null target drops
    // the clip.
    hooks.raiseClip = [targets](bool freeSearchWindow) {
        if (freeSearchWindow) {
            if (windows::TformSearchFree* window = targets->freeSearch.load(std::memory_order_acquire)) {
                window->RaiseClip();
            }
        } else if (dialogs::TformCalibration* dialog = targets->calibration.load(std::memory_order_acquire)) {
            dialog->RaiseClip();
        }
    };
    hooks.calibrationRecord = [&main, targets](const RNVBuffers& buffers, int mode) {
        RouteRecord(main, *targets, buffers, mode);
    };
    return self;
}

// Mode 2 reads the main window's FFT editor hook at the time of the call and returns even when it
// is unset, so the calibrator never gets those blocks. Any other mode, e.g. 1, goes to the
// calibrator when it is published.
void LiveOutputWindows::RouteRecord(TformQuandor& main, const LiveOutputTargets& targets, const RNVBuffers& buffers,
                                    int mode) {
    if (mode == kSpectralCalibration) {
        const ChildWindowHooks& hooks = main.Hooks();
        if (hooks.fftEditorRecord) {
            hooks.fftEditorRecord(buffers);
        }
        return;
    }
    if (dialogs::TformCalibrationCalibrator* dialog = targets.calibrator.load(std::memory_order_acquire)) {
        dialog->ProcessRecordBuffer(buffers);
    }
}

void LiveOutputWindows::SetForcedStimulus(int row) { main_.SetForcedStimulus(row); }

void LiveOutputWindows::EndFreeSearchMode() { main_.SetFreeSearchMode(false); }

// Does nothing when there are no analysis windows or no spike window.
void LiveOutputWindows::HideSpikeWaveforms() {
    if (analysis_ && analysis_->formSpikes) analysis_->formSpikes->Clear();
}

void LiveOutputWindows::ShowWait(const std::string& text) { main_.ShowWait(text); }

void LiveOutputWindows::HideWait() { main_.HideWait(); }

}  // namespace vorlix::app
