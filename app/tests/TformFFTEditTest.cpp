// The FFT editor as the program makes it: the application's editor over the main window, its engine and
// the Simulation, driven with clicks and key presses.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ProgramDialogsFixture.h"
#include "common/model/TQDFilters.h"
#include "common/text/Numbers.h"
#include "dialogs/TformFFTEdit.h"
#include "dialogs/core/FilterCurves.h"
#include "dialogs/tests/SimulationSteps.h"
#include "engine/QDRNV.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/LineSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/core/IniFile.h"
#include "windows/TformSetParameters.h"
#include "windows/TformWait.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// Fixture helpers that open the application's own editor while a ModalSteps script acts inside its
// modal loop, and that read back what the editor wrote to the filters file.
class TformFFTEditTest : public ProgramDialogsTest {
protected:
    dialogs::TformFFTEdit& Editor() { return objects->formFFTEdit(); }

    /// The set-up of the opening is done: the display tick runs again.
    bool Ready() { return Editor().isVisible() && Editor().FilterFunc != nullptr && Editor().Timer->isActive(); }

    /// Opens the editor on Speaker Left in a mode while the steps answer it; the modal result.
    int Open(dialogs::test::ModalSteps& steps, int mode) {
        // Execute blocks until the dialog closes, so every script must end with a click or key
        // that closes it; a nonzero Pending() afterwards means some step's condition never came
        // true before the close.
        const int result = Editor().Execute(0, mode);
        EXPECT_EQ(steps.Pending(), 0u);
        return result;
    }

    /// Runs an action from its own timer event, so that the steps go on polling inside it.
    static void Later(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }

    /// The gains of a filter section on disk (the keys after "Lin", "MinFreq" and "MaxFreq").
    std::vector<double> StoredGains(const std::string& section) {
        // A fresh IniFile on the same file name reads what is on disk, not what the main window's
        // own object holds in memory.
        platform::IniFile filters(Main().Filters().Ini().FileName());
        const std::vector<std::string> keys = filters.ReadSection(section);
        std::vector<double> gains;
        // Index 3 skips the three leading keys, so entry 0 of the result is the first gain; this
        // relies on ReadSection giving the keys in file order.
        for (std::size_t i = 3; i < keys.size(); ++i) {
            gains.push_back(common::StrToDouble(filters.ReadString(section, keys[i], "")));
        }
        return gains;
    }

};

TEST_F(TformFFTEditTest, AnOpeningKeepsTheStoredEqualisationOnScreenAndOnDisk) {
    // A linear-axis opening leaves the smoothing at its end (far above the logarithmic maximum of 13).
    WriteSetting("Settings", "LogFreq", "0");
    WriteSetting("Settings", "ExpertMode", "1");
    dialogs::test::ModalSteps steps;
    steps.Then([this] { return Ready(); },
               [this] {
                   ASSERT_FALSE(Editor().cbLog->isChecked());
                   QTest::keyClick(Editor().tbSmooth, Qt::Key_End);
                   ASSERT_GT(Editor().tbSmooth->value(), 13);
                   // Cancel ends this opening with result 0; the second opening below then starts
                   // with the smoothing at its maximum, so a curve that comes back unchanged shows
                   // the opening did not smooth it.
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    ASSERT_EQ(Open(steps, 0), 0);
    // Geometry is taken only after a real opening has set it up; Points() sizes the stored curve
    // and BinWidth() spaces it so that it matches the editor.
    const dialogs::FFTEditGeometry geometry = Editor().Geometry;

    // The stored equalisation: band-held and normalised, so that Ok writes it as it is.
    std::vector<double> stored(geometry.Points(), 1.0);
    // For example, points 200 to 399 get 0.25 (about -12 dB) and all others stay 1.0; 100 and
    // 16000 are the band limits written with the curve.
    std::fill(stored.begin() + 200, stored.begin() + 400, 0.25);
    Main().Filters().Ini().ReplaceSection(
        "Speaker Left", dialogs::FilterSectionValues(stored, 100, 16000, geometry.BinWidth(), "", ""));
    // The file is checked before the editor touches it, so a later mismatch points at the editor
    // and not at the section writer.
    ASSERT_EQ(StoredGains("Speaker Left"), stored);
    // The second opening uses the logarithmic axis, whose smoothing limit is below the value left
    // on the slider.
    WriteSetting("Settings", "LogFreq", "1");

    std::vector<double> shown;
    steps.Then([this] { return Ready(); },
               [this, &shown] {
                   EXPECT_TRUE(Editor().cbLog->isChecked());
                   // The left curve is taken before Ok, so both what was shown and what Ok wrote
                   // back can be compared with the stored curve.
                   shown = Editor().FilterSeriesL->yValues();
                   QTest::mouseClick(Editor().btnOk, Qt::LeftButton);
               });
    EXPECT_EQ(Open(steps, 0), 1);
    // The 1e-6 tolerance covers the text round trip through the ini file.
    EXPECT_THAT(shown, ::testing::Pointwise(::testing::DoubleNear(1e-6), stored));
    EXPECT_THAT(StoredGains("Speaker Left"), ::testing::Pointwise(::testing::DoubleNear(1e-6), stored));
}

TEST_F(TformFFTEditTest, EscapeAbortsTheAverageAndKeepsTheEditorOpen) {
    // One row per target of the Escape key; the same run is made for each of them.
    struct Row {
        const char* name;
        std::function<QWidget*(dialogs::TformFFTEdit&)> target;
    };
    const Row rows[] = {
        {"on the wait window", [](dialogs::TformFFTEdit& editor) -> QWidget* {
             return editor.findChild<windows::TformWait*>();
         }},
        {"on the editor", [](dialogs::TformFFTEdit& editor) -> QWidget* { return &editor; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Emptied first, so that an empty block afterwards shows the aborted average left nothing
        // behind.
        Editor().AveragedBlock.clear();
        bool calcReturned = false;
        bool openAfterAbort = false;
        dialogs::test::ModalSteps steps;
        steps.Then([this] { return Ready(); },
                   [this, &calcReturned] {
                       QTest::mouseClick(Editor().tbtnPlay, Qt::LeftButton);
                       // Calc does not return until its averaging ends, so it is clicked from its
                       // own timer event; calcReturned turns true only once that click has come
                       // back.
                       Later([this, &calcReturned] {
                           QTest::mouseClick(Editor().tbtnCalc, Qt::LeftButton);
                           calcReturned = true;
                       });
                   });
        steps.Then(
            [this] {
                // The next step waits until the averaging has put up its wait window, so that
                // Escape arrives while the average is still running.
                auto* wait = Editor().findChild<windows::TformWait*>();
                return wait != nullptr && wait->isVisible();
            },
            [this, &row] { QTest::keyClick(row.target(Editor()), Qt::Key_Escape); });
        steps.Then([&calcReturned] { return calcReturned; },
                   [this, &openAfterAbort] {
                       // Taken once Calc has returned, this shows the abort did not close the
                       // editor as well.
                       openAfterAbort = Editor().isVisible();
                       // Playback started by the first step is stopped before Cancel closes the
                       // editor.
                       QTest::mouseClick(Editor().tbtnStop, Qt::LeftButton);
                       QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
                   });
        EXPECT_EQ(Open(steps, 0), 0);
        EXPECT_TRUE(openAfterAbort);
        EXPECT_TRUE(Editor().AveragedBlock.empty()) << "the average ran to its end";
        // After closing, no wait window is left as a child of the editor.
        EXPECT_EQ(Editor().findChild<windows::TformWait*>(), nullptr);
    }
}

TEST_F(TformFFTEditTest, LayoutIsRestoredWhenShownAndStoredWhenClosed) {
    WriteSetting("formFFTEdit", "Left", "30");
    WriteSetting("formFFTEdit", "Top", "40");
    WriteSetting("formFFTEdit", "Width", "1000");
    WriteSetting("formFFTEdit", "Height", "700");
    QRect restored;
    dialogs::test::ModalSteps steps;
    steps.Then([this] { return Ready(); },
               [this, &restored] {
                   restored = Editor().geometry();
                   // New bounds that differ from the restored ones, so the checks below can only
                   // pass if Cancel stored them.
                   Editor().setGeometry(50, 60, 1100, 750);
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    Open(steps, 0);
    EXPECT_EQ(restored, QRect(30, 40, 1000, 700));
    // The settings hold the bounds as decimal text.
    EXPECT_EQ(ReadSetting("formFFTEdit", "Left"), "50");
    EXPECT_EQ(ReadSetting("formFFTEdit", "Top"), "60");
    EXPECT_EQ(ReadSetting("formFFTEdit", "Width"), "1100");
    EXPECT_EQ(ReadSetting("formFFTEdit", "Height"), "750");
}

TEST_F(TformFFTEditTest, ExpertModeIsOfferedAgainAfterAnInSituEqualisation) {
    TformQuandor& main = Main();
    // The in-situ mode is switched on before the engine's settings are read, so that a probe
    // microphone section exists for Speaker Left.
    main.SetInSituMode(true, true);
    ASSERT_TRUE(main.GetEngine().ReadSettings(true, true));
    engine::QDRNV& engine = main.GetEngine();
    const std::string section = engine.GetProbeMicSection("Speaker Left");
    ASSERT_FALSE(section.empty());
    // A flat curve of FFTLen / 2 gains with a bin width of 44100 / FFTLen; with an FFTLen of 4096,
    // for instance, that is 2048 points about 10.77 Hz apart.
    main.Filters().Ini().ReplaceSection(
        section, dialogs::FilterSectionValues(std::vector<double>(static_cast<std::size_t>(engine.FFTLen / 2), 1.0),
                                              100, 16000, 44100.0f / static_cast<float>(engine.FFTLen), "RMS@100dB",
                                              "-30"));
    // The prompt is scripted before the editor opens; the first step waits until it has been
    // answered.
    prompter->Expect(PromptKind::Message, "Please connect/place the probe microphone now, check the signal, adjust "
                                          "the volume and click 'Start'");
    dialogs::test::ModalSteps steps;
    bool disabledInSitu = false;
    steps.Then([this] { return Editor().isVisible() && Editor().btnOk->text() == "Start" && prompter->AllMet(); },
               [this, &disabledInSitu] {
                   // In the in-situ opening the expert-mode box must be disabled.
                   disabledInSitu = !Editor().cbExpertMode->isEnabled();
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    // Opened through the main window rather than through Open, so the pending steps are checked by
    // hand on the next line.
    main.ExecuteFFTEditor(0, 3);
    EXPECT_EQ(steps.Pending(), 0u);
    EXPECT_TRUE(disabledInSitu);
    // Back to the standard mode for the second opening.
    main.SetInSituMode(false, true);

    bool smoothingOffered = false;
    steps.Then([this] { return Ready(); },
               [this, &smoothingOffered] {
                   // Unchecked first, so that the click always turns it on, whatever the earlier
                   // opening left behind.
                   Editor().cbExpertMode->setChecked(false);
                   QTest::mouseClick(Editor().cbExpertMode, Qt::LeftButton);
                   smoothingOffered = Editor().cbExpertMode->isChecked() && Editor().tbSmooth->isEnabled();
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    Open(steps, 0);
    EXPECT_TRUE(smoothingOffered);
}

TEST_F(TformFFTEditTest, CursorPositionAxisAndExpertModeAreShownAndStoredOnClose) {
    WriteSetting("Settings", "LogFreq", "1");
    WriteSetting("Settings", "ExpertMode", "0");
    struct Row {
        double x, y;
        const char* foot;
    };
    // Each row gives a cursor position and the foot text it must produce.
    const Row rows[] = {
        {1234.7, 1.0, "Position:     1234 Hz  0 dB"},
        {-5.0, 0.5, "Position:     0 Hz  -7 dB"},  // -6.02 dB rounds down
        {20000.0, 0.001, "Position:     20000 Hz  -60 dB"},
    };
    std::vector<std::string> feet;
    dialogs::test::ModalSteps steps;
    steps.Then([this] { return Ready(); },
               [this, &rows, &feet] {
                   // The foot is read once before any ShowPosition call, to record its text at
                   // opening.
                   feet.push_back(Editor().Chart->model().foot().toStdString());
                   for (const Row& row : rows) {
                       Editor().ShowPosition(row.x, row.y);
                       feet.push_back(Editor().Chart->model().foot().toStdString());
                   }
                   // Both clicks flip the settings written above: LogFreq from 1 to 0 and
                   // ExpertMode from 0 to 1; the checks after closing show that Cancel stores them
                   // as well.
                   QTest::mouseClick(Editor().cbLog, Qt::LeftButton);
                   QTest::mouseClick(Editor().cbExpertMode, Qt::LeftButton);
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    Open(steps, 0);
    // The expected list begins with the opening text "0 Hz  0 dB", then one foot per row; for
    // example -5 Hz clamps to 0 Hz, and a gain of 0.5 gives -6.02 dB, which is shown as -7.
    EXPECT_EQ(feet, (std::vector<std::string>{"Position:     0 Hz  0 dB", rows[0].foot, rows[1].foot, rows[2].foot}));
    EXPECT_EQ(ReadSetting("Settings", "LogFreq"), "0");
    EXPECT_EQ(ReadSetting("Settings", "ExpertMode"), "1");
}

TEST_F(TformFFTEditTest, TheHiPassRaisesTheLowerBandLimit) {
    // A hi-pass at 150 Hz is stored for Speaker Left before the editor opens.
    Main().Filters().WriteHiPass("Speaker Left", 150);
    double opened = 0;
    double entered = 0;
    double upper = 0;
    dialogs::test::ModalSteps steps;
    steps.Then([this] { return Ready(); },
               [this, &opened] {
                   // At opening, the lower band limit is taken from the hi-pass.
                   opened = Editor().MinSeries->x1();
                   // The range dialog is modal, so its button is clicked from a timer event while
                   // the next step fills it in.
                   Later([this] { QTest::mouseClick(Editor().btnMinMax, Qt::LeftButton); });
               });
    steps.Then([] { return qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget()) != nullptr; },
               [] {
                   auto* range = qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget());
                   // 120 Hz lies below the 150 Hz hi-pass; the upper limit of 8000 is accepted as
                   // entered.
                   range->led1->setText("120");
                   range->led2->setText("8000");
                   QTest::mouseClick(range->btnOk, Qt::LeftButton);
               });
    // The editor is the active modal widget again once the range dialog has closed.
    steps.Then([this] { return QApplication::activeModalWidget() == &Editor(); },
               [this, &entered, &upper] {
                   entered = Editor().MinSeries->x1();
                   upper = Editor().MaxSeries->x0();
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    Open(steps, 0);
    EXPECT_EQ(opened, 150.0);
    // The lower limit entered as 120 comes back as 150, the hi-pass value.
    EXPECT_EQ(entered, 150.0);
    EXPECT_EQ(upper, 8000.0);
}

TEST_F(TformFFTEditTest, ImportLoadsTheFileThroughThePlugInAndShowsItsCurve) {
    dialogs::FFTEditGeometry geometry;
    std::vector<double> gains;
    const std::string file = tree.root.Path() + "room.flt";
    dialogs::test::ModalSteps steps;
    std::vector<double> shown;
    double lower = 0;
    double upper = 0;
    steps.Then([this] { return Ready(); },
               [&, this] {
                   geometry = Editor().Geometry;
                   gains.assign(geometry.Points(), 1.0);
                   // Points 50 to 299 are set to 0.5 (about -6 dB) and the rest stay 1.0; 200 and
                   // 12000 are the limits stored with them.
                   std::fill(gains.begin() + 50, gains.begin() + 300, 0.5);
                   platform::IniFile(file, 0644).ReplaceSection(
                       "Filter", dialogs::FilterSectionValues(gains, 200, 12000, geometry.BinWidth(), "", ""));
                   // The open-file prompt is scripted to return the path of the file just written.
                   prompter->Expect(PromptKind::OpenFile, "", platform::ScriptedAnswer{platform::IDOK, false, {}, {file}});
                   QTest::mouseClick(Editor().tbtnImport, Qt::LeftButton);
                   // Import has finished by the time the click returns, so the curve and limits
                   // can be read right away.
                   shown = Editor().FilterSeriesL->yValues();
                   lower = Editor().MinSeries->x1();
                   upper = Editor().MaxSeries->x0();
                   QTest::mouseClick(Editor().btnCancel, Qt::LeftButton);
               });
    Open(steps, 0);
    EXPECT_THAT(shown, ::testing::Pointwise(::testing::DoubleNear(1e-6), gains));
    // Both band limits come from the imported file, not from the editor's earlier ones.
    EXPECT_EQ(lower, 200.0);
    EXPECT_EQ(upper, 12000.0);
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

TEST_F(TformFFTEditTest, ADoubleClickOnTheBottomPanelEnablesTheVolumeControls) {
    bool enabled = false;
    dialogs::test::ModalSteps steps;
    steps.Then([this] { return Ready(); },
               [this, &enabled] {
                   // A volume command that failed half-way leaves the controls disabled.
                   Editor().EnableVolumeControls(false);
                   // Three pixels left of Cancel, at half the panel's height, hits the panel
                   // itself and not a button on it, so the double click reaches pnl.
                   const QPoint spot(Editor().btnCancel->x() - 3, Editor().pnl->height() / 2);
                   QTest::mouseDClick(Editor().pnl, Qt::LeftButton, {}, spot);
                   enabled = Editor().tb->isEnabled() && Editor().btnCancel->isEnabled();
                   // Escape closes the editor, so the modal loop ends.
                   QTest::keyClick(&Editor(), Qt::Key_Escape);
               });
    Open(steps, 0);
    EXPECT_TRUE(enabled);
}

// An update that swaps the install folder while the program runs: the editor opens again with the
// calibration plug-in that stayed loaded from the old folder, now reached through the new one.
TEST_F(TformFFTEditTest, TheEditorOpensAgainAfterTheProgramFolderWasMoved) {
    dialogs::test::ModalSteps steps;
    // Each call adds one opening step and runs an opening, so the two openings below are made the
    // same way.
    const auto openAndCancel = [&] {
        steps.Then([this] { return Ready(); }, [this] { QTest::mouseClick(Editor().btnCancel, Qt::LeftButton); });
        EXPECT_EQ(Open(steps, 0), 0);
    };
    openAndCancel();
    const std::string moved = tree.root.Path() + "moved/";
    // The bin folder is renamed while the program still runs; the program folder is then pointed
    // at the new path.
    std::filesystem::rename(tree.root.Path() + "bin", tree.root.Path() + "moved");
    platform::SetProgramDirOverride(moved);
    openAndCancel();
    // On failure the prompter's failure text is printed.
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

}  // namespace
}  // namespace vorlix::app::test
