// The level calibration dialogs and the trigger test against the real engine's Simulation driver.
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "FakeDialogHost.h"
#include "SimulationSteps.h"
#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformTriggerTest.h"
#include "engine/tests/RunFixture.h"
#include "platform/core/VxError.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

// The calibrator dialog that the record procedure feeds, as the main window's record callback does.
std::atomic<TformCalibrationCalibrator*> recordTarget{nullptr};

void RecordProcedure(const RNVBuffers* buffers) {
    if (TformCalibrationCalibrator* dialog = recordTarget.load()) {
        dialog->ProcessRecordBuffer(*buffers);
    }
}

class CalibrationSimulationTest : public engine::test::RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        host.procedures.RecPostVST = &RecordProcedure;
        // One second per collection keeps the sanitizer builds quick; the noise repeats every 2048 samples.
        settings.main.WriteInteger("Settings", "CalibratorAvgSeconds", 1);
        recordTarget.store(&calibrator);
    }
    void TearDown() override {
        RunFixture::TearDown();
        recordTarget.store(nullptr);
    }

    /// Lets the engine play the given number of blocks.
    void WaitBlocks(long long blocks) { test::WaitSimBlocks(simControl_, blocks); }
    /// The sound level meter's reading of the output after a second of blocks at the current gain.
    double SettledMeter(const std::string& output) { return test::SettledMeter(simControl_, output); }

    /// The manual calibration of an output column: -20 dB, then the meter's reading entered.
    double ManualValue(int output, const std::string& name) {
        EXPECT_TRUE(rnv.InitCalibration(output, false)) << ::testing::PrintToString(window.errors);
        TformCalibration dialog(dialogHost);
        windows::test::WhileModal([&] {
            dialog.tb->setValue(-200);
            const double spl = SettledMeter(name);
            prompter->Expect(PromptKind::Input, "Please enter the current level",
                             test::Answer(common::DoubleToStr(spl)));
            dialog.btnEnterLevel->click();
        });
        EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Accepted);
        EXPECT_FALSE(rnv.IsInitialized());
        return dialog.CalibrationValue;
    }

    /// Opens the calibrator dialog on Speaker Left; the steps run inside the modal loop.
    int RunCalibrator(const std::function<void()>& steps) {
        EXPECT_TRUE(rnv.InitCalibration(0, true)) << ::testing::PrintToString(window.errors);
        windows::test::WhileModal(steps);
        return calibrator.Execute(nullptr, true);
    }
    void ExpectCalibratorQuestion() {
        prompter->Expect(PromptKind::Input, "Please enter the output level of your calibrator",
                         test::Answer("94"));
    }
    /// Puts the calibrator on the microphone or takes it off, as the user does before the next click.
    void CalibratorOn(bool on) {
        ASSERT_TRUE(Control(std::string("command=calibrator;input=Reference Mic;on=") + (on ? "1" : "0")));
        WaitBlocks(4);
    }

    QApplication& app = platform::test::App();
    test::SimControlFn simControl_ = [this](const std::string& command, std::string& reply) {
        return Control(command, reply);
    };
    test::FakeDialogHost dialogHost{rnv, store, settings.main};
    TformCalibrationCalibrator calibrator{dialogHost};
    std::shared_ptr<test::QueryRecordingPrompter> prompter = std::make_shared<test::QueryRecordingPrompter>();
    platform::ScopedPrompter scoped{prompter};
};

TEST_F(CalibrationSimulationTest, ManualAndCalibratorGiveTheSpeakersLevel) {
    const double left = ManualValue(0, "Speaker Left");
    EXPECT_NEAR(left, 110.0, 0.05);
    EXPECT_NEAR(ManualValue(1, "Speaker Right"), 104.0, 0.05);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());

    // The calibrator on the reference microphone, then the microphone in front of the speaker.
    ExpectCalibratorQuestion();
    const int result = RunCalibrator([&] {
        CalibratorOn(true);
        calibrator.btnOk->click();
        CalibratorOn(false);
        calibrator.btnOk->click();
        calibrator.btnOk->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_NEAR(calibrator.CalibratorRms, -26.0, 0.05);
    EXPECT_NEAR(calibrator.CalibrationValue, left, 0.05);
    // The level reached less the gain alone is off by the calibration noise's own level, which is
    // far from 0 dB: the value has to subtract it, as the manual calibration does.
    EXPECT_GT(std::fabs(rnv.CalibrationSignalLevel), 1.0f);
    EXPECT_NEAR(calibrator.CalibrationLevel - calibrator.Gain - calibrator.CalibrationValue,
                rnv.CalibrationSignalLevel, 0.011);
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(CalibrationSimulationTest, CalibrationLevelAboveTheRangeEndsTheCalibration) {
    prompter->Expect(PromptKind::Input, "Please enter calibration level", test::Answer("130"));
    ExpectCalibratorQuestion();
    prompter->Expect(PromptKind::Message, "Requested calibration level above available level range");
    const int result = RunCalibrator([&] {
        calibrator.btnEnterLevel->click();
        CalibratorOn(true);
        calibrator.btnOk->click();
        CalibratorOn(false);
        calibrator.btnOk->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(CalibrationSimulationTest, DroppedRecordingsEndTheCollection) {
    auto now = AveragingWatchdog::Clock::time_point{};
    calibrator.Now = [&now] { return now += std::chrono::milliseconds(250); };
    ExpectCalibratorQuestion();
    prompter->Expect(PromptKind::Message, "Unexpected averaging error 1");
    const int result = RunCalibrator([&] {
        ASSERT_TRUE(Control("command=fault;droprec=0-1000000000"));
        calibrator.btnOk->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());
}

class TriggerTestSimulation : public CalibrationSimulationTest {
protected:
    void SetUp() override {
        CalibrationSimulationTest::SetUp();
        // The main window's start of the trigger test.
        dialogHost.startTriggerTest = [this] {
            store.TriggersIn = 0;
            host.stimulusCounter = 0;
            if (!rnv.Init(engine::imTriggerTest)) {
                throw platform::VxError("error initializing RNV!");
            }
            dialogHost.SetState(5);
            if (beforePrepare) {
                beforePrepare();
            }
            if (!rnv.PrepareTriggerTest()) {
                throw platform::VxError("error preparing trigger test!");
            }
            rnv.Start(-1);
        };
        dialogHost.stop = [this] {
            if (rnv.IsStarted()) {
                rnv.Stop();
            }
        };
    }

    std::function<void()> beforePrepare;
    TformTriggerTest dialog{dialogHost};
};

TEST_F(TriggerTestSimulation, CountsGrowWithTheLoopBackAndDetectionNeedsTheInput) {
    struct Case {
        const char* name;
        const char* fault;
        bool detects;
    };
    const Case cases[] = {{"loop-back", nullptr, true}, {"trigger input off", "command=fault;trigoff=1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogHost.state = 1;
        if (c.fault != nullptr) {
            ASSERT_TRUE(Control(c.fault));
        }
        bool counted = false;
        std::string detected;
        windows::test::WhileModal([&] {
            counted = platform::test::ProcessEventsUntil(
                [&] {
                    return std::stoi(dialog.RowValue(2)) >= 4 && (!c.detects || std::stoi(dialog.RowValue(3)) >= 3);
                },
                60000);
            detected = dialog.RowValue(3);
            dialog.btnOk->click();
        });
        dialog.Execute("Trigger Out", "Trigger In");
        EXPECT_TRUE(counted) << dialog.RowValue(2) << "/" << dialog.RowValue(3);
        if (!c.detects) {
            EXPECT_EQ(detected, "0");
        }
        EXPECT_EQ(dialogHost.state, 1);
        EXPECT_FALSE(rnv.IsStarted());
    }
}

TEST_F(TriggerTestSimulation, FailedPreparationLeavesTheEngineExitedAndTheStateRestored) {
    dialogHost.state = 2;
    beforePrepare = [this] { rnv.TriggerOutTrack = 7; };  // a track the set-up does not have
    try {
        dialog.Execute("Trigger Out", "Trigger In");
        ADD_FAILURE() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "error preparing trigger test!");
    }
    EXPECT_FALSE(rnv.IsInitialized());
    EXPECT_EQ(dialogHost.state, 2);
    EXPECT_EQ(dialogHost.calls.back(), "SetState 2");
}

}  // namespace
}  // namespace vorlix::dialogs
