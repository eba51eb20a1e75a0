// The composition root: the application-wide objects in the order the program makes them.
#include "app/ApplicationObjects.h"

#include <QGuiApplication>
#include <QLocale>

#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "app/BubbleWindows.h"
#include "app/EpocheWindowHooks.h"
#include "app/FFTEditorHooks.h"
#include "app/VorlixApplication.h"
#include "common/settings/SettingsProfile.h"
#include "platform/qt/QtPrompter.h"
#include "windows/DialogPlacement.h"

namespace vorlix::app {

// Members are built in declaration order. The main window comes first, because every other object
// is parented to it, and dialogHost_ comes before the dialogs that take it.
ApplicationObjects::ApplicationObjects(MainWindowOptions options)
    : formQuandor_(std::make_unique<TformQuandor>(std::move(options))),
      aboutBox_(std::make_unique<TAboutBox>(formQuandor_.get())),
      formWait_(std::make_unique<windows::TformWait>(formQuandor_.get())),
      dialogHost_(*formQuandor_),
      formTriggerTest_(std::make_unique<dialogs::TformTriggerTest>(dialogHost_, formQuandor_.get())),
      formFileSel_(std::make_unique<dialogs::TformFileSel>(formQuandor_.get())),
      formCalibration_(std::make_unique<dialogs::TformCalibration>(dialogHost_, formQuandor_.get())),
      formFFTEdit_(std::make_unique<dialogs::TformFFTEdit>(dialogHost_, formQuandor_.get())),
      formCalibrationCalibrator_(
          std::make_unique<dialogs::TformCalibrationCalibrator>(dialogHost_, formQuandor_.get())) {
    ChildWindowHooks& hooks = formQuandor_->Hooks();
    // The settings dialog comes first among the fixed windows, after the main window's own dialogs.
    hooks.createFixedWindows.push_back([this](TformQuandor& main) {
        // Pushed before any analysis window registers, so the settings dialog is the first fixed
        // window. It holds the other dialogs by reference, so they must outlive it.
        const dialogs::SettingsDialogs opened{*formTriggerTest_, *formCalibration_, *formCalibrationCalibrator_,
                                              *formFileSel_, *formFFTEdit_};
        // formSettings_ is a QPointer, so it turns null if the main window frees the dialog.
        formSettings_ = new dialogs::TformSettings(dialogHost_, opened, &main);
        main.AdoptFixedWindow(formSettings_);
    });
    // Does nothing until the fixed windows exist. Prepare reloads the dialog's contents before it
    // is centred and run modally.
    hooks.showSettings = [this] {
        if (formSettings_ != nullptr) {
            formSettings_->Prepare();
            windows::CentreDialogOver(*formSettings_, nullptr);
            formSettings_->exec();
        }
    };
    // Raw pointers are captured here and for the wait window; the destructor empties these hooks
    // before freeing either object.
    TAboutBox* about = aboutBox_.get();
    hooks.showAbout = [about] {
        windows::CentreDialogOver(*about, nullptr);
        about->exec();
    };
    windows::TformWait* wait = formWait_.get();
    hooks.showWait = [wait](const std::string& text) { wait->ShowWait(text); };
    hooks.hideWait = [wait] { wait->hide(); };
    hooks.waitVisible = [wait] { return wait->isVisible(); };
    // The fixed analysis windows are made in this order: stimulus PSTH, PSTH, spikes, stimuli, epochs,
    // free search, bubble data, vector strength.
    analysisWindows_ = AnalysisWindows::Register(*formQuandor_, false);
    // This registration order fixes the creation order of the fixed windows: analysis windows,
    // then the epoch window, the live-output windows and the bubble windows.
    RegisterEpocheWindow(*formQuandor_);
    liveOutputWindows_ =
        LiveOutputWindows::Register(*formQuandor_, analysisWindows_, *formCalibration_, *formCalibrationCalibrator_);
    analysisWindows_->bubbleWindows = BubbleWindows::Register(*formQuandor_, analysisWindows_);
    // The FFT editor gets its level dialogs before its hooks are registered.
    formFFTEdit_->SetLevelDialogs(formCalibration_.get(), formCalibrationCalibrator_.get());
    RegisterFFTEditor(*formQuandor_, *formFFTEdit_);
}

// The hooks that capture this object's dialogs are emptied first, so the main window can no longer
// reach them through those hooks while they are freed.
ApplicationObjects::~ApplicationObjects() {
    ChildWindowHooks& hooks = formQuandor_->Hooks();
    hooks.showWait = nullptr;
    hooks.hideWait = nullptr;
    hooks.waitVisible = nullptr;
    hooks.showAbout = nullptr;
    hooks.showSettings = nullptr;
    // No engine thread may reach a dialog while it is freed.
    formQuandor_->GetEngine().UnloadEngine();
    // The FFT editor's hooks are removed before the editor is freed.
    UnregisterFFTEditor(*formQuandor_);
    formCalibrationCalibrator_.reset();
    formFFTEdit_.reset();
    formCalibration_.reset();
    formFileSel_.reset();
    formTriggerTest_.reset();
    formWait_.reset();
    aboutBox_.reset();
    // The main window goes last; it takes the fixed windows it owns, the settings dialog among
    // them, with it.
    formQuandor_.reset();
}

TformQuandor& ApplicationObjects::formQuandor() { return *formQuandor_; }

TAboutBox& ApplicationObjects::AboutBox() { return *aboutBox_; }

windows::TformWait& ApplicationObjects::formWait() { return *formWait_; }

AnalysisWindows& ApplicationObjects::analysisWindows() { return *analysisWindows_; }

dialogs::TformTriggerTest& ApplicationObjects::formTriggerTest() { return *formTriggerTest_; }

dialogs::TformFileSel& ApplicationObjects::formFileSel() { return *formFileSel_; }

dialogs::TformCalibration& ApplicationObjects::formCalibration() { return *formCalibration_; }

dialogs::TformFFTEdit& ApplicationObjects::formFFTEdit() { return *formFFTEdit_; }

dialogs::TformCalibrationCalibrator& ApplicationObjects::formCalibrationCalibrator() {
    return *formCalibrationCalibrator_;
}

// Null before the fixed windows are made and after the main window has freed the dialog.
dialogs::TformSettings* ApplicationObjects::formSettings() { return formSettings_; }

LiveOutputWindows& ApplicationObjects::liveOutputWindows() { return *liveOutputWindows_; }

int RunProgram(int argc, char** argv) {
    std::vector<std::string> arguments;
    // argv[0], the program path, is left out.
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    try {
        common::MigrateSettingsFolder();
        common::SetSettingsProfileName(common::GetSettingsName(arguments));
        // When a running instance takes the arguments, this process ends before any application
        // object exists.
        if (common::HandOverToRunningInstance(arguments)) {
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Vorlix: %s\n", error.what());
        return 0;
    }

    VorlixApplication application(argc, argv);
    // QApplication took the locale from the environment: numbers stay in the C format.
    std::setlocale(LC_NUMERIC, "C");
    // With OmitGroupSeparator, 1234.5 is written as "1234.5", not "1,234.5".
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(numbers);
    // Prompts are boxes on the screen; without one (the offscreen platform of unattended runs) they go
    // to the debug output with their default answers, so nothing waits for a box nobody can see.
    std::optional<platform::ScopedPrompter> boxes;
    // The prompter is scoped, so it is removed when boxes goes out of scope at the end of the
    // program.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        boxes.emplace(std::make_shared<platform::QtPrompter>());
    }
    try {
        // Built inside the try, so its destructor runs after the message loop ends and before 0 is
        // returned.
        ApplicationObjects objects;
        TformQuandor& main = objects.formQuandor();
        if (!arguments.empty()) {
            // Command-line arguments run before the window is shown; if they closed it, no message
            // loop is started.
            main.ExecuteParameters(true, arguments);
            if (!main.isVisible()) {
                return 0;  // "result_save" closed the window
            }
        }
        main.show();
        main.raise();
        main.activateWindow();
        // The loop's exit code is ignored; the program returns 0.
        application.exec();
    } catch (const std::exception& error) {
        VorlixApplication::ShowException(&error);
    } catch (...) {
        // Exceptions not derived from std::exception are reported with a null pointer.
        VorlixApplication::ShowException(nullptr);
    }
    return 0;
}

}  // namespace vorlix::app
