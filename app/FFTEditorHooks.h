// Joins the FFT editor to the main window: opened by the in-situ set-up, fed by the record callback.
#pragma once

namespace vorlix::dialogs {
class TformFFTEdit;
}

namespace vorlix::app {

class TformQuandor;

/// Binds the application's FFT editor to the main window: IRunHost::ExecuteFFTEditor opens it (the
/// in-situ equalisation of a run), and the recorded blocks of calibration mode 2 reach its record
/// entry on the engine thread. The editor outlives the bindings (UnregisterFFTEditor before freeing it).
void RegisterFFTEditor(TformQuandor& main, dialogs::TformFFTEdit& editor);

/// Removes the bindings of RegisterFFTEditor (the engine must not be running).
void UnregisterFFTEditor(TformQuandor& main);

}  // namespace vorlix::app
