// The composition root: the application-wide objects in the order the program makes them.
#pragma once

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "app/AnalysisWindows.h"
#include "app/LiveOutputWindows.h"
#include "app/MainDialogHost.h"
#include "app/TAboutBox.h"
#include "app/TformQuandor.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "windows/TformWait.h"

namespace vorlix::app {

/// Owns the main window and the application-wide windows and dialogs, made in this order: the main
/// window `formQuandor`, the about box, the wait window, the trigger test, the equalisation file
/// selection, the manual calibration, the FFT editor and the calibrator. They are destroyed in the
/// opposite order. The settings dialog is made with the main window's fixed windows, which own it.
class ApplicationObjects {
public:
    /// Makes the objects; options go to the main window.
    explicit ApplicationObjects(MainWindowOptions options = {});
    /// Frees the objects, the main window last.
    ~ApplicationObjects();
    ApplicationObjects(const ApplicationObjects&) = delete;
    ApplicationObjects& operator=(const ApplicationObjects&) = delete;

    /// The main window.
    TformQuandor& formQuandor();
    /// The about box.
    TAboutBox& AboutBox();
    /// The wait window.
    windows::TformWait& formWait();
    /// The analysis windows registered with the main window.
    AnalysisWindows& analysisWindows();
    /// The trigger test.
    dialogs::TformTriggerTest& formTriggerTest();
    /// The equalisation file selection.
    dialogs::TformFileSel& formFileSel();
    /// The manual level calibration.
    dialogs::TformCalibration& formCalibration();
    /// The FFT editor.
    dialogs::TformFFTEdit& formFFTEdit();
    /// The calibrator dialog.
    dialogs::TformCalibrationCalibrator& formCalibrationCalibrator();
    /// The settings dialog (null until the main window made its windows).
    dialogs::TformSettings* formSettings();
    /// The free-search window and the engine-thread routing to the live-output windows.
    LiveOutputWindows& liveOutputWindows();

private:
    std::unique_ptr<TformQuandor> formQuandor_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<windows::TformWait> formWait_;
    MainDialogHost dialogHost_;
    std::unique_ptr<dialogs::TformTriggerTest> formTriggerTest_;
    std::unique_ptr<dialogs::TformFileSel> formFileSel_;
    std::unique_ptr<dialogs::TformCalibration> formCalibration_;
    std::unique_ptr<dialogs::TformFFTEdit> formFFTEdit_;
    std::unique_ptr<dialogs::TformCalibrationCalibrator> formCalibrationCalibrator_;
    QPointer<dialogs::TformSettings> formSettings_;  // made with the main window's fixed windows, owned by it
    std::shared_ptr<AnalysisWindows> analysisWindows_;
    std::shared_ptr<LiveOutputWindows> liveOutputWindows_;
};

/// The program: settings folder migration, profile, hand-over to a running instance, the application
/// with C number formatting, the objects, the command line, the message loop. Always returns 0.
int RunProgram(int argc, char** argv);

}  // namespace vorlix::app
