// What the engine set-ups, the stimulus streaming and the real-time procedures need of the main window.
#pragma once

#include <string>
#include <vector>

#include "engine/IRecordingHost.h"
#include "platform/abi/engine_abi.h"

namespace vorlix::common {
class TQDFilters;
class TQDStimuli;
}  // namespace vorlix::common

namespace vorlix::engine {

/// The main window's procedures whose addresses the set-ups register with the engine. They are C
/// trampolines that catch everything; null members are not registered.
struct EngineProcedures {
    RNVBufferProc PreVST = nullptr;       ///< output, before the plug-ins
    RNVBufferProc PostVST = nullptr;      ///< output, after the plug-ins
    RNVBufferProc RecPreVST = nullptr;    ///< recorded input, before the plug-ins
    RNVBufferProc RecPostVST = nullptr;   ///< recorded input, after the plug-ins (calibrations)
    RNVBufferProc BufferDone = nullptr;   ///< recorded block done
    RNVBufferProc MaxSearch = nullptr;    ///< output after the plug-ins during the level search
    RNVNotifyProc Notify = nullptr;       ///< trigger-track data played
};

/// FFT editor result that confirms an in-situ equalisation.
inline constexpr int ModalResultOk = 1;
/// FFT editor mode of the in-situ equalisation measurement.
inline constexpr int FFTEditInSitu = 3;

/// The main window during a run as the engine wrapper sees it. Calls marked "engine thread" come
/// from the engine's callback threads and must answer from atomics; all others come from the GUI thread.
class IRunHost : public IRecordingHost {
public:
    /// The stimulus set of the loaded document.
    virtual common::TQDStimuli& Stimuli() = 0;
    /// The filter definitions of the active profile.
    virtual common::TQDFilters& Filters() = 0;
    /// The presentation sequence (stimulus rows) of the measurement.
    virtual const std::vector<int>& StimSequence() const = 0;
    /// The procedures to register with "init".
    virtual EngineProcedures Procedures() const = 0;
    /// Sets the trigger-test mode flag.
    virtual void SetTriggerTestMode(bool value) = 0;
    /// Sets the stimulus row that a search plays (-1: follow the sequence); Restart calls it while the
    /// engine is paused, so no epoch is cut with a half-changed row.
    virtual void SetForcedStimulus(int row) { (void)row; }
    /// Sets the free-search mode flag.
    virtual void SetFreeSearchMode(bool value) = 0;
    /// Engine thread: true while the analysis windows exist.
    virtual bool WindowsExist() const = 0;
    /// Engine thread: raises the clip flag of the free-search window (true) or of the manual calibration.
    virtual void RaiseClip(bool freeSearchWindow) = 0;
    /// True while a batch runs.
    virtual bool IsBatchActive() const = 0;
    /// True when the batch window asks for a new in-situ equalisation.
    virtual bool InSituCalibrationRequired() const = 0;
    /// Warns that a used output has a hi-pass filter.
    virtual void WarnHiPass() = 0;
    /// Opens the FFT editor modally for the output (hardware index) in the mode; its modal result.
    virtual int ExecuteFFTEditor(int output, int mode) = 0;
    /// Hands the free-search noise band and the burst length in samples to the free-search window.
    virtual void SetNoiseParameters(double low, double high, int total) = 0;
    /// A message box with the title "Warning" and a warning icon.
    virtual void ShowWarning(const std::string& message) = 0;
    /// Shows the wait window with the text.
    virtual void ShowWait(const std::string& text) = 0;
    /// Hides the wait window.
    virtual void HideWait() = 0;
    /// True when the level debugging output is switched on.
    virtual bool LevelDebug() const = 0;
};

}  // namespace vorlix::engine
