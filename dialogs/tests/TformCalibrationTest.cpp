// The manual level calibration dialog: gains sent, the target level entry, the value and the clip lamp.
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "dialogs/TformCalibration.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

class TformCalibrationTest : public test::DialogFixture {
protected:
    TformCalibration dialog{host};
};

TEST_F(TformCalibrationTest, UntouchedSliderGivesNoValueAndExitsWhenAsked) {
    // The opening resets the gain to -100 dB and sends the factor 10^(-100/20) = 1E-5.
    dialog.Gain = -20.0;  // kept from an earlier opening
    windows::test::WhileModal([&] { dialog.btnOk->click(); });
    EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Accepted);
    EXPECT_EQ(dialog.CalibrationValue, 0.0);
    // The opening sends -100 dB even though the slider did not move.
    EXPECT_EQ(VolumeTexts(), std::vector<std::string>{"1E-5"});
    EXPECT_EQ(dialog.lblGainVal->text(), "-100.00 dB");
    EXPECT_EQ(Count("exit"), 1);

    // Ok without exit afterwards keeps the engine playing; Cancel always ends it.
    fake->Reset();
    windows::test::WhileModal([&] { dialog.btnOk->click(); });
    EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Accepted);
    EXPECT_EQ(Count("exit"), 0);
    windows::test::WhileModal([&] { dialog.btnCancel->click(); });
    EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Rejected);
    EXPECT_EQ(Count("exit"), 1);
}

// Slider positions are tenths of a dB: -255 is -25.5 dB; the ±1 buttons step by 1 dB, and the
// value is 80 + 25.5 + 15.3 = 120.8.
TEST_F(TformCalibrationTest, DragSendsOnlyOnReleaseAndStepsSendAtOnce) {
    rnv.CalibrationSignalLevel = -15.3f;
    std::vector<std::size_t> sentAfter;
    windows::test::WhileModal([&] {
        fake->Reset();
        // While the slider is held down, value changes send nothing; only the release sends the
        // last position.
        dialog.tb->setSliderDown(true);
        for (int position : {-900, -600, -255}) {
            dialog.tb->setValue(position);
        }
        sentAfter.push_back(Volumes().size());
        dialog.tb->setSliderDown(false);  // the release
        sentAfter.push_back(Volumes().size());
        dialog.btn1->click();
        sentAfter.push_back(Volumes().size());
        dialog.btnM1->click();
        sentAfter.push_back(Volumes().size());
        dialog.btnOk->click();
    });
    EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Accepted);
    EXPECT_EQ(sentAfter, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(VolumeTexts(), (std::vector<std::string>{common::DoubleToStr(common::DbToFactor(-25.5)),
                                                       common::DoubleToStr(common::DbToFactor(-24.5)),
                                                       common::DoubleToStr(common::DbToFactor(-25.5))}));
    EXPECT_DOUBLE_EQ(dialog.Gain, -25.5);
    EXPECT_DOUBLE_EQ(dialog.CalibrationValue, 120.8);
    EXPECT_TRUE(dialog.tb->isEnabled());
}

TEST_F(TformCalibrationTest, EnteredTargetLevelClosesWithOk) {
    rnv.CalibrationSignalLevel = -12.0f;
    prompter->Expect(PromptKind::Input, "Please enter the current level", test::Answer("76.4"));
    windows::test::WhileModal([&] {
        // Set without holding the slider down, so -30 dB is sent at once; the entered 76.4 gives
        // 76.4 + 30 + 12 = 118.4.
        dialog.tb->setValue(-300);
        dialog.btnEnterLevel->click();
    });
    EXPECT_EQ(dialog.Execute(nullptr, true), QDialog::Accepted);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_DOUBLE_EQ(dialog.TargetLevel, 76.4);
    EXPECT_DOUBLE_EQ(dialog.CalibrationValue, 118.4);
    EXPECT_EQ(dialog.lblTargetLevel->text(), "Target Level: 80 dB");
}

TEST_F(TformCalibrationTest, TextThatIsNoNumberIsOfferedAgainUntilCancelled) {
    // "abc" and "nan" are both rejected; each new query offers the text just rejected, starting
    // from an empty text.
    prompter->Expect(PromptKind::Input, "Please enter the current level", test::Answer("abc"))
        .Expect(PromptKind::Input, "Please enter the current level", test::Answer("nan"))
        .Expect(PromptKind::Input, "Please enter the current level", platform::ScriptedAnswer{});
    bool stillOpen = false;
    windows::test::WhileModal([&] {
        dialog.btnEnterLevel->click();
        stillOpen = dialog.isVisible();
        dialog.btnCancel->click();
    });
    EXPECT_EQ(dialog.Execute(nullptr, false), QDialog::Rejected);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_EQ(prompter->offered, (std::vector<std::string>{"", "abc", "nan"}));
    EXPECT_TRUE(stillOpen);
    // The cancelled entry leaves the target at 80 and keeps the dialog open; the later Cancel
    // sends "exit" even though exit afterwards is false.
    EXPECT_DOUBLE_EQ(dialog.TargetLevel, 80.0);
    EXPECT_EQ(Count("exit"), 1);
}

TEST_F(TformCalibrationTest, ClipLampShowsTheFlagRaisedSinceTheLastTick) {
    // The flag is cleared on show, so the first tick inside the loop reads false.
    dialog.RaiseClip();  // before the opening: cleared when the dialog is shown
    std::vector<bool> lamp;
    bool timerRuns = false;
    windows::test::WhileModal([&] {
        timerRuns = dialog.ClipTimer->isActive();
        lamp.push_back(TickLamp(dialog));
        dialog.RaiseClip();
        // A tick reports the flag raised since the previous tick and clears it, so the next tick
        // reads false; the timer runs only while the dialog is open.
        lamp.push_back(TickLamp(dialog));
        lamp.push_back(TickLamp(dialog));
        dialog.btnCancel->click();
    });
    dialog.Execute(nullptr, true);
    EXPECT_TRUE(timerRuns);
    EXPECT_EQ(lamp, (std::vector<bool>{false, true, false}));
    EXPECT_FALSE(dialog.ClipTimer->isActive());
}

}  // namespace
}  // namespace vorlix::dialogs
