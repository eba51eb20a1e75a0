// The calibrator dialog against a scripted plant: steps, passes, failures, debug keys, abort and watchdog.
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "DialogFixture.h"
#include "common/levels/Levels.h"
#include "common/text/IniNumbers.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

// The level the plant plays while the dialog's gain is at or below -100 dB (the silenced output),
// so the calibrator's measured RMS comes out at -26 dB; with the 94 dB answer, the 80 dB target
// sits at a reading of -40 dB.
constexpr double kCalibratorReading = -26.0;

class TformCalibrationCalibratorTest : public test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // One collection is 100 samples: the recorded level is exact to far below the 1 dB rules.
        host.sampleRate = 100;
        // The recorder's length is the sample rate times these seconds: 100 × 1 = 100 samples
        // here, so one FeedBlock fills one collection.
        settings.main.WriteInteger("Settings", "CalibratorAvgSeconds", 1);
        // Part of the value: the expected CalibrationValue is the level reached less the gain and
        // less this level.
        rnv.CalibrationSignalLevel = -12.0f;
        // With interval 0 the timer fires on every pass of whichever event loop runs, so blocks
        // keep arriving inside the dialog's nested waits while the timer is started.
        plantTimer.setInterval(0);
        QObject::connect(&plantTimer, &QTimer::timeout, [this] { FeedBlock(); });
    }

    /// One recorded block of 100 equal samples at the level the plant reads at the dialog's gain.
    void FeedBlock() {
        // At -100 dB or below, only the calibrator is heard; above it, the scripted plant answers
        // at the dialog's current gain.
        const double level = dialog.Gain <= -100.0 ? kCalibratorReading : Reading(dialog.Gain);
        std::vector<float> block(100, static_cast<float>(common::DbToFactor(level)));
        float* data[1] = {block.data()};
        dialog.ProcessRecordBuffer(RNVBuffers{1, static_cast<int32_t>(block.size()), data});
    }

    /// The plant's reading at a gain: the nearest scripted gain's level.
    double Reading(double gain) const {
        // The map must not be empty, because best starts at begin() and is dereferenced; on a tie
        // the strict < keeps the lower gain, e.g. gain -47.8 against keys -48 and -47.7 picks
        // -47.7 (0.1 away against 0.2).
        auto best = readings.begin();
        for (auto it = readings.begin(); it != readings.end(); ++it) {
            if (std::fabs(it->first - gain) < std::fabs(best->first - gain)) {
                best = it;
            }
        }
        return best->second;
    }

    /// Clicks Start and Proceed while the plant plays, then Ok when the dialog is still open.
    void RunSteps() {
        plantTimer.start();
        dialog.btnOk->click();
        stepAfterStart = dialog.Step();
        dialog.btnOk->click();
        stepAfterProceed = dialog.Step();
        // The third Ok only when Proceed reached step 2 and the dialog is still open; after a
        // failure the dialog is already rejected or still at step 1.
        if (dialog.isVisible() && dialog.Step() == 2) {
            dialog.btnOk->click();
        }
        plantTimer.stop();
    }

    void ExpectCalibratorQuestion() {
        // Asked on each Start; the answer 94 is what the first test finds stored as
        // CalibratorLevel.
        prompter->Expect(PromptKind::Input, "Please enter the output level of your calibrator",
                         test::Answer("94"));
    }

    TformCalibrationCalibrator dialog{host};
    QTimer plantTimer;
    std::map<double, double> readings;
    int stepAfterStart = -1;
    int stepAfterProceed = -1;
};

TEST_F(TformCalibrationCalibratorTest, FivePassesReachTheTargetAndGiveTheValue) {
    // At -60 the plant reads -52, 12 dB under the -40 target, so the next gain is -48; that reads
    // -40.3, so 0.3 dB more gives -47.7, which reads exactly -40.
    readings = {{-60.0, -52.0}, {-48.0, -40.3}, {-47.7, -40.0}};
    ExpectCalibratorQuestion();
    std::size_t volumesBeforeProceed = 0;
    windows::test::WhileModal([&] {
        plantTimer.start();
        dialog.btnOk->click();
        stepAfterStart = dialog.Step();
        // Counted after Start, so the passes that Proceed sends are indexed from here.
        volumesBeforeProceed = Volumes().size();
        dialog.btnOk->click();
        stepAfterProceed = dialog.Step();
        plantTimer.stop();
        // The third Ok stores the result; with exit afterwards (Execute's true) one "exit" is
        // sent.
        dialog.btnOk->click();
    });
    EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Accepted);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_EQ(stepAfterStart, 1);
    EXPECT_EQ(stepAfterProceed, 2);
    EXPECT_NEAR(dialog.CalibratorRms, kCalibratorReading, 1e-5);
    EXPECT_EQ(settings.main.ReadString("Settings", "CalibratorLevel", ""), "94");

    // The opening silences the output with "value=0"; then exactly five passes.
    const std::vector<double> volumes = Volumes();
    ASSERT_EQ(volumes.size(), volumesBeforeProceed + 5);
    EXPECT_EQ(volumes.front(), 0.0);
    const double gains[] = {-60.0, -48.0, -47.7, -47.7, -47.7};
    for (int pass = 0; pass < 5; ++pass) {
        EXPECT_NEAR(common::FactorToDb(volumes[volumesBeforeProceed + pass]), gains[pass], 1e-4) << pass;
    }
    EXPECT_NEAR(dialog.Gain, -47.7, 1e-4);
    // The calibration level reached at that gain less the gain and the calibration noise level.
    EXPECT_NEAR(dialog.CalibrationValue, 80.0 + 47.7 + 12.0, 0.011);
    EXPECT_EQ(dialog.lblDescription->text(), "Calibration successfully finished. Click 'OK' to store the calibration");
    EXPECT_EQ(Count("exit"), 1);
}

TEST_F(TformCalibrationCalibratorTest, WithoutExitAfterwardsSuccessClosesByItself) {
    // Already on target at the first pass; Execute's false means success accepts without sending
    // "exit".
    readings = {{-60.0, -40.0}};
    ExpectCalibratorQuestion();
    windows::test::WhileModal([&] { RunSteps(); });
    EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Accepted);
    EXPECT_EQ(stepAfterProceed, 2);
    EXPECT_EQ(Count("exit"), 0);
}

TEST_F(TformCalibrationCalibratorTest, FailedCalibrationsExitShowTheMessageAndCancel) {
    struct Case {
        const char* name;
        std::map<double, double> readings;
        const char* message;
    };
    const Case cases[] = {
        {"correction to +1.5 dB", {{-60.0, -101.5}}, "Requested calibration level above available level range"},
        {"never within 1 dB",
         {{-60.0, -52.0}, {-48.0, -42.0}, {-46.0, -38.0}},
         "Unexpected error: requested calibration level not reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the sent commands between cases, so each Count("exit") sees only its own case.
        fake->Reset();
        readings = c.readings;
        ExpectCalibratorQuestion();
        prompter->Expect(PromptKind::Message, c.message);
        windows::test::WhileModal([&] { RunSteps(); });
        EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Rejected);
        EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
        // A failed calibration ends before step 2, and Ok is left enabled for another try.
        EXPECT_EQ(stepAfterProceed, 1);
        EXPECT_GE(Count("exit"), 1);
        EXPECT_TRUE(dialog.btnOk->isEnabled());
    }
}

TEST_F(TformCalibrationCalibratorTest, DebugKeysReplaceTheMeasuredRms) {
    struct Case {
        const char* name;
        bool writeRms;
        const char* stored;  // [Debug] "CalibratorRMS" before the start ("" for none)
        double rms;
        bool debugShown;
        double storedAfter;  // 1 for none
    };
    const Case cases[] = {
        {"no keys", false, "", kCalibratorReading, false, 1.0},
        {"stored -30", false, "-30", -30.0, true, -30.0},
        {"positive value ignored", false, "5", kCalibratorReading, false, 5.0},
        {"written on Yes", true, "", kCalibratorReading, true, kCalibratorReading},
    };
    readings = {{-60.0, -40.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.main.WriteBool("Debug", "WriteCalibratorRMS", c.writeRms);
        // Deleted each case so a value written by an earlier case, such as the one from "written
        // on Yes", cannot carry over.
        settings.main.DeleteKey("Debug", "CalibratorRMS");
        if (*c.stored != '\0') {
            settings.main.WriteString("Debug", "CalibratorRMS", c.stored);
        }
        ExpectCalibratorQuestion();
        if (c.writeRms) {
            prompter->ExpectButton(PromptKind::Question, "Write RMS?", platform::IDYES);
        }
        bool debugShown = false;
        // Only Start runs, so the RMS is measured (or replaced) and the case ends with Cancel.
        windows::test::WhileModal([&] {
            plantTimer.start();
            dialog.btnOk->click();
            plantTimer.stop();
            debugShown = dialog.lbDebug->isVisible();
            dialog.btnCancel->click();
        });
        EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Rejected);
        EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
        EXPECT_NEAR(dialog.CalibratorRms, c.rms, 1e-5);
        EXPECT_EQ(debugShown, c.debugShown);
        EXPECT_NEAR(common::ReadIniDouble(settings.main, "Debug", "CalibratorRMS", 1.0), c.storedAfter, 1e-5);
    }
}

TEST_F(TformCalibrationCalibratorTest, CalibrationLevelEntryAndBufferLength) {
    host.sampleRate = 44100;
    settings.main.WriteInteger("Settings", "CalibratorAvgSeconds", 3);
    // "x" is no number and is asked again; the third answer is empty, which cancels the calibrator
    // question.
    prompter->Expect(PromptKind::Input, "Please enter calibration level", test::Answer("x"))
        .Expect(PromptKind::Input, "Please enter calibration level", test::Answer("92.5"))
        .Expect(PromptKind::Input, "Please enter the output level of your calibrator", platform::ScriptedAnswer{});
    std::size_t bufferLength = 0;
    bool entryEnabledAfterStart = true;
    windows::test::WhileModal([&] {
        bufferLength = dialog.Recorder().Buffer().size();
        dialog.btnEnterLevel->click();
        dialog.btnOk->click();  // the calibrator question is cancelled: the step stays 0
        entryEnabledAfterStart = dialog.btnEnterLevel->isEnabled();
        dialog.btnCancel->click();
    });
    EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Rejected);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    // The first query offers the current 80, the second the rejected text, the third the stored
    // 94.
    EXPECT_EQ(prompter->offered, (std::vector<std::string>{"80", "x", "94"}));
    // 44100 Hz × 3 s = 132300 samples, allocated while the dialog is open.
    EXPECT_EQ(bufferLength, 132300u);
    EXPECT_DOUBLE_EQ(dialog.CalibrationLevel, 92.5);
    EXPECT_EQ(dialog.lblCalLevel->text(), "Calibration  Level: 92.5 dB");
    EXPECT_FALSE(entryEnabledAfterStart);
    EXPECT_EQ(dialog.Step(), 0);
    EXPECT_TRUE(dialog.Recorder().Buffer().empty());  // freed when the dialog closed
    EXPECT_EQ(dialog.WaitForm, nullptr);

    // The next opening starts again from 80 dB.
    windows::test::WhileModal([&] { dialog.btnCancel->click(); });
    dialog.Execute(nullptr, true);
    EXPECT_EQ(dialog.lblCalLevel->text(), "Calibration  Level: 80 dB");
}

TEST_F(TformCalibrationCalibratorTest, CollectionEndsOnAbortOrWhenNoBlockArrives) {
    struct Case {
        const char* name;
        bool escape;      // Escape in the wait window
        bool closeDialog;  // a close request of the dialog itself
        const char* message;
    };
    const Case cases[] = {
        {"Escape in the wait window", true, false, nullptr},
        {"close request of the dialog", false, true, nullptr},
        {"no block for 3000 ms", false, false, "Unexpected averaging error 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake->Reset();
        // Each look at the clock advances it by 250 ms: the watchdog fires after 13 polls without blocks.
        auto now = AveragingWatchdog::Clock::time_point{};
        dialog.Now = [&now, &c] {
            if (c.message != nullptr) {
                now += std::chrono::milliseconds(250);
            }
            return now;
        };
        ExpectCalibratorQuestion();
        if (c.message != nullptr) {
            prompter->Expect(PromptKind::Message, c.message);
        }
        bool waitShown = false;
        windows::test::WhileModal([&] {
            // Start blocks in the wait window's loop, so the abort is queued first and fires
            // inside it; the plant timer never starts, so no block arrives.
            QTimer::singleShot(30, [&] {
                waitShown = dialog.WaitForm && dialog.WaitForm->isVisible();
                if (c.escape) {
                    windows::test::Press(*dialog.WaitForm, Qt::Key_Escape);
                } else if (c.closeDialog) {
                    dialog.close();
                }
            });
            dialog.btnOk->click();
        });
        EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Rejected);
        EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
        EXPECT_TRUE(waitShown);
        EXPECT_EQ(dialog.Step(), 0);
        EXPECT_GE(Count("exit"), 1);
    }
}

TEST_F(TformCalibrationCalibratorTest, ClipLampShowsAMicrophoneBlockBeyondFullScale) {
    std::vector<bool> lamp;
    windows::test::WhileModal([&] {
        std::vector<float> block(8, 0.5f);
        // -1.0 is full scale; one such sample lights the lamp on the next tick, and the tick after
        // finds the flag cleared.
        block[3] = -1.0f;
        float* data[1] = {block.data()};
        dialog.ProcessRecordBuffer(RNVBuffers{1, 8, data});
        lamp.push_back(TickLamp(dialog));
        lamp.push_back(TickLamp(dialog));
        dialog.btnCancel->click();
    });
    dialog.Execute(nullptr, true);
    EXPECT_EQ(lamp, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace vorlix::dialogs
