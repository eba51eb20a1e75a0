// The live-output windows of the main window: the free-search window, and the engine-thread routing of
// clip flags and recorded blocks to it and to the calibration dialogs.
#pragma once

#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

#include "platform/abi/engine_abi.h"
#include "windows/IFreeSearchHost.h"

namespace vorlix::dialogs {
class TformCalibration;
class TformCalibrationCalibrator;
}  // namespace vorlix::dialogs

namespace vorlix::windows {
class TformSearchFree;
}

namespace vorlix::app {

class AnalysisWindows;
class TformQuandor;

/// Where the engine threads hand clip flags and recorded blocks. Each target is published once,
/// before the engine can call, and cleared only after the engine was unloaded.
struct LiveOutputTargets {
    std::atomic<windows::TformSearchFree*> freeSearch{nullptr};
    std::atomic<dialogs::TformCalibration*> calibration{nullptr};
    std::atomic<dialogs::TformCalibrationCalibrator*> calibrator{nullptr};
};

/// Registers the free-search window with the main window's fixed windows and fills the hooks of free
/// search (open, stop, noise band, strips) and of the engine threads (clip flags, recorded blocks).
class LiveOutputWindows : public windows::IFreeSearchHost {
public:
    /// Fills the main window's hooks; the window is made with the fixed windows. The calibration
    /// dialogs take the manual calibration's clip flag and the calibrator's recorded blocks.
    static std::shared_ptr<LiveOutputWindows> Register(TformQuandor& main, std::shared_ptr<AnalysisWindows> analysis,
                                                      dialogs::TformCalibration& calibration,
                                                      dialogs::TformCalibrationCalibrator& calibrator);
    /// Engine thread: one recorded block in a calibration mode; mode 2 goes to the FFT editor's slot
    /// (dropped while unset), any other mode to the calibrator.
    static void RouteRecord(TformQuandor& main, const LiveOutputTargets& targets, const RNVBuffers& buffers, int mode);

    /// Made by Register; use Register.
    LiveOutputWindows(TformQuandor& main, std::shared_ptr<AnalysisWindows> analysis);

    void SetForcedStimulus(int row) override;
    void EndFreeSearchMode() override;
    void HideSpikeWaveforms() override;
    void ShowWait(const std::string& text) override;
    void HideWait() override;

    /// The free-search window (null until the fixed windows are made).
    QPointer<windows::TformSearchFree> formSearchFree;
    /// The engine threads' targets.
    std::shared_ptr<LiveOutputTargets> targets = std::make_shared<LiveOutputTargets>();

private:
    TformQuandor& main_;
    std::shared_ptr<AnalysisWindows> analysis_;
};

}  // namespace vorlix::app
