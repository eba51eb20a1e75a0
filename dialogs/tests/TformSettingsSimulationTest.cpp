// The settings dialog's channel-list actions against the real engine's Simulation driver: the level
// calibration of an output and the FFT editor opened from the output and in-situ lists.
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>

#include "EditorProgramTree.h"
#include "SettingsDialogFixture.h"
#include "SimulationSteps.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "platform/core/ProgramDir.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

using test::EditorRecordProcedure;
using test::editorTarget;
using test::SharedProgramTree;

class SettingsSimulationTest : public test::SettingsDialogFixture {
protected:
    void SetUp() override {
        // RunFixture's setup runs first. A skip or fatal failure there returns before any dialog
        // exists.
        RunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // The program directory points at the shared tree, and RecPostVST is routed to
        // EditorRecordProcedure. fftEdit is published through the atomic editorTarget before the
        // dialog is made and prepared.
        platform::SetProgramDirOverride(SharedProgramTree().bin);
        host.procedures.RecPostVST = &EditorRecordProcedure;
        editorTarget.store(&fftEdit);
        MakeDialog();
        dialog->Prepare();
    }
    void TearDown() override {
        // editorTarget is cleared before the base teardown, so the procedure no longer sees the
        // editor while the fixture is torn down.
        editorTarget.store(nullptr);
        SettingsDialogFixture::TearDown();
    }

    /// The sound level meter's reading of the output once it holds only the current gain.
    double SettledMeter(const std::string& output) {
        // The lambda hands the shared helper this fixture's Control, so it can send commands and
        // read replies for the named output.
        return test::SettledMeter(
            [this](const std::string& command, std::string& reply) { return Control(command, reply); }, output);
    }
    /// The "Calibration" column of Speaker Left as a number.
    double LeftCalibrationColumn() {
        // Column 3 of the first output row holds the calibration value as text.
        return common::StrToDouble(dialog->lvOutput->topLevelItem(0)->text(3).toStdString());
    }
};

TEST_F(SettingsSimulationTest, CalibrateAndRemoveTheCalibrationOfAnOutput) {
    SelectRow(dialog->lvOutput, 0);
    // Removing first gives a known start: the column shows "0" and the calibration ini holds 0 for
    // Speaker Left.
    dialog->miRemoveCalibrationClick();
    EXPECT_EQ(dialog->lvOutput->topLevelItem(0)->text(3), "0");
    EXPECT_EQ(common::StrToDouble(settings.calibration.ReadString("FFT", "Speaker Left", "")), 0.0);

    // The manual dialog at -20 dB, answered with the meter's reading.
    SelectRow(dialog->lvOutput, 0);
    // The modal action must be queued before miCalibrateClick, because that click blocks in the
    // calibration dialog's loop until the action closes it. A slider value of -200 is the -20 dB
    // named above. The settled meter reading is typed in as the answer to the level prompt.
    windows::test::WhileModal([&] {
        ASSERT_TRUE(calibration.isVisible());
        calibration.tb->setValue(-200);
        const double spl = SettledMeter("Speaker Left");
        prompter->Expect(PromptKind::Input, "Please enter the current level", test::Answer(common::DoubleToStr(spl)));
        calibration.btnEnterLevel->click();
    });
    dialog->miCalibrateClick();
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    // The calibrated value is near 110 in both the list and the written ini, and the engine is
    // left uninitialised. The row stays selected, so a second removal can act on it at once.
    EXPECT_FALSE(rnv.IsInitialized());
    EXPECT_NEAR(LeftCalibrationColumn(), 110.0, 0.05);
    platform::IniFile written(settings.calibration.FileName());
    EXPECT_NEAR(common::StrToDouble(written.ReadString("FFT", "Speaker Left", "")), 110.0, 0.05);
    EXPECT_TRUE(dialog->lvOutput->topLevelItem(0)->isSelected());

    SelectRow(dialog->lvOutput, 0);
    dialog->miRemoveCalibrationClick();
    EXPECT_EQ(dialog->lvOutput->topLevelItem(0)->text(3), "0");
}

TEST_F(SettingsSimulationTest, EditSpectralEqualisationOpensTheEditorAndWarnsAfterOk) {
    SelectRow(dialog->lvOutput, 0);
    dialog->UpdateMenus();
    ASSERT_TRUE(dialog->miEditEqualisation->isVisible());
    ASSERT_TRUE(dialog->miEditEqualisation->isEnabled());
    int mode = -1;
    int column = -1;
    // close queues one modal action. It waits for the editor's FilterFunc to be set, records Mode
    // and ChannelIndex, then clicks the button given as a pointer-to-member. The button is
    // captured by value, because the action runs after close has returned.
    const auto close = [&](QPushButton* TformFFTEdit::*button) {
        windows::test::WhileModal([&, button] {
            ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return fftEdit.FilterFunc != nullptr; }, 20000))
                << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
            mode = fftEdit.Mode;
            column = fftEdit.ChannelIndex;
            (fftEdit.*button)->click();
        });
    };
    // Cancel: no warning.
    close(&TformFFTEdit::btnCancel);
    // Row 0 is opened through the menu action and cancelled: mode 0, channel 0, and no warning.
    // Row 1 goes through the click handler and Ok, which brings the recalibration warning. Row 1
    // must stay selected.
    dialog->miEditEqualisation->trigger();
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(column, 0);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());

    SelectRow(dialog->lvOutput, 1);
    prompter->Expect(PromptKind::Warning, "Be sure to re-run the calibration if you have changed the equalisation!");
    close(&TformFFTEdit::btnOk);
    dialog->miEditEqualisationClick();
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(column, 1);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());
    EXPECT_TRUE(dialog->lvOutput->topLevelItem(1)->isSelected());
}

TEST_F(SettingsSimulationTest, CalibrateMicrophoneOpensTheEditorOnTheInSituOutput) {
    // inSitu is set and Prepare runs again so the in-situ list is rebuilt before row 1 is
    // selected.
    dialogHost.inSitu = true;
    dialog->Prepare();
    SelectRow(dialog->lvInSitu, 1);
    dialog->UpdateMenus();
    ASSERT_TRUE(dialog->miInSituCalibrate->isEnabled());
    // The editor in mode 1 first asks for the frequency range; cancelling it closes the editor.
    test::ModalSteps steps;
    // The step fires only once a TformSetParameters is the active modal widget, and it rejects
    // that dialog.
    steps.Then([] { return qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget()) != nullptr; },
               [] { qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget())->reject(); });
    dialog->miInSituCalibrate->trigger();
    // No step left pending shows the parameter dialog really appeared. The editor keeps mode 1 and
    // channel 1 but is closed.
    EXPECT_EQ(steps.Pending(), 0u);
    EXPECT_EQ(fftEdit.Mode, 1);
    EXPECT_EQ(fftEdit.ChannelIndex, 1);
    EXPECT_FALSE(fftEdit.isVisible());
    EXPECT_FALSE(rnv.IsInitialized());
}

}  // namespace
}  // namespace vorlix::dialogs
