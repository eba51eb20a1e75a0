// The FFT editor against the real engine's Simulation driver: set-up, measuring, averaging, writing.
#include <QApplication>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>

#include "FakeDialogHost.h"
#include "common/levels/Levels.h"
#include "common/model/TQDFilters.h"
#include "common/text/Numbers.h"
#include "dialogs/TformFFTEdit.h"
#include "platform/chart/LineSeries.h"
#include "engine/tests/RunFixture.h"
#include "platform/core/IniFile.h"
#include "platform/core/ProgramDir.h"
#include "platform/core/VxError.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformWait.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::dialogs {
namespace {

using platform::PromptKind;

std::atomic<TformFFTEdit*> editorTarget{nullptr};

void EditorRecordProcedure(const RNVBuffers* buffers) {
    if (TformFFTEdit* editor = editorTarget.load()) {
        editor->ProcessRecordBuffer(*buffers);
    }
}

// |H| of an Audio-EQ-Cookbook peaking filter at frequency f.
double PeakMagnitude(double f, double f0, double gainDb, double q, double fs) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * f0 / fs;
    const double alpha = std::sin(w0) / (2 * q);
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = (1 + alpha * a) - 2 * std::cos(w0) * z1 + (1 - alpha * a) * z2;
    const std::complex<double> den = (1 + alpha / a) - 2 * std::cos(w0) * z1 + (1 - alpha / a) * z2;
    return std::abs(num / den);
}

// The engine keeps a plug-in library loaded from the folder it first came from, and the set-up accepts
// a filter function only from the program folder: every test of this program uses one program folder.
engine::test::InstallTree& SharedProgramTree() {
    static engine::test::InstallTree tree;
    return tree;
}

class FFTEditSimulationTest : public engine::test::RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        platform::SetProgramDirOverride(SharedProgramTree().bin);
        host.procedures.RecPostVST = &EditorRecordProcedure;
        editorTarget.store(&editor);
        ASSERT_TRUE(rnv.ReadSettings(true, true)) << ::testing::PrintToString(window.errors);
    }
    void TearDown() override {
        editorTarget.store(nullptr);
        RunFixture::TearDown();
    }

    /// Gives Speaker Left the peak response from the next "init" on.
    void UsePeakScene() {
        std::ofstream(tree.bin + "MurvaneVX.ini") << "[Scene Peak]\nOut:Speaker Left.Response=peak:2500:8:2\n";
        ASSERT_TRUE(Control("command=scene;name=Peak"));
    }
    /// How often the command was sent since the mark (an index into Commands()).
    int CountFrom(std::size_t mark, const std::string& name) {
        const std::vector<std::string> commands = Commands();
        int n = 0;
        for (std::size_t i = mark; i < commands.size(); ++i) {
            n += commands[i] == name || commands[i].rfind(name + ";", 0) == 0;
        }
        return n;
    }
    platform::IniFile& FiltersIni() { return dialogHost.filters->Ini(); }

    QApplication& app = platform::test::App();
    std::shared_ptr<platform::ScriptedPrompter> prompter = std::make_shared<platform::ScriptedPrompter>();
    platform::ScopedPrompter scoped{prompter};
    test::FakeDialogHost dialogHost{rnv, store, settings.main};
    TformFFTEdit editor{dialogHost};
};

TEST_F(FFTEditSimulationTest, MeasuredFilterInvertsTheSpeakerAndOkWritesItsSection) {
    UsePeakScene();
    std::vector<double> raw;
    double upper = 0;
    windows::test::WhileModal([&] {
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000))
            << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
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
    EXPECT_EQ(editor.Execute(0, 0), 1);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(rnv.IsInitialized());

    const double fs = 44100;
    const float df = static_cast<float>(fs / 2048);
    ASSERT_EQ(raw.size(), 1024u);
    // In the band the raw filter is the normalised inverse of the speaker's response.
    const int lo = 5;
    EXPECT_EQ(upper, 0.375 * fs);
    const int hi = static_cast<int>(std::floor(upper / df));
    double maxInverse = 0;
    for (int i = lo; i <= hi; ++i) {
        maxInverse = std::max(maxInverse, 1 / PeakMagnitude((i + 1) * df, 2500, 8, 2, fs));
    }
    for (int i = lo; i <= hi; ++i) {
        const double expected = 1 / PeakMagnitude((i + 1) * df, 2500, 8, 2, fs) / maxInverse;
        ASSERT_NEAR(common::FactorToDb(raw[i]), common::FactorToDb(expected), 0.05) << "point " << i;
    }
    for (int i = 0; i < lo; ++i) {
        EXPECT_EQ(raw[i], raw[lo]);
    }
    for (int i = hi + 1; i < 1024; ++i) {
        EXPECT_EQ(raw[i], raw[hi]);
    }
    // Ok wrote the smoothed (here equal) filter as the output's section.
    platform::IniFile written(FiltersIni().FileName());
    const std::vector<std::string> keys = written.ReadSection("Speaker Left");
    ASSERT_EQ(keys.size(), 3u + 1024u);
    EXPECT_EQ(written.ReadString("Speaker Left", "Lin", ""), "1");
    EXPECT_EQ(written.ReadString("Speaker Left", "MinFreq", ""), "100");
    EXPECT_EQ(written.ReadString("Speaker Left", "MaxFreq", ""), "16537.5");
    EXPECT_NEAR(common::FactorToDb(common::StrToDouble(written.ReadString("Speaker Left", keys[3 + 100], ""))),
                common::FactorToDb(raw[100]), 1e-4);
}

TEST_F(FFTEditSimulationTest, AFailingSetUpEndsWithCancelAndOneExit) {
    // The probe microphone is not calibrated: the in-situ set-up fails after its "init".
    ASSERT_TRUE(Control("command=logclear"));
    EXPECT_EQ(editor.Execute(0, 3), 0);
    const std::vector<std::string> commands = Commands();
    std::size_t init = commands.size();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i].rfind("init;", 0) == 0) {
            init = std::min(init, i);
        }
    }
    ASSERT_LT(init, commands.size());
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
        editor.tb->setSliderDown(true);
        editor.tb->setValue(-300);
        editor.tb->setValue(-250);
        volumesAfter.push_back(CommandsStarting("volume;").size() - before);
        editor.tb->setSliderDown(false);
        volumesAfter.push_back(CommandsStarting("volume;").size() - before);

        editor.tbtnPlay->click();
        ASSERT_TRUE(Control("command=fault;droprec=0-1000000000"));
        auto now = std::chrono::steady_clock::now();
        editor.Now = [&now] { return now += std::chrono::milliseconds(500); };
        std::vector<double> result;
        try {
            editor.Average(result, "", 1);
        } catch (const platform::VxError& e) {
            threw = std::string(e.what()) == "Unexpected averaging error 1";
        }
        editor.Now = [] { return std::chrono::steady_clock::now(); };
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
    EXPECT_TRUE(editor.isEnabled());
}

TEST_F(FFTEditSimulationTest, FailedExportNamesTheFileAndClearErasesTheSection) {
    FiltersIni().ReplaceSection("Speaker Left", {{"Lin", "1"}, {"0", "1"}, {"20000", "1"}});
    const std::string blocked = tree.profile + "plain.txt";
    std::ofstream(blocked) << "x";
    prompter->Expect(PromptKind::SaveFile, "", test::Answer(blocked + "/eq.flt"));
    prompter->Expect(PromptKind::Error, "Error saving filter file '" + blocked + "/eq.flt': ");
    windows::test::WhileModal([&] {
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return editor.FilterFunc != nullptr; }, 20000))
            << ::testing::PrintToString(window.errors) << ::testing::PrintToString(prompter->Failures());
        editor.tbtnExport->click();
        editor.tbtnClear->click();
        editor.btnCancel->click();
    });
    EXPECT_EQ(editor.Execute(0, 0), 0);
    EXPECT_TRUE(prompter->AllMet()) << ::testing::PrintToString(prompter->Failures());
    EXPECT_FALSE(platform::IniFile(FiltersIni().FileName()).SectionExists("Speaker Left"));
}

}  // namespace
}  // namespace vorlix::dialogs
