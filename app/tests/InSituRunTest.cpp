// A measurement in in-situ mode: the main window's set-up opens the FFT editor for each output.
#include <QApplication>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <filesystem>

#include "MeasurementRunFixture.h"
#include "app/FFTEditorHooks.h"
#include "app/MainDialogHost.h"
#include "dialogs/IDialogHost.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/tests/SimulationSteps.h"
#include "engine/QDRNV.h"
#include "windows/TformSetParameters.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// Fixture whose template turns in-situ mode on; it owns the editor, both level dialogs and their
// host, and releases them in TearDown before the base fixture tears down.
class InSituRunTest : public MeasurementRunTest {
protected:
    void SetUp() override {
        MeasurementRunTest::SetUp();
        // Rewrites demo.xml with InSitu set to 1 after the base SetUp, so every template that
        // LoadForRun loads in this suite reports IsInSituMode.
        WriteTemplate(templates + "demo.xml", {{"InSitu", "1"}});
    }
    void TearDown() override {
        // Both hooks are cleared before the editor is destroyed: the calibrationRecord lambda
        // forwards to fftEditorRecord, so a later record from the window would otherwise reach a
        // destroyed editor.
        if (window) {
            UnregisterFFTEditor(*window);
            window->Hooks().calibrationRecord = nullptr;
        }
        // The editor goes first because it holds raw pointers to the two level dialogs; the host
        // goes last because every dialog was built on it.
        editor.reset();
        calibrator.reset();
        calibration.reset();
        host.reset();
        MeasurementRunTest::TearDown();
    }

    /// The main window with the application's editor and level dialogs; the record callback of
    /// calibration mode 2 reaches the editor as the main window's dispatcher hands it on.
    TformQuandor& StartWithEditor() {
        TformQuandor& w = Start();
        host = std::make_unique<MainDialogHost>(w);
        calibration = std::make_unique<dialogs::TformCalibration>(*host, &w);
        calibrator = std::make_unique<dialogs::TformCalibrationCalibrator>(*host, &w);
        editor = std::make_unique<dialogs::TformFFTEdit>(*host, &w);
        // The editor keeps only the raw pointers, so calibration and calibrator must outlive it,
        // which TearDown's order keeps.
        editor->SetLevelDialogs(calibration.get(), calibrator.get());
        RegisterFFTEditor(w, *editor);
        // Only mode 2 is forwarded, and only while an editor record hook is set; the lambda
        // captures the window by reference, which is why TearDown resets it.
        w.Hooks().calibrationRecord = [&w](const RNVBuffers& buffers, int mode) {
            if (mode == 2 && w.Hooks().fftEditorRecord) {
                w.Hooks().fftEditorRecord(buffers);
            }
        };
        return w;
    }

    /// Calibrates the probe microphone of an output with the manual level dialog at −20 dB.
    void CalibrateProbe(int column, const std::string& output) {
        // Each Then pairs a condition with an action that runs once, when the condition holds in
        // the active modal loop; Pending counts steps that never fired.
        dialogs::test::ModalSteps steps;
        steps.Then([] { return qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget()) != nullptr; },
                   [] { qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget())->btnOk->click(); });
        prompter->Expect(PromptKind::Message, "Please connect/place the reference microphone now and click 'Ok'");
        // The prompter expectations are queued inside this action, before the click, because the
        // click raises the input prompt and the two messages in that order.
        steps.Then([this] { return QApplication::activeModalWidget() == calibration.get(); },
                   [this, output] {
                       // The doc comment's −20 dB is the slider value −200.
                       calibration->tb->setValue(-200);
                       // The settled simulated meter level of the output becomes the typed answer
                       // to "enter the current level".
                       const double level = dialogs::test::SettledMeter(simControl_, output);
                       prompter->Expect(PromptKind::Input, "Please enter the current level",
                                        platform::ScriptedAnswer{platform::IDOK, false, common::DoubleToStr(level), {}});
                       prompter->Expect(PromptKind::Message, "Please connect/place probe microphone now and click 'Ok'");
                       prompter->Expect(PromptKind::Message, "Calibration was completed successfully.");
                       calibration->btnEnterLevel->click();
                   });
        // Execute returns 1 when the calibration completes; column 0 is Speaker Left and column 1
        // is Speaker Right in this test.
        EXPECT_EQ(editor->Execute(column, 1), 1) << Failures();
        EXPECT_EQ(steps.Pending(), 0u);
    }

    /// Answers the in-situ editors of a run: "Start" in each, or Cancel in the first.
    void AnswerEditors(dialogs::test::ModalSteps& steps, int count, bool cancel) {
        for (int i = 0; i < count; ++i) {
            prompter->Expect(PromptKind::Message, "Please connect/place the probe microphone now, check the signal, "
                                                  "adjust the volume and click 'Start'");
            // The condition waits until the engine has started, so the button is clicked only
            // while the editor shows "Start" and the signal plays.
            steps.Then(
                [this] { return editor->isVisible() && editor->btnOk->text() == "Start" && host->RNV().IsStarted(); },
                [this, cancel] { (cancel ? editor->btnCancel : editor->btnOk)->click(); });
        }
    }

    std::string CalibrationValue(const std::string& output) {
        // An empty default makes an unwritten in-situ value read as "", which the cancel check
        // relies on.
        return platform::IniFile(tree.profile + common::kCalibrationIniName).ReadString("FFT - INSITU", output, "");
    }

    dialogs::test::SimControlFn simControl_ = [this](const std::string& command, std::string& reply) {
        // The buffer is zero-filled, so the reply is empty when simControl is null; ok is true
        // only when simControl returns 1.
        std::vector<char> buffer(1 << 16);
        const bool ok = simControl != nullptr &&
                        simControl(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
        reply = buffer.data();
        return ok;
    };
    std::unique_ptr<MainDialogHost> host;
    std::unique_ptr<dialogs::TformCalibration> calibration;
    std::unique_ptr<dialogs::TformCalibrationCalibrator> calibrator;
    std::unique_ptr<dialogs::TformFFTEdit> editor;
};

TEST_F(InSituRunTest, EachOutputIsEqualisedInPlaceBeforeTheRun) {
    TformQuandor& w = StartWithEditor();
    LoadForRun(w, "cancelled");
    ASSERT_TRUE(w.IsInSituMode());
    CalibrateProbe(0, "Speaker Left");
    CalibrateProbe(1, "Speaker Right");
    platform::IniFile filters(w.Filters().Ini().FileName());
    ASSERT_TRUE(filters.SectionExists("Probe Left - PROBEMIC"));
    ASSERT_TRUE(filters.SectionExists("Probe Right - PROBEMIC"));

    // Cancel in the first editor: no run.
    {
        dialogs::test::ModalSteps steps;
        AnswerEditors(steps, 1, true);
        // Cancel in the first editor makes StartMeasurement return −1; the window stays in state 1
        // and writes no in-situ calibration.
        EXPECT_EQ(w.StartMeasurement(false), -1);
        EXPECT_EQ(steps.Pending(), 0u);
    }
    EXPECT_EQ(w.GetState(), 1) << Failures();
    const std::string epochs = ResultFolder("cancelled") + "epoches.pcm";
    EXPECT_TRUE(!std::filesystem::exists(epochs) || std::filesystem::file_size(epochs) == 0);
    EXPECT_EQ(CalibrationValue("Speaker Left"), "");

    // "Start" in both: each output's section and calibration value, then the run.
    LoadForRun(w, "insitu");
    std::vector<int> states;
    // Records the state at each drained epoch, dropping consecutive repeats, so {6} means every
    // epoch drained in state 6.
    w.EpocheDrained = [&](int) {
        if (states.empty() || states.back() != w.GetState()) {
            states.push_back(w.GetState());
        }
    };
    dialogs::test::ModalSteps steps;
    AnswerEditors(steps, 2, false);
    w.btnRunClick();
    EXPECT_EQ(steps.Pending(), 0u);
    EXPECT_EQ(states, std::vector<int>{6});
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(EpochFileSize("insitu"), kPresentations * kEpochBytes);
    platform::IniFile written(w.Filters().Ini().FileName());
    // Each output's INSITU section in the filters file holds 1027 keys, that is 3 + 1024.
    EXPECT_EQ(written.ReadSection("Speaker Left - INSITU").size(), 3u + 1024u);
    EXPECT_EQ(written.ReadSection("Speaker Right - INSITU").size(), 3u + 1024u);
    EXPECT_NEAR(common::StrToDouble(CalibrationValue("Speaker Left")), 110.0, 0.5);
    EXPECT_NEAR(common::StrToDouble(CalibrationValue("Speaker Right")), 104.0, 0.5);
}

}  // namespace
}  // namespace vorlix::app::test
