// Joins the FFT editor to the main window: opened by the in-situ set-up, fed by the record callback.
#include "app/FFTEditorHooks.h"

#include "app/TformQuandor.h"
#include "dialogs/TformFFTEdit.h"

namespace vorlix::app {

void RegisterFFTEditor(TformQuandor& main, dialogs::TformFFTEdit& editor) {
    ChildWindowHooks& hooks = main.Hooks();
    hooks.executeFFTEditor = [&editor](int output, int mode) { return editor.Execute(output, mode); };
    hooks.fftEditorRecord = [&editor](const RNVBuffers& buffers) { editor.ProcessRecordBuffer(buffers); };
}

void UnregisterFFTEditor(TformQuandor& main) {
    ChildWindowHooks& hooks = main.Hooks();
    hooks.executeFFTEditor = nullptr;
    hooks.fftEditorRecord = nullptr;
}

}  // namespace vorlix::app
