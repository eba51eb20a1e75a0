// The composition root: the application-wide objects in the order the program makes them.
#include "app/ApplicationObjects.h"

#include <QLocale>

#include <clocale>
#include <cstdio>
#include <exception>

#include "app/EpocheWindowHooks.h"
#include "app/VorlixApplication.h"
#include "common/settings/SettingsProfile.h"

namespace vorlix::app {

ApplicationObjects::ApplicationObjects(MainWindowOptions options)
    : formQuandor_(std::make_unique<TformQuandor>(std::move(options))),
      aboutBox_(std::make_unique<TAboutBox>(formQuandor_.get())),
      formWait_(std::make_unique<windows::TformWait>(formQuandor_.get())),
      dialogHost_(std::make_unique<MainDialogHost>(*formQuandor_)),
      formTriggerTest_(std::make_unique<dialogs::TformTriggerTest>(*dialogHost_, formQuandor_.get())),
      formCalibration_(std::make_unique<dialogs::TformCalibration>(*dialogHost_, formQuandor_.get())),
      formCalibrationCalibrator_(std::make_unique<dialogs::TformCalibrationCalibrator>(*dialogHost_, formQuandor_.get())) {
    ChildWindowHooks& hooks = formQuandor_->Hooks();
    TAboutBox* about = aboutBox_.get();
    hooks.showAbout = [about] { about->exec(); };
    windows::TformWait* wait = formWait_.get();
    hooks.showWait = [wait](const std::string& text) { wait->ShowWait(text); };
    hooks.hideWait = [wait] { wait->hide(); };
    hooks.waitVisible = [wait] { return wait->isVisible(); };
    RegisterEpocheWindow(*formQuandor_);
    analysisWindows_ = AnalysisWindows::Register(*formQuandor_);
    liveOutputWindows_ =
        LiveOutputWindows::Register(*formQuandor_, analysisWindows_, *formCalibration_, *formCalibrationCalibrator_);
}

ApplicationObjects::~ApplicationObjects() {
    ChildWindowHooks& hooks = formQuandor_->Hooks();
    hooks.showWait = nullptr;
    hooks.hideWait = nullptr;
    hooks.waitVisible = nullptr;
    hooks.showAbout = nullptr;
    // No engine thread may reach a dialog while it is freed.
    formQuandor_->GetEngine().UnloadEngine();
    formCalibrationCalibrator_.reset();
    formCalibration_.reset();
    formTriggerTest_.reset();
    formWait_.reset();
    aboutBox_.reset();
    formQuandor_.reset();
}

TformQuandor& ApplicationObjects::formQuandor() { return *formQuandor_; }

TAboutBox& ApplicationObjects::AboutBox() { return *aboutBox_; }

windows::TformWait& ApplicationObjects::formWait() { return *formWait_; }

AnalysisWindows& ApplicationObjects::analysisWindows() { return *analysisWindows_; }

MainDialogHost& ApplicationObjects::dialogHost() { return *dialogHost_; }

dialogs::TformTriggerTest& ApplicationObjects::formTriggerTest() { return *formTriggerTest_; }

dialogs::TformCalibration& ApplicationObjects::formCalibration() { return *formCalibration_; }

dialogs::TformCalibrationCalibrator& ApplicationObjects::formCalibrationCalibrator() {
    return *formCalibrationCalibrator_;
}

LiveOutputWindows& ApplicationObjects::liveOutputWindows() { return *liveOutputWindows_; }

int RunProgram(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    try {
        common::MigrateSettingsFolder();
        common::SetSettingsProfileName(common::GetSettingsName(arguments));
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
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(numbers);
    try {
        ApplicationObjects objects;
        TformQuandor& main = objects.formQuandor();
        if (!arguments.empty()) {
            main.ExecuteParameters(true, arguments);
            if (!main.isVisible()) {
                return 0;  // "result_save" closed the window
            }
        }
        main.show();
        main.raise();
        main.activateWindow();
        application.exec();
    } catch (const std::exception& error) {
        VorlixApplication::ShowException(&error);
    } catch (...) {
        VorlixApplication::ShowException(nullptr);
    }
    return 0;
}

}  // namespace vorlix::app
