// The FFT editor against the real engine's Simulation driver: set-up, measuring, averaging, writing.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>

#include <sys/stat.h>

#include "EditorProgramTree.h"
#include "FakeDialogHost.h"
#include "SimulationSteps.h"
#include "common/levels/Levels.h"
#include "common/model/TQDFilters.h"
#include "common/text/Numbers.h"
#include "dialogs/TformCalibration.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformFFTEdit.h"
#include "platform/chart/LineSeries.h"
#include "engine/tests/RunFixture.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/VxError.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformSetParameters.h"
#include "windows/TformWait.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

using test::EditorRecordProcedure;
using test::editorTarget;
using test::SharedProgramTree;

// Forwards to the shared cookbook helper with the Peak shape. The test calls it with 2500 Hz, 8 dB
// and q 2, the same numbers UsePeakScene gives Speaker Left as "peak:2500:8:2".
double PeakMagnitude(double f, double f0, double gainDb, double q, double fs) {
    return test::CookbookMagnitude(test::Cookbook::Peak, f, f0, gainDb, q, fs);
}

/// The band-held and normalised inverse of a microphone's response per display point: what the
/// editor stores as its correction (the reference microphone is flat).
std::vector<double> ExpectedCorrection(const std::function<double(double)>& magnitude, float df, int lo, int hi) {
    // Each of the 1024 display points i stands for the frequency (i + 1) * df, so point 0 is the
    // first bin above DC.
    std::vector<double> correction(1024);
    double largest = 0;
    for (int i = 0; i < 1024; ++i) {
        // Points outside [lo, hi] take the value of the nearest band edge. With lo 5, point 2 gets
        // exactly the correction of point 5.
        const int held = std::clamp(i, lo, hi);
        correction[static_cast<std::size_t>(i)] = 1 / magnitude((held + 1) * static_cast<double>(df));
        largest = std::max(largest, correction[static_cast<std::size_t>(i)]);
    }
    // Dividing by the largest inverse makes the strongest correction exactly 1 (0 dB) and leaves
    // every other point below it.
    for (double& gain : correction) {
        gain /= largest;
    }
    return correction;
}

/// |X[k]|² of an N-sample block (naive DFT in double), k = 0 … N/2.
std::vector<double> PowerSpectrum(const common::vaf& block) {
    // The plain O(N²) sum. For the 2048-sample calibration noise that is 1025 bins times 2048
    // terms.
    const std::size_t n = block.size();
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum;
        for (std::size_t t = 0; t < n; ++t) {
            // k * t % n keeps the phase in [0, 2π) without changing the value, since the
            // exponential repeats every n. Large products such as k = 1000, t = 2000 would
            // otherwise lose precision.
            sum += static_cast<double>(block[t]) * std::polar(1.0, -2 * std::numbers::pi * double(k * t % n) / double(n));
        }
        // std::norm gives the squared magnitude, so these are powers and not amplitudes.
        power[k] = std::norm(sum);
    }
    return power;
}

/// The gains of a written filter section: the values after "Lin", "MinFreq", "MaxFreq" and an extra key.
std::vector<double> SectionGains(const platform::IniFile& ini, const std::string& section, std::size_t skip) {
    std::vector<double> gains;
    const std::vector<std::string> keys = ini.ReadSection(section);
    for (std::size_t i = skip; i < keys.size(); ++i) {
        gains.push_back(common::StrToDouble(ini.ReadString(section, keys[i], "")));
    }
    return gains;
}

// Runs the dialogs against the real engine. The editor's recorded blocks arrive through
// EditorRecordProcedure, and its filters go to the FiltersIni of this test's profile.
class FFTEditSimulationTest : public engine::test::RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // A skipped or failed base set-up leaves no engine, so the shared tree and the record
        // route are not touched.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Points the program folder at the one shared tree, because the set-ups accept a filter
        // function only from there.
        platform::SetProgramDirOverride(SharedProgramTree().bin);
        // The plug-ins read the sections from the profile beside the program folder: that is this test's.
        const std::string shared = SharedProgramTree().profile + "filters.ini";
        // std::filesystem::create_symlink fails when the link already exists, and a link left by
        // an earlier test would point at that test's profile.
        std::filesystem::remove(shared);
        std::filesystem::create_symlink(FiltersIni().FileName(), shared);
        // Recorded blocks reach the editor only through editorTarget. TearDown clears it first, so
        // blocks recorded while the engine shuts down are dropped.
        host.procedures.RecPostVST = &EditorRecordProcedure;
        editorTarget.store(&editor);
        // In mode 1 the editor runs its level step through these two dialogs. They are declared
        // before the editor, so they are destroyed after it.
        editor.SetLevelDialogs(&calibration, &calibrator);
        // A one-second calibrator average keeps each calibrator pass short.
        settings.main.WriteInteger("Settings", "CalibratorAvgSeconds", 1);
        // Rereads the settings after the ini writes above, so the engine uses them. On failure the
        // message shows the window's errors.
        ASSERT_TRUE(rnv.ReadSettings(true, true)) << ::testing::PrintToString(window.errors);
    }
    void TearDown() override {
        editorTarget.store(nullptr);
        RunFixture::TearDown();
    }

    /// Gives Speaker Left the peak response from the next "init" on.
    void UsePeakScene() {
        // The scene lives in the tree's MurvaneVX.ini. Its response line matches PeakMagnitude(…,
        // 2500, 8, 2, fs).
        std::ofstream(tree.bin + "MurvaneVX.ini") << "[Scene Peak]\nOut:Speaker Left.Response=peak:2500:8:2\n";
        ASSERT_TRUE(Control("command=scene;name=Peak"));
    }
    /// How often the command was sent since the mark (an index into Commands()).
    int CountFrom(std::size_t mark, const std::string& name) {
        // Uses the same rule as DialogFixture::Count: a command counts when it equals name or
        // starts with name followed by ";". So "init;…" counts for "init", but "initx" does not.
        const std::vector<std::string> commands = Commands();
        int n = 0;
        for (std::size_t i = mark; i < commands.size(); ++i) {
            n += commands[i] == name || commands[i].rfind(name + ";", 0) == 0;
        }
        return n;
    }
    platform::IniFile& FiltersIni() { return dialogHost.filters->Ini(); }

    // Declared before every widget member, so the application exists before the dialogs are
    // constructed.
    QApplication& app = platform::test::App();
    std::shared_ptr<platform::ScriptedPrompter> prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scoped{prompter};
    test::FakeDialogHost dialogHost{rnv, store, settings.main};
    TformCalibration calibration{dialogHost};
    TformCalibrationCalibrator calibrator{dialogHost};
    TformFFTEdit editor{dialogHost};
    // Wraps Control so the step helpers (SettledMeter, WaitSimBlocks) can ask the Simulation
    // driver for readings.
    test::SimControlFn simControl_ = [this](const std::string& command, std::string& reply) {
        return Control(command, reply);
    };

    /// Steps for the range dialog of mode 1: the band 100 Hz to 16000 Hz.
    void AcceptRange(test::ModalSteps& steps) {
        // The step waits until the modal widget is the range dialog. Its 100 and 16000 come back
        // later as the section's MinFreq and MaxFreq.
        steps.Then([] { return qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget()) != nullptr; },
                   [] {
                       auto* range = qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget());
                       range->led1->setText("100");
                       range->led2->setText("16000");
                       range->btnOk->click();
                   });
    }
    /// Steps for the manual level dialog: −20 dB, then the meter's reading entered (kept in
    /// referenceLevel); the calibration noise of the probe step is kept in noise.
    void AnswerManualLevel(test::ModalSteps& steps, const std::string& output, double& referenceLevel,
                           common::vaf& noise) {
        // Fires once the calibration dialog has become modal inside the editor's Execute.
        steps.Then([this] { return QApplication::activeModalWidget() == &calibration; },
                   [this, output, &referenceLevel] {
                       // The volume bar counts in tenths of a dB: -200 is the −20 dB.
                       calibration.tb->setValue(-200);
                       // The reading is taken after the volume change has settled. Answering with
                       // it makes the entered level equal to what the meter sees.
                       referenceLevel = test::SettledMeter(simControl_, output);
                       // The expectations are queued before the click, because the click raises
                       // these three prompts.
                       prompter->Expect(PromptKind::Input, "Please enter the current level",
                                        test::Answer(common::DoubleToStr(referenceLevel)));
                       prompter->Expect(PromptKind::Message, "Please connect/place probe microphone now and click 'Ok'");
                       prompter->Expect(PromptKind::Message, "Calibration was completed successfully.");
                       calibration.btnEnterLevel->click();
                   });
        // Mode 2 with a started engine is the probe step. Its CalibrationSignal is the noise that
        // ExpectProbeLeftSection uses to work out RMS@100dB.
        steps.Then([this] { return editor.Mode == 2 && rnv.IsStarted(); }, [this, &noise] { noise = rnv.CalibrationSignal; });
    }
    /// Calibrates Speaker Left's probe microphone in mode 1 with the manual level dialog.
    int CalibrateProbeLeft(double& referenceLevel, common::vaf& noise) {
        test::ModalSteps steps;
        AcceptRange(steps);
        prompter->Expect(PromptKind::Message, "Please connect/place the reference microphone now and click 'Ok'");
        AnswerManualLevel(steps, "Speaker Left", referenceLevel, noise);
        // Mode 1 is the probe-microphone calibration. It returns 1 when the section was written.
        const int result = editor.Execute(0, 1);
        // A step still pending means its dialog never became modal.
        EXPECT_EQ(steps.Pending(), 0u);
        EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
        return result;
    }
    /// Checks the probe section against the scene: the correction, and RMS@100dB within the
    /// tolerance of the level step (the meter's reading, or the calibrator's passes).
    void ExpectProbeLeftSection(const common::vaf& noise, double levelTolerance = 0.2) {
        const double fs = 44100;
        // df = 44100 / 2048 = 21.533203125 Hz. The band 100 Hz to 16000 Hz then covers points 5
        // (ceil 4.64) to 743 (floor 743.04).
        const float df = static_cast<float>(fs / 2048);
        platform::IniFile written(FiltersIni().FileName());
        const std::string section = "Probe Left - PROBEMIC";
        // Lin, MinFreq, MaxFreq and RMS@100dB, followed by the 1024 gains.
        ASSERT_EQ(written.ReadSection(section).size(), 4u + 1024u);
        EXPECT_EQ(written.ReadString(section, "Lin", ""), "1");
        EXPECT_EQ(written.ReadString(section, "MinFreq", ""), "100");
        EXPECT_EQ(written.ReadString(section, "MaxFreq", ""), "16000");
        const std::vector<double> stored = SectionGains(written, section, 4);
        const std::vector<double> expected =
            ExpectedCorrection([fs](double f) { return test::ProbeLeftMagnitude(f, fs); }, df, 5, 743);
        // Only in-band points are compared, to 0.2 dB. Outside the band both sides are held
        // values.
        for (int i = 5; i <= 743; ++i) {
            ASSERT_NEAR(common::FactorToDb(stored[std::size_t(i)]), common::FactorToDb(expected[std::size_t(i)]), 0.2)
                << "point " << i;
        }
        // The corrected probe signal at 100 dB SPL: the noise's power spectrum through |P| and the
        // correction of its bin (bin k is point k − 1), scaled by the probe's −36 dBFS at 94 dB SPL.
        ASSERT_EQ(noise.size(), 2048u);
        const std::vector<double> power = PowerSpectrum(noise);
        double total = 0;
        double corrected = 0;
        // k starts at 1 to leave DC out. Bin k sits at k * df and uses the correction of point k −
        // 1. min(…, 1023) maps the Nyquist bin 1024 onto the last point.
        for (std::size_t k = 1; k < power.size(); ++k) {
            // The gain is the correction times the probe's response. In band this product is
            // nearly constant, and outside the band the held correction no longer cancels the
            // response.
            const double gain = expected[std::min<std::size_t>(k - 1, 1023)] * test::ProbeLeftMagnitude(k * df, fs);
            total += power[k];
            corrected += power[k] * gain * gain;
        }
        // −36 dBFS at 94 dB SPL gives −36 − 94 + 100 = −30 dBFS at 100 dB, lowered by the
        // correction's power loss. A loss of half the power gives about −33.01.
        const double rmsAt100dB = -36.0 - 94.0 + 100.0 + 10 * std::log10(corrected / total);
        EXPECT_NEAR(common::StrToDouble(written.ReadString(section, "RMS@100dB", "")), rmsAt100dB, levelTolerance);
    }
};

TEST_F(FFTEditSimulationTest, MeasuredFilterInvertsTheSpeakerAndOkWritesItsSection) {
    // Must run before the editor opens, because the scene takes effect at the editor's "init".
    UsePeakScene();
    std::vector<double> raw;
    double upper = 0;
    // The lambda drives the editor while the Execute below holds it modal. An ASSERT inside the
    // lambda ends only the lambda.
    windows::test::WhileModal([&] {
        // The filter function appears once the plug-in is loaded. The test waits up to 20 s for
        // it.
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000))
            << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
        // Play has to start the signal before Calc is offered.
        editor.tbtnPlay->click();
        EXPECT_TRUE(editor.tbtnCalc->isEnabled());
        editor.Calc();
        raw = editor.RawFilter;
        // The curves keep their points' frequencies.
        EXPECT_EQ(editor.RawFilterSeries->point(100).x(), editor.PointFrequencies[100]);
        EXPECT_EQ(editor.FilterSeriesL->point(100).x(), editor.PointFrequencies[100]);
        EXPECT_EQ(editor.ExtProcSeries->point(100).x(), editor.PointFrequencies[100]);
        // The band comes from the plug-in, which has no section yet: 100 Hz to 0.375 fs.
        EXPECT_EQ(editor.LowerLimit, 100.0);
        upper = editor.UpperLimit;
        editor.btnOk->click();
    });
    // Ok ends Execute with 1, and the engine is no longer initialised afterwards.
    EXPECT_EQ(editor.Execute(0, 0), 1);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());

    const double fs = 44100;
    const float df = static_cast<float>(fs / 2048);
    ASSERT_EQ(raw.size(), 1024u);
    // In the band the raw filter is the normalised inverse of the speaker's response.
    const int lo = 5;
    EXPECT_EQ(upper, 0.375 * fs);
    // 16537.5 / 21.533203125 = 768 exactly, so hi is point 768.
    const int hi = static_cast<int>(std::floor(upper / df));
    double maxInverse = 0;
    // The normalising maximum is taken over the band only, as the editor holds the values outside
    // it.
    for (int i = lo; i <= hi; ++i) {
        maxInverse = std::max(maxInverse, 1 / PeakMagnitude((i + 1) * df, 2500, 8, 2, fs));
    }
    for (int i = lo; i <= hi; ++i) {
        const double expected = 1 / PeakMagnitude((i + 1) * df, 2500, 8, 2, fs) / maxInverse;
        ASSERT_NEAR(common::FactorToDb(raw[i]), common::FactorToDb(expected), 0.05) << "point " << i;
    }
    // Held points must match the edge bit for bit, not just within a tolerance.
    for (int i = 0; i < lo; ++i) {
        EXPECT_EQ(raw[i], raw[lo]);
    }
    for (int i = hi + 1; i < 1024; ++i) {
        EXPECT_EQ(raw[i], raw[hi]);
    }
    // Ok wrote the smoothed (here equal) filter as the output's section.
    platform::IniFile written(FiltersIni().FileName());
    const std::vector<std::string> keys = written.ReadSection("Speaker Left");
    // An output section has no RMS@100dB key: three header keys plus 1024 gains.
    ASSERT_EQ(keys.size(), 3u + 1024u);
    EXPECT_EQ(written.ReadString("Speaker Left", "Lin", ""), "1");
    EXPECT_EQ(written.ReadString("Speaker Left", "MinFreq", ""), "100");
    EXPECT_EQ(written.ReadString("Speaker Left", "MaxFreq", ""), "16537.5");
    // keys[3 + 100] is the gain stored for display point 100.
    EXPECT_NEAR(common::FactorToDb(common::StrToDouble(written.ReadString("Speaker Left", keys[3 + 100], ""))),
                common::FactorToDb(raw[100]), 1e-4);

    // Opened again, the editor plays through the stored equalisation: the plug-in shows the stored
    // curve, and the response measured through it (Calc's average, without Calc's clearing) is flat.
    std::vector<double> shown;
    std::vector<double> measured;
    windows::test::WhileModal([&] {
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000));
        // Captured before Play, so it is what the plug-in loaded from the stored section.
        shown = editor.SmoothedFilter;
        editor.tbtnPlay->click();
        ASSERT_TRUE(editor.Average(measured, "", 1));
        editor.btnCancel->click();
    });
    // Cancel ends Execute with 0.
    EXPECT_EQ(editor.Execute(0, 0), 0);
    ASSERT_EQ(shown.size(), 1024u);
    ASSERT_EQ(measured.size(), 1024u);
    for (int i = 0; i < 1024; ++i) {
        ASSERT_NEAR(shown[std::size_t(i)], common::StrToDouble(written.ReadString("Speaker Left", keys[3 + std::size_t(i)], "")),
                    1e-6)
            << "point " << i;
    }
    // The mean over the band is the reference, because the playback level may shift the whole
    // curve. Only a ripple above 0.2 dB counts as not flat.
    double meanDb = 0;
    for (int i = lo; i <= hi; ++i) {
        meanDb += common::FactorToDb(measured[std::size_t(i)]) / (hi - lo + 1);
    }
    for (int i = lo; i <= hi; ++i) {
        ASSERT_NEAR(common::FactorToDb(measured[std::size_t(i)]), meanDb, 0.2) << "point " << i;
    }
    // Cancel keeps the section that the earlier Ok wrote.
    EXPECT_TRUE(platform::IniFile(FiltersIni().FileName()).SectionExists("Speaker Left"));
}

TEST_F(FFTEditSimulationTest, AFailingSetUpEndsWithCancelAndOneExit) {
    // The probe microphone is not calibrated: the in-situ set-up fails after its "init".
    ASSERT_TRUE(Control("command=logclear"));
    // Mode 3 is the in-situ set-up. It needs a probe section, and this fresh profile has none.
    EXPECT_EQ(editor.Execute(0, 3), 0);
    const std::vector<std::string> commands = Commands();
    // commands.size() means "not found". The loop keeps the earliest "init;".
    std::size_t init = commands.size();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].rfind("init;", 0) == 0) {
            init = std::min(init, i);
        }
    }
    ASSERT_LT(init, commands.size());
    // One "init", and one "exit" after it: the failed set-up still shuts the engine down once.
    EXPECT_EQ(CountFrom(0, "init"), 1);
    EXPECT_EQ(CountFrom(init, "exit"), 1);
    EXPECT_FALSE(window.errors.empty());
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(FFTEditSimulationTest, AveragingStopsOnLostBlocksAndOnAbort) {
    bool threw = false;
    bool aborted = true;
    std::vector<std::size_t> volumesAfter;
    windows::test::WhileModal([&] {
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000))
            << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
        // Dragging the volume bar sends nothing until the release.
        const std::size_t before = CommandsStarting("volume;").size();
        // While the slider is held down, setValue sends nothing. The release sends one command,
        // which gives the expected {0, 1}.
        editor.tb->setSliderDown(true);
        editor.tb->setValue(-300);
        editor.tb->setValue(-250);
        volumesAfter.push_back(CommandsStarting("volume;").size() - before);
        editor.tb->setSliderDown(false);
        volumesAfter.push_back(CommandsStarting("volume;").size() - before);

        editor.tbtnPlay->click();
        // Makes the driver drop every recorded block, so averaging gets nothing.
        ASSERT_TRUE(Control("command=fault;droprec=0-1000000000"));
        auto now = std::chrono::steady_clock::now();
        // Each call moves the fake clock on by 500 ms, so the averaging time runs out after a few
        // passes without real waiting.
        editor.Now = [&now] { return now += std::chrono::milliseconds(500); };
        std::vector<double> result;
        try {
            editor.Average(result, "", 1);
        } catch (const platform::VxError& e) {
            // threw is set only for this exact text, so any other VxError leaves the expectation
            // false.
            threw = std::string(e.what()) == "Unexpected averaging error 1";
        }
        // The real clock is restored before the abort run, so that run waits in real time until
        // the timer fires.
        editor.Now = [] { return std::chrono::steady_clock::now(); };
        // The 50 ms timer fires inside the event loop the second Average runs. It sets Abort on
        // every wait dialog the editor owns.
        QTimer::singleShot(50, [&] {
            for (auto* wait : editor.findChildren<windows::TformWait*>()) {
                wait->Abort = true;
            }
        });
        aborted = !editor.Average(result, "", 1);
        editor.btnCancel->click();
    });
    EXPECT_EQ(editor.Execute(0, 0), 0);
    EXPECT_TRUE(threw);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(volumesAfter, (std::vector<std::size_t>{0, 1}));
    // Checks that the editor is enabled again after two averaging runs that stopped early.
    EXPECT_TRUE(editor.isEnabled());
}

TEST_F(FFTEditSimulationTest, FailedExportNamesTheFileAndClearErasesTheSection) {
    // Gives Speaker Left a section, so Clear has something to erase.
    FiltersIni().ReplaceSection("Speaker Left", {{"Lin", "1"}, {"0", "1"}, {"20000", "1"}});
    const std::string blocked = tree.profile + "plain.txt";
    // A plain file used as a folder: saving to "plain.txt/eq.flt" must fail.
    std::ofstream(blocked) << "x";
    prompter->Expect(PromptKind::SaveFile, "", test::Answer(blocked + "/eq.flt"));
    // The error must name the file. Only the text up to ": " is given here.
    prompter->Expect(PromptKind::Error, "Error saving filter file '" + blocked + "/eq.flt': ");
    std::vector<bool> rangeOk;
    windows::test::WhileModal([&] {
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000))
            << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
        editor.tbtnExport->click();
        editor.tbtnClear->click();
        // The range dialog keeps Ok disabled for a band beyond fs/2 or with lower ≥ upper.
        QTimer::singleShot(0, [&] {
            auto* range = qobject_cast<windows::TformSetParameters*>(QApplication::activeModalWidget());
            ASSERT_NE(range, nullptr);
            // 30000 Hz lies above fs/2 = 22050 Hz, so Ok is disabled. 16000 Hz enables it, and a
            // lower limit of 20000 Hz ≥ 16000 Hz disables it again.
            range->led2->setText("30000");
            rangeOk.push_back(range->btnOk->isEnabled());
            range->led2->setText("16000");
            rangeOk.push_back(range->btnOk->isEnabled());
            range->led1->setText("20000");
            rangeOk.push_back(range->btnOk->isEnabled());
            // Rejecting the dialog makes EditFrequencyRange return false.
            range->reject();
        });
        EXPECT_FALSE(editor.EditFrequencyRange());
        editor.btnCancel->click();
    });
    EXPECT_EQ(editor.Execute(0, 0), 0);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    // Clear's erase stays in the file even though the editor was cancelled.
    EXPECT_FALSE(platform::IniFile(FiltersIni().FileName()).SectionExists("Speaker Left"));
    EXPECT_EQ(rangeOk, (std::vector<bool>{false, true, false}));
}

// The levels are averaged over 20 s: the few blocks recorded while a volume change travels through the
// engine's filters are then too small a share to move a level by more than a tenth of a dB.
TEST_F(FFTEditSimulationTest, ProbeMicrophoneCalibrationThenInSituEqualisation) {
    settings.main.WriteInteger("Settings", "FFTAvgSeconds", 20);
    // Makes the window report in-situ mode to the dialogs.
    window.inSitu = true;
    // The output's own equalisation, used to check that the probe calibration leaves it alone.
    const std::vector<platform::IniPair> ownEqualisation{{"Lin", "1"}, {"MinFreq", "100"}, {"0", "0.5"}};
    FiltersIni().ReplaceSection("Speaker Left", ownEqualisation);
    double referenceLevel = 0;
    common::vaf noise;
    ASSERT_EQ(CalibrateProbeLeft(referenceLevel, noise), 1);
    EXPECT_FALSE(rnv.IsInitialized());
    ExpectProbeLeftSection(noise);
    // The probe-microphone calibration cleared only the plug-in.
    EXPECT_EQ(platform::IniFile(FiltersIni().FileName()).ReadSectionValues("Speaker Left"),
              (std::vector<std::string>{"Lin=1", "MinFreq=100", "0=0.5"}));

    const std::string insitu = "Speaker Left - INSITU";
    // An empty string means no in-situ level was stored under "FFT - INSITU".
    const auto calibrationValue = [this] {
        return platform::IniFile(settings.calibration.FileName()).ReadString("FFT - INSITU", "Speaker Left", "");
    };
    // Queues the probe prompt, waits until the editor shows "Start" with the engine running,
    // applies beforeStart, then starts. It returns Execute's result for mode 3.
    const auto runInSitu = [&](const std::function<void()>& beforeStart) {
        prompter->Expect(PromptKind::Message, "Please connect/place the probe microphone now, check the signal, adjust "
                                              "the volume and click 'Start'");
        test::ModalSteps steps;
        steps.Then([this] { return editor.isVisible() && editor.btnOk->text() == "Start" && rnv.IsStarted(); },
                   [this, beforeStart] {
                       beforeStart();
                       editor.btnOk->click();
                   });
        const int result = editor.Execute(0, 3);
        EXPECT_EQ(steps.Pending(), 0u);
        EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
        EXPECT_FALSE(rnv.IsInitialized());
        return result;
    };

    // Abort in the first average: Cancel, nothing written.
    // (The averaging loop asks the clock once per pass; the first answer also presses Escape.)
    editor.Now = [this] {
        for (auto* wait : editor.findChildren<windows::TformWait*>()) {
            // Only visible wait dialogs are aborted, so a wait dialog that exists but is hidden
            // stays untouched.
            wait->Abort = wait->isVisible();
        }
        return std::chrono::steady_clock::now();
    };
    EXPECT_EQ(runInSitu([] {}), 0);
    editor.Now = [] { return std::chrono::steady_clock::now(); };
    EXPECT_FALSE(platform::IniFile(FiltersIni().FileName()).SectionExists(insitu));
    EXPECT_EQ(calibrationValue(), "");

    // A "filters.ini" that cannot be written: the failure is shown, and no calibration value is stored.
    const std::string filtersFile = platform::AbsolutePath(FiltersIni().FileName());
    // Read-only for the owner. The error is queued inside beforeStart, after the probe prompt.
    ASSERT_EQ(::chmod(filtersFile.c_str(), 0400), 0);
    EXPECT_EQ(runInSitu([this, filtersFile] {
                  prompter->Expect(PromptKind::Error, "Error saving filter file '" + filtersFile + "': Unable to write");
              }),
              0);
    // The write permission comes back before the checks, so later steps can write the file.
    ASSERT_EQ(::chmod(filtersFile.c_str(), 0600), 0);
    EXPECT_FALSE(platform::IniFile(FiltersIni().FileName()).SectionExists(insitu));
    EXPECT_EQ(calibrationValue(), "");

    // With smoothing 5 the stored equalisation is the one the level was measured with.
    settings.main.WriteBool("Settings", "ExpertMode", true);
    std::vector<double> measured;
    test::ModalSteps capture;
    capture.Then(
        [this] {
            for (auto* wait : editor.findChildren<windows::TformWait*>()) {
                // The label marks the moment after the averaging, while the level is being
                // calculated.
                if (wait->isVisible() && wait->lb->text().startsWith("Calculating calibration")) {
                    return true;
                }
            }
            return false;
        },
        [this, &measured] {
            common::vaf gains(1024);
            std::size_t length = 0;
            // length returns how many of the 1024 slots the plug-in filled. Only those are
            // compared.
            ASSERT_NE(editor.FilterFunc(1, gains.data(), gains.size(), &length, ""), 0);
            measured.assign(gains.begin(), gains.begin() + static_cast<std::ptrdiff_t>(length));
        });
    EXPECT_EQ(runInSitu([this] { editor.tbSmooth->setValue(5); }), 1);
    EXPECT_EQ(capture.Pending(), 0u);
    platform::IniFile written(FiltersIni().FileName());
    // An in-situ section has Lin, MinFreq and MaxFreq plus 1024 gains.
    ASSERT_EQ(written.ReadSection(insitu).size(), 3u + 1024u);
    const std::vector<double> stored = SectionGains(written, insitu, 3);
    ASSERT_EQ(measured.size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        ASSERT_NEAR(stored[i], measured[i], 1e-6) << "point " << i;
    }
    // The stored in-situ level must lie within 0.5 dB of 110.
    EXPECT_NEAR(common::StrToDouble(calibrationValue()), 110.0, 0.5);

    // A probe section without its level refuses the in-situ start.
    written.DeleteKey("Probe Left - PROBEMIC", "RMS@100dB");
    prompter->Expect(PromptKind::Error, "Error running calibration: Invalid probe microphone filter. Please repeat "
                                        "calibration of probe microphone");
    EXPECT_EQ(editor.Execute(0, 3), 0);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());
}

TEST_F(FFTEditSimulationTest, ProbeMicrophoneCalibrationWithTheCalibratorAndAFailingWrite) {
    settings.main.WriteInteger("Settings", "FFTAvgSeconds", 20);
    // UseCalibrator sends the level step through the calibrator dialog instead of the manual one.
    settings.main.WriteBool("Settings", "UseCalibrator", true);
    test::ModalSteps steps;
    AcceptRange(steps);
    common::vaf noise;
    steps.Then([this] { return QApplication::activeModalWidget() == &calibrator; },
               [this] {
                   prompter->Expect(PromptKind::Input, "Please enter the output level of your calibrator",
                                    test::Answer("94"));
                   // The calibrator tone is on for the first Ok. Waiting four blocks lets it reach
                   // the recorded level.
                   ASSERT_TRUE(Control("command=calibrator;input=Reference Mic;on=1"));
                   test::WaitSimBlocks(simControl_, 4);
                   calibrator.btnOk->click();
                   // The tone goes off and four more blocks pass before the second Ok. That click
                   // raises the two prompts queued just before it.
                   ASSERT_TRUE(Control("command=calibrator;input=Reference Mic;on=0"));
                   test::WaitSimBlocks(simControl_, 4);
                   prompter->Expect(PromptKind::Message, "Please connect/place probe microphone now and click 'Ok'");
                   prompter->Expect(PromptKind::Message, "Calibration was completed successfully.");
                   calibrator.btnOk->click();
               });
    // As in AnswerManualLevel, the probe step's noise is kept for the RMS@100dB check.
    steps.Then([this] { return editor.Mode == 2 && rnv.IsStarted(); }, [this, &noise] { noise = rnv.CalibrationSignal; });
    ASSERT_EQ(editor.Execute(0, 1), 1);
    EXPECT_EQ(steps.Pending(), 0u);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    // The calibrator pass sets the level to 80 dB within 0.01 dB.
    EXPECT_NEAR(calibrator.CalibrationLevel, 80.0, 0.01);
    // The calibrator sets the output to its level within the precision of its passes.
    ExpectProbeLeftSection(noise, 0.3);

    // Once more with "filters.ini" read-only: Cancel, and the section stays as it was.
    settings.main.WriteBool("Settings", "UseCalibrator", false);
    // Snapshot taken so the failed write can be shown to leave the section unchanged.
    const std::vector<std::string> before = platform::IniFile(FiltersIni().FileName()).ReadSectionValues("Probe Left - PROBEMIC");
    const std::string filtersFile = platform::AbsolutePath(FiltersIni().FileName());
    ASSERT_EQ(::chmod(filtersFile.c_str(), 0400), 0);
    test::ModalSteps again;
    AcceptRange(again);
    prompter->Expect(PromptKind::Message, "Please connect/place the reference microphone now and click 'Ok'");
    again.Then([this] { return QApplication::activeModalWidget() == &calibration; },
               [this, filtersFile] {
                   calibration.tb->setValue(-200);
                   prompter->Expect(PromptKind::Input, "Please enter the current level", test::Answer("80"));
                   prompter->Expect(PromptKind::Message, "Please connect/place probe microphone now and click 'Ok'");
                   prompter->Expect(PromptKind::Error, "Error saving filter file '" + filtersFile + "': ");
                   calibration.btnEnterLevel->click();
               });
    EXPECT_EQ(editor.Execute(0, 1), 0);
    // The write permission is restored right after Execute, before any check that could end the
    // test.
    ASSERT_EQ(::chmod(filtersFile.c_str(), 0600), 0);
    EXPECT_EQ(again.Pending(), 0u);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    // A failed save leaves the probe section from the calibrator run as it was.
    EXPECT_EQ(platform::IniFile(FiltersIni().FileName()).ReadSectionValues("Probe Left - PROBEMIC"), before);
    EXPECT_FALSE(rnv.IsInitialized());
}

}  // namespace
}  // namespace vorlix::dialogs
