// An impulse response chosen in the settings dialog equalises the demo measurement: the engine loads the
// convolution plug-in for that output with the response's absolute path, and the run records every epoch.
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "EngineLog.h"
#include "MeasurementRunFixture.h"
#include "app/MainDialogHost.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/TformFileSel.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "platform/core/Paths.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

using ImpulseResponseRunTest = MeasurementRunTest;

void WriteUnitImpulse(const std::string& path) {
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    WriteWave(path, 1, impulse);
}

TEST_F(ImpulseResponseRunTest, SelectedImpulseResponseIsLoadedForItsOutputInTheRun) {
    WriteSetting("Settings", "EqualisationMethod", "0");
    // With impulse responses the calibration values belong to the response of each output.
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("IR_delta.wav", {{"Speaker Left", "110"}});
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("IR_EMPTY", {{"Speaker Right", "104"}});
    WriteUnitImpulse(tree.equalisations + "delta.wav");
    TformQuandor& w = Start();
    {
        MainDialogHost host(w);
        dialogs::TformTriggerTest triggerTest(host);
        dialogs::TformCalibration calibration(host);
        dialogs::TformCalibrationCalibrator calibrator(host);
        dialogs::TformFileSel fileSel;
        dialogs::TformFFTEdit editor(host);
        dialogs::TformSettings settings(host, {triggerTest, calibration, calibrator, fileSel, editor}, &w);
        ASSERT_TRUE(w.GetEngine().ReadSettings(false, true));  // as the settings menu does first
        settings.Prepare();
        EXPECT_EQ(settings.lvOutput->headerItem()->text(4), "Impulse Response");
        ASSERT_GT(settings.lvOutput->topLevelItemCount(), 0) << Failures();
        settings.lvOutput->topLevelItem(0)->setSelected(true);
        // The device runs at the settings' 44100 Hz, the response at the template's 48000 Hz: chosen anyway.
        prompter->ExpectButton(platform::PromptKind::Warning, "has a different samplerate than device",
                               platform::IDYES);
        windows::test::WhileModal([&] {
            ASSERT_EQ(fileSel.flb->count(), 1);
            fileSel.flb->item(0)->setSelected(true);
            fileSel.btnOk->click();
        });
        settings.miSelectEqualisationClick();
        EXPECT_EQ(settings.lvOutput->topLevelItem(0)->text(4), "delta.wav");
    }
    EXPECT_EQ(w.GetEngine().GetEqualisation("Speaker Left"), "delta.wav");

    LoadForRun(w, "ir");
    ASSERT_TRUE(Control("command=logclear"));
    w.btnRunClick();
    EXPECT_EQ(w.GetState(), 8) << Failures();
    EXPECT_EQ(EpochFileSize("ir"), kPresentations * kEpochBytes);

    const std::string response = platform::AbsolutePath(tree.equalisations + "delta.wav");
    bool convolution = false;
    bool program = false;
    for (const std::string& command : EngineCommands(tree.bin)) {
        convolution = convolution || (CommandName(command) == "vstload" &&
                                      command.find("ZbVSTConv.so") != std::string::npos &&
                                      command.find("output=0") != std::string::npos);
        program = program || (CommandName(command) == "vstprogramname" &&
                              command.find("##" + response) != std::string::npos);
    }
    EXPECT_TRUE(convolution);
    EXPECT_TRUE(program);
}

}  // namespace
}  // namespace vorlix::app::test
