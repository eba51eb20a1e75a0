// Shared pieces of the main-window tests: the application, a second start of the program, a runtime
// folder for the hand-over socket, and a fixture with a temporary program tree and a scripted prompter.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include <memory>
#include <string>
#include <vector>

#include "app/TformQuandor.h"
#include "app/VorlixApplication.h"
#include "app/core/IDocumentCommands.h"
#include "app/core/tests/RecordingDocument.h"
#include "app/core/ManualTimer.h"
#include "common/settings/SettingsProfile.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/ScriptedPrompter.h"
#include "platform/testsupport/ChildProcess.h"

namespace vorlix::app::test {

/// Owns the one application of the test program from first use until gtest's global tear-down, so
/// that Qt shuts down before static destruction starts.
class ApplicationEnvironment : public ::testing::Environment {
public:
    /// The application, made on first use.
    static VorlixApplication& Get() {
        if (!application_) {
            application_ = std::make_unique<VorlixApplication>(argc_, argv_);
            ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);  // gtest owns it
        }
        return *application_;
    }
    /// Destroys the application.
    void TearDown() override { application_.reset(); }

private:
    static inline int argc_ = 1;
    static inline char name_[] = "app_tests";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<VorlixApplication> application_;
};

/// The one application of the test program.
inline VorlixApplication& Application() { return ApplicationEnvironment::Get(); }

/// A second start of the program: the built program copied into a program tree (so that it finds that
/// tree's profile) and run with the arguments while the caller's event loop keeps running.
class SecondStart {
public:
    /// Copies the built program into the program folder bin (with a trailing '/').
    explicit SecondStart(const std::string& bin) : program_(bin + "Vorlix") {
        std::filesystem::copy_file(VORLIX_PROGRAM_FILE, program_, std::filesystem::copy_options::overwrite_existing);
    }

    /// Runs the program with the arguments, processing this process's events until it ended and until
    /// done() holds (at most timeoutMs); the exit code, or -1 when it had to be killed.
    int Run(const std::vector<std::string>& arguments, const std::function<bool()>& done = {}, int timeoutMs = 20000) {
        platform::test::ChildProcess process(program_, arguments);
        QElapsedTimer clock;
        clock.start();
        while (process.Started() && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (process.Ended() && (!done || done())) {
                return process.ExitCode();
            }
            QThread::msleep(2);
        }
        return -1;
    }

private:
    std::string program_;
};

/// A left click at the point of the widget, delivered through the application (whose handler shows what a
/// slot throws), with the modifiers held; the middle of the widget when no point is given.
inline void ClickThroughApplication(QWidget& widget, std::optional<QPointF> point = std::nullopt,
                                    Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF inside = point.value_or(QPointF(widget.width() / 2.0, widget.height() / 2.0));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, inside, widget.mapToGlobal(inside), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

/// The last line of a text file that is not empty ("" when there is none).
inline std::string LastLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    return last;
}

/// A per-test runtime folder for the hand-over socket (XDG_RUNTIME_DIR), restored afterwards.
class RuntimeFolder {
public:
    RuntimeFolder() {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) {
            old_ = old;
        }
        ::setenv("XDG_RUNTIME_DIR", folder_.Path().c_str(), 1);
    }
    ~RuntimeFolder() {
        if (old_) {
            ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

private:
    platform::test::TempFolder folder_;
    std::optional<std::string> old_;
};

/// A temporary program tree with the Simulation profile, a scripted prompter and a main window maker.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application();
        platform::SetProgramDirOverride(tree.bin);
        common::SetSettingsProfileName("default");
        platform::IniFile main(tree.profile + common::kMainIniName);
        platform::IniFile calibration(tree.profile + common::kCalibrationIniName);
        engine::test::WriteDefaultProfile(main, calibration);
    }
    void TearDown() override {
        window.reset();
        platform::SetProgramDirOverride("");
        EXPECT_TRUE(prompter->AllMet()) << Failures();
    }

    std::string Failures() const {
        std::string text;
        for (const std::string& line : prompter->Failures()) {
            text += line + "\n";
        }
        return text;
    }

    /// Makes the main window (not shown) with a manual status timer and no hand-over socket.
    TformQuandor& Make(std::optional<std::string> socket = std::string()) {
        auto timer = std::make_unique<ManualTimer>();
        statusTimer = timer.get();
        MainWindowOptions options;
        options.handoverSocket = std::move(socket);
        options.statusTimer = std::move(timer);
        window = std::make_unique<TformQuandor>(std::move(options));
        window->SetDocumentCommands(&document);
        return *window;
    }

    /// Writes a key of the profile's main ini.
    void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
        platform::IniFile(tree.profile + common::kMainIniName).WriteString(section, key, value);
    }
    /// Reads a key of the profile's main ini ("" when missing).
    std::string ReadSetting(const std::string& section, const std::string& key) {
        return platform::IniFile(tree.profile + common::kMainIniName).ReadString(section, key, "");
    }

    engine::test::InstallTree tree;
    std::shared_ptr<platform::ScriptedPrompter> prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scope{prompter};
    RecordingDocument document;
    ManualTimer* statusTimer = nullptr;
    std::unique_ptr<TformQuandor> window;
};

}  // namespace vorlix::app::test
