// The live-output windows through the whole program: free search from an empty main window with the
// engine's Simulation driver, its command texts, cursor, noise cache, clip lamp and stop paths, the
// engine threads' hand-over of recorded blocks to the calibrator dialog, and a calibration with the
// calibrator on the demo set-up.
#include "ComposedRunFixture.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "app/ApplicationObjects.h"
#include "common/levels/Levels.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "dialogs/TformCalibrationCalibrator.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "platform/chart/ChartWidget.h"
#include "platform/core/tests/ScopedEnvironment.h"
#include "platform/qt/tests/QtTestApp.h"
#include "platform/testsupport/ChildProcess.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSelectChannels.h"
#include "windows/TformSpikes.h"
#include "windows/core/EpochStrip.h"
#include "windows/core/FreeSearchRules.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// Runs the step once the modal dialog is shown (its opening sends engine commands, which let events run).
void WhenShown(QWidget& dialog, std::function<void()> step) {
    // Polls every 5 ms with a single-shot timer that re-arms itself until the dialog is visible,
    // then runs the step once; the step is moved into each new timer, and the dialog is captured
    // by reference, so it must outlive the polling, which goes on for as long as the dialog stays
    // hidden.
    QTimer::singleShot(5, [&dialog, step = std::move(step)]() mutable {
        if (dialog.isVisible()) {
            step();
        } else {
            WhenShown(dialog, std::move(step));
        }
    });
}

// A scripted prompter that lets the test look at the program when a message box comes up.
class WatchingPrompter : public platform::ScriptedPrompter {
public:
    // The hook runs before the scripted answer is given, so it sees the program as it is while the
    // message box is up; an empty hook is skipped.
    int ShowMessage(const platform::MessageRequest& request) override {
        if (onMessage) onMessage();
        return ScriptedPrompter::ShowMessage(request);
    }
    std::function<void()> onMessage;
};

class LiveOutputTest : public ComposedRunTest {
protected:
    // Dereferences the free search window held by the live-output windows, so those windows must
    // already exist.
    windows::TformSearchFree& FreeSearch() { return *objects->liveOutputWindows().formSearchFree; }

    /// Opens free search from the main window; the window is shown in state 4.
    windows::TformSearchFree& OpenFreeSearch(TformQuandor& w) {
        // The checks use EXPECT rather than ASSERT, so the window is returned even when the state
        // or visibility check fails.
        w.btnFreeSearchClick();
        windows::TformSearchFree& window = FreeSearch();
        EXPECT_EQ(w.GetState(), 4) << Failures();
        EXPECT_TRUE(window.isVisible());
        return window;
    }

    /// The engine commands of the Simulation's log since the last "logclear" (with "command=").
    std::vector<std::string> Commands(const std::string& prefix = "") {
        // Reads the whole log into a 4 MiB buffer (1 << 22 = 4194304 bytes) and treats it as one C
        // string, so the reply must be null-terminated within the buffer.
        std::vector<char> buffer(1 << 22);
        simControl("command=log;from=0;max=1000000", buffer.data(), static_cast<int>(buffer.size()));
        const std::string log = buffer.data();
        std::vector<std::string> commands;
        std::size_t start = 0;
        while (start < log.size()) {
            std::size_t end = log.find('\n', start);
            end = end == std::string::npos ? log.size() : end;
            const std::string line = log.substr(start, end - start);
            // A command starts two characters after "| " and ends before " -> "; for example, a
            // line containing "| command=stop -> ok" yields "command=stop". A line without either
            // marker is skipped.
            const std::size_t begin = line.find("| command=");
            const std::size_t stop = line.find(" -> ", begin == std::string::npos ? 0 : begin);
            if (begin != std::string::npos && stop != std::string::npos) {
                std::string command = line.substr(begin + 2, stop - begin - 2);
                // rfind at position 0 is a starts-with test, so the empty default prefix keeps
                // every command, and "volume" keeps only commands that begin with
                // "command=volume".
                if (command.rfind("command=" + prefix, 0) == 0) {
                    commands.push_back(command);
                }
            }
            // When the last line has no newline, end equals log.size(), so start moves past the
            // end and the loop stops.
            start = end + 1;
        }
        return commands;
    }

    /// Clicks the chart at (x, y) of its bottom and left axes.
    static void ClickAt(windows::TformSearchFree& window, double x, double y) {
        // Lays the chart out again so the pixel computed for (x, y) matches axis ranges that the
        // tests change just before clicking.
        window.Chart().relayout();
        window.chrtMouseDown(windows::test::PixelOf(window.Chart(), x, y));
    }

    /// Lets the engine play at least the number of blocks.
    void WaitBlocks(long long blocks) {
        // Reads the "block" key of the engine's state reply; std::stoll throws if the value is not
        // a number.
        auto block = [this] {
            std::vector<char> buffer(1024);
            simControl("command=state", buffer.data(), static_cast<int>(buffer.size()));
            return std::stoll(common::GetKeyValue(buffer.data(), "block"));
        };
        const long long start = block();
        // The comparison is strictly greater, so WaitBlocks(4) returns only after five more blocks
        // have played, or fails after the 60000 timeout.
        EXPECT_TRUE(platform::test::ProcessEventsUntil([&]() -> bool { return block() > start + blocks; }, 60000));
    }

private:
    // cache_ is declared before cacheHome_, so the folder exists before XDG_CACHE_HOME is pointed
    // at it; each test therefore gets its own noise cache, which the noise test reads back through
    // getenv.
    platform::test::TempFolder cache_;
    platform::test::ScopedEnvironmentVariable cacheHome_{"XDG_CACHE_HOME", cache_.Path()};
};

TEST_F(LiveOutputTest, FreeSearchSendsTheGainsAndTheMuteListOfTheStimulusOutputs) {
    // Both speakers get calibration value 100 before the program opens, so the first SetValues has
    // complete values.
    platform::IniFile(tree.profile + common::kCalibrationIniName)
        .WriteSectionValues("FFT", {{"Speaker Left", "100"}, {"Speaker Right", "100"}});
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    Control("command=logclear");
    ASSERT_TRUE(window.SetValues());
    // Both outputs get the same gain, computed with the level formula of
    // ARawStimulusOutputGetsGainOne but with 100 from the calibration file in place of the 110
    // used there.
    EXPECT_EQ(Commands("volume"),
              std::vector<std::string>{"command=volume;channel=0,1;value=0.00447213595499958,0.00447213595499958"});
    EXPECT_EQ(window.Chart().model().title().toStdString(), "1000.0 Hz, 50.0 dB");

    // Speaker Right unchecked in the channel dialog mutes its column.
    windows::TformSelectChannels* channels = window.ChannelDialog();
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->Count(), 2);
    windows::test::WhileModal([channels] {
        channels->clb->item(1)->setCheckState(Qt::Unchecked);
        channels->btnOk->click();
    });
    window.tbtnChannelsClick();
    EXPECT_EQ(Commands("channelmute"), std::vector<std::string>{"command=channelmute;value=0,1,0,0"});

    // A missing calibration value stops the engine with its message, and state 4 stays.
    platform::IniFile(tree.profile + common::kCalibrationIniName).WriteString("FFT", "Speaker Right", "0");
    Control("command=logclear");
    prompter->Expect(PromptKind::Error, "One or more calibration values missing (see settings)");
    EXPECT_FALSE(window.SetValues());
    EXPECT_EQ(Commands("volume").size(), 0u);
    EXPECT_EQ(Commands("stop").size(), 1u);
    EXPECT_EQ(w.GetState(), 4);
    EXPECT_TRUE(window.btnStart->isEnabled());
    EXPECT_FALSE(window.btnStop->isEnabled());
}

TEST_F(LiveOutputTest, ARawStimulusOutputGetsGainOne) {
    // Marking output 1 as raw makes its gain exactly 1, while output 0 keeps the calibrated factor
    // for the 50 dB level.
    WriteSetting("SoundSettings", "ChannelsOutRaw", "1");
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    Control("command=logclear");
    ASSERT_TRUE(window.SetValues());
    const double left = common::DbToFactor(50 - 110 - windows::FreeSearchRules::SineReferenceLevel());
    EXPECT_EQ(Commands("volume"),
              std::vector<std::string>{"command=volume;channel=0,1;value=" + common::DoubleToStr(left) + ",1"});
}

// A refused gain and a start that throws before "start" both leave the engine stopped, state 4 and Start usable.
TEST_F(LiveOutputTest, FailedStartsLeaveStateFourWithStartUsable) {
    // Each case spoils the set-up in its own way and names the error message that Start must show.
    struct Case {
        const char* name;
        std::function<void(TformQuandor&, windows::TformSearchFree&)> spoil;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"gain beyond the engine's limit",
         [this](TformQuandor&, windows::TformSearchFree& window) {
             // The click itself already sends the refused gain.
             prompter->Expect(PromptKind::Error, "error setting gain");
             // Widens the level axis so that the click can ask for 250 dB, a gain the engine
             // refuses.
             window.Chart().model().axis(platform::chart::LeftAxis).setRange(0, 300);
             ClickAt(window, 1000, 250);
         },
         "error setting gain"},
        {"epochs shorter than an engine block",
         [](TformQuandor& w, windows::TformSearchFree& window) {
             // The click comes first because it sends values itself; shrinking the epochs
             // afterwards makes only Start fail, on the epoch size.
             ClickAt(window, 1000, 50);
             w.GetEpoches().SetSize(4, 100);
         },
         "epoche size must not be smaller than ASIO buffer size"},
    };
    TformQuandor& w = Open();
    // The same main window serves both cases; each case closes its free search, which returns the
    // state to 0 before the next case opens it again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows::TformSearchFree& window = OpenFreeSearch(w);
        c.spoil(w, window);
        prompter->Expect(PromptKind::Error, c.message);
        Control("command=logclear");
        window.btnStartClick();
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(w.GetState(), 4);
        EXPECT_TRUE(window.btnStart->isEnabled());
        EXPECT_FALSE(window.btnStop->isEnabled());
        EXPECT_FALSE(w.GetEngine().IsStarted());
        const std::vector<std::string> starts = Commands("start");
        // Counts only exact "command=start" entries, so other commands that begin with "start" do
        // not count.
        EXPECT_EQ(std::count(starts.begin(), starts.end(), "command=start"), 0);
        window.close();
        EXPECT_EQ(w.GetState(), 0);
    }
}

TEST_F(LiveOutputTest, TheCursorFollowsClicksWithinTheLimitsOfItsSignal) {
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    platform::chart::Axis& bottom = window.Chart().model().axis(platform::chart::BottomAxis);

    // A click at 25000 Hz on a 100 to 30000 axis is clamped to 22050, the upper limit of the
    // cursor's signal.
    bottom.setRange(100, 30000);
    ClickAt(window, 25000, 60);
    EXPECT_DOUBLE_EQ(window.Frequency(), 22050);
    EXPECT_NEAR(window.Level(), 60, 0.5);

    // The axis starts out logarithmic; the click switches it to linear so that negative x values
    // can be shown, and a click at -50 is clamped up to 1 Hz.
    window.tbtnLog->click();
    EXPECT_FALSE(bottom.logarithmic());
    bottom.setRange(-100, 1000);
    ClickAt(window, -50, 40);
    EXPECT_DOUBLE_EQ(window.Frequency(), 1);
    EXPECT_NEAR(window.Level(), 40, 0.5);

    // Noise: x is the middle of the plot wherever the click lands.
    bottom.setRange(0, 1000);
    // In noise mode, the cursor's x stays at the middle of the 0 to 1000 range, only the level
    // follows the click, and the engine's free-search frequency is 0.
    window.tbtnNoise->click();
    EXPECT_EQ(bottom.title().toStdString(), "Noise");
    EXPECT_NEAR(window.CursorX(), 500, 5);
    ClickAt(window, 100, 70);
    EXPECT_NEAR(window.CursorX(), 500, 5);
    EXPECT_NEAR(window.Level(), 70, 0.5);
    EXPECT_EQ(w.GetEngine().FreeSearchFrequency.load(), 0.0f);
    EXPECT_EQ(window.Chart().model().title().toStdString().rfind("Noise, ", 0), 0u);
}

TEST_F(LiveOutputTest, TheNoiseIsBuiltOnceAndReadFromTheCacheByTheNextFreeSearch) {
    TformQuandor& w = Open();
    std::vector<std::string> waits;
    ChildWindowHooks& hooks = w.Hooks();
    // Wraps the existing showWait hook, keeping and calling it, so the wait texts are recorded
    // without changing what the program does.
    hooks.showWait = [&waits, before = hooks.showWait](const std::string& text) {
        waits.push_back(text);
        before(text);
    };
    windows::TformSearchFree& window = OpenFreeSearch(w);
    window.tbtnNoise->click();
    EXPECT_EQ(waits, std::vector<std::string>{"Creating Schroeder phase tone complex, this may take a while ..."});
    // The cache file name is built from the noise's low and high band edges, 44100, and the length
    // 7497; 29988 bytes is 7497 samples of 4 bytes each.
    const std::string file = std::string(std::getenv("XDG_CACHE_HOME")) + "/Vorlix/50.000000_22000.000000_44100.000000_7497.pcm";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 29988u);
    // Keeps a copy of the built signal, to compare with the one read back from the cache.
    const common::vaf built = w.GetEngine().CalibrationSignal;

    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(w.GetState(), 0);
    waits.clear();
    windows::TformSearchFree& again = OpenFreeSearch(w);
    // Another band and back: the buffer is read from the file, without a wait window.
    again.SetNoiseParameters(100, 8000, 7497);
    again.SetNoiseParameters(50, 22000, 7497);
    EXPECT_FALSE(again.Noise().Built());
    again.tbtnSine->click();
    again.tbtnNoise->click();
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(again.Noise().Built());
    EXPECT_EQ(w.GetEngine().CalibrationSignal, built);
}

TEST_F(LiveOutputTest, ClipTimerResetsTheDisplayEveryHundredTicksAndShowsClipping) {
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    EXPECT_TRUE(window.ClipTimer->isActive());
    // With the timer stopped, each ClipTimerTimer call is exactly one tick, counted from 0 after
    // the click below.
    window.ClipTimer->stop();  // driven tick by tick; the click below starts the count at 0
    ClickAt(window, 1000, 70);
    window.btnStartClick();
    ASSERT_EQ(w.GetState(), 3) << Failures();
    int drained = 0;
    // Waits for two drained epochs so there are recorded spikes and epochs for the reset to clear.
    w.EpocheDrained = [&](int) { ++drained; };
    ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return drained >= 2; }, 60000));
    w.EpocheDrained = nullptr;
    for (int tick = 0; tick < 99; ++tick) {
        window.ClipTimerTimer();
    }
    EXPECT_EQ(window.Ticks(), 99);
    // The 99 ticks leave the count at 99; waiting for a spike makes the reset on the 100th tick
    // visible as a drop to zero.
    ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return w.GetSpikes().GetSpikeCount(0) > 0; }, 60000));
    window.ClipTimerTimer();
    EXPECT_EQ(window.Ticks(), 0);
    EXPECT_EQ(w.GetSpikes().GetSpikeCount(0), 0);
    EXPECT_EQ(w.GetEpoches().GetEpocheCount(), 0);
    EXPECT_FALSE(window.ClipShown());

    // Injects clipping on output 0 and ticks until the clip lamp shows; ticking stops once it is
    // red, and the fault is cleared afterwards.
    ASSERT_TRUE(Control("command=fault;clipout=0"));
    bool red = false;
    EXPECT_TRUE(platform::test::ProcessEventsUntil(
        [&] {
            if (!red) {
                window.ClipTimerTimer();
                red = window.ClipShown();
            }
            return red;
        },
        30000));
    ASSERT_TRUE(Control("command=fault;clear=1"));

    // Closing is refused while the engine runs; after Stop the window closes and the state is 0.
    prompter->Expect(PromptKind::Error, "Please stop the free search before closing the window");
    window.close();
    EXPECT_TRUE(window.isVisible());
    window.btnStop->click();
    EXPECT_EQ(w.GetState(), 4);
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(w.GetState(), 0);
    EXPECT_FALSE(w.IsFreeSearchMode());
    EXPECT_FALSE(w.GetEngine().IsInitialized());
}

// From an empty main window and after a template was loaded (whose stimulus set free search replaces).
TEST_F(LiveOutputTest, FreeSearchEvokesSpikesAtSeventyButNotAtTwentyDecibels) {
    TformQuandor& w = Open();
    // The epoch window is looked up as a child of the main window; its strips show the recorded
    // epochs.
    windows::TformEpocheWindow* epochs = w.findChild<windows::TformEpocheWindow*>();
    ASSERT_NE(epochs, nullptr);
    windows::TformSpikes& spikes = *objects->analysisWindows().formSpikes;
    // Runs twice, first from an empty main window (state 0) and then after loading the "before"
    // template (state 1).
    for (const bool withTemplate : {false, true}) {
        SCOPED_TRACE(withTemplate ? "template loaded" : "nothing loaded");
        if (withTemplate) {
            LoadForRun(w, "before");
        }
        ASSERT_EQ(w.GetState(), withTemplate ? 1 : 0);
        windows::TformSearchFree& window = OpenFreeSearch(w);
        EXPECT_EQ(w.EvaluationChannel(), 0);
        EXPECT_EQ(objects->analysisWindows().formPSTH->Selections().Channels.size(), 4u);
        ClickAt(window, 1000, 70);
        EXPECT_NEAR(window.Frequency(), 1000, 20);
        window.btnStartClick();
        ASSERT_EQ(w.GetState(), 3) << Failures();
        int drained = 0;
        w.EpocheDrained = [&](int) { ++drained; };
        // After four drained epochs at 70 dB there must be spikes, shown waveforms, four strips,
        // and a strip 0 peak above 0.4.
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return drained >= 4; }, 60000)) << Failures();
        EXPECT_GT(w.GetSpikes().GetSpikeCount(0), 0);
        EXPECT_GT(spikes.ShownWaveforms(), 0);
        ASSERT_EQ(epochs->StripCount(), 4);
        const std::vector<double>& loud = epochs->Strip(0).Data().Values();
        EXPECT_GT(*std::max_element(loud.begin(), loud.end()), 0.4);

        // 20 dB: once the epochs played before the click are drained and the display was reset,
        // nothing crosses the threshold any more.
        ClickAt(window, 1000, 20);
        EXPECT_NEAR(window.Level(), 20, 0.5);
        drained = 0;
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return drained >= 2; }, 60000)) << Failures();
        window.ResetDisplay();
        drained = 0;
        ASSERT_TRUE(platform::test::ProcessEventsUntil([&] { return drained >= 3; }, 60000)) << Failures();
        w.EpocheDrained = nullptr;
        EXPECT_EQ(w.GetSpikes().GetSpikeCount(0), 0);
        EXPECT_EQ(spikes.ShownWaveforms(), 0);
        const std::vector<double>& quiet = epochs->Strip(0).Data().Values();
        EXPECT_LT(*std::max_element(quiet.begin(), quiet.end()), 0.4);
        window.btnStopClick();
        // The epoch timer is found by its object name; it must be inactive once the free search
        // stops.
        const QTimer* epocheTimer = w.findChild<QTimer*>("EpocheTimer");
        ASSERT_NE(epocheTimer, nullptr);
        EXPECT_FALSE(epocheTimer->isActive()) << "the epoch timer outlives the stopped free search";
        window.close();
        EXPECT_EQ(w.GetState(), 0);
    }
}

// The generator reads the noise on the engine thread while new bands are built and swapped in.
TEST_F(LiveOutputTest, TheNoiseBandChangesWhileTheFreeSearchPlays) {
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    window.tbtnNoise->click();
    window.btnStartClick();
    ASSERT_EQ(w.GetState(), 3) << Failures();
    int drained = 0;
    w.EpocheDrained = [&](int) { ++drained; };
    // Each band is built and swapped in while the engine plays; the buffer keeps 7497 samples, and
    // one drained epoch per band shows the engine kept running on the new buffer.
    for (const auto& [low, high] : {std::pair{200.0, 8000.0}, std::pair{500.0, 16000.0}, std::pair{50.0, 22000.0}}) {
        window.SetNoiseParameters(low, high, 7497);
        window.PrepareNoise();
        EXPECT_TRUE(window.Noise().Built());
        EXPECT_EQ(w.GetEngine().CalibrationSignal.size(), 7497u);
        const int target = drained + 1;
        EXPECT_TRUE(platform::test::ProcessEventsUntil([&] { return drained >= target; }, 60000)) << Failures();
    }
    w.EpocheDrained = nullptr;
    EXPECT_EQ(w.GetState(), 3);
    window.btnStopClick();
    window.close();
}

TEST_F(LiveOutputTest, ATriggerErrorStopsTheFreeSearchBeforeItsMessage) {
    TformQuandor& w = Open();
    windows::TformSearchFree& window = OpenFreeSearch(w);
    window.btnStartClick();
    ASSERT_EQ(w.GetState(), 3) << Failures();
    // The watching prompter is installed for the rest of this scope, so the trigger error reaches
    // it rather than the fixture's prompter.
    auto watcher = std::make_shared<WatchingPrompter>();
    platform::ScopedPrompter scope{watcher};
    bool stoppedFirst = false;
    watcher->Expect(PromptKind::Error, "A trigger error occurred (jitter: ");
    // Records whether, at the moment the message shows, the state was already 4 and the engine
    // already stopped.
    watcher->onMessage = [&] { stoppedFirst = w.GetState() == 4 && !w.GetEngine().IsStarted(); };
    // Injects a trigger jitter of 6; the expected message only has to begin with the given text.
    ASSERT_TRUE(Control("command=fault;trigjitter=6"));
    EXPECT_TRUE(platform::test::ProcessEventsUntil([&] { return watcher->Pending() == 0; }, 60000));
    EXPECT_TRUE(watcher->AllMet()) << ::testing::PrintToString(watcher->Failures());
    EXPECT_TRUE(stoppedFirst);
    EXPECT_EQ(w.GetState(), 4);
    EXPECT_TRUE(window.btnStart->isEnabled());
    EXPECT_FALSE(window.btnStop->isEnabled());
}

TEST_F(LiveOutputTest, RecordedBlocksReachTheCalibratorThroughTheMainWindow) {
    // One second of averaging keeps the calibrator's measurement short; the free clock lets the
    // engine play without waiting.
    WriteSetting("Settings", "CalibratorAvgSeconds", "1");
    TformQuandor& w = Open();
    Control("command=clock;mode=free");
    dialogs::TformCalibrationCalibrator& calibrator = objects->formCalibrationCalibrator();
    ASSERT_TRUE(w.GetEngine().InitCalibration(0, true)) << Failures();
    platform::ScriptedAnswer level;
    level.text = "94";
    prompter->Expect(PromptKind::Input, "Please enter the output level of your calibrator", level);
    // Inside the dialog: switch on the calibrator at the reference microphone, let blocks reach
    // the dialog, press OK to measure, then Cancel, so Execute returns Rejected but the RMS has
    // been measured.
    WhenShown(calibrator, [&] {
        ASSERT_TRUE(Control("command=calibrator;input=Reference Mic;on=1"));
        WaitBlocks(4);
        calibrator.btnOk->click();
        calibrator.btnCancel->click();
    });
    EXPECT_EQ(calibrator.Execute(nullptr, true), QDialog::Rejected);
    EXPECT_NEAR(calibrator.CalibratorRms, -26.0, 0.05);
    EXPECT_FALSE(w.GetEngine().IsInitialized());
}

// The profile and Simulation configuration that scripts/run.sh writes: the settings dialog calibrates
// Speaker Left with the calibrator, whose user holds it to the reference microphone while asked.
TEST_F(LiveOutputTest, TheDemoSetUpCalibratesAnOutputWithTheCalibratorFromTheSettingsDialog) {
    // Removes the profile's ini files so that the profile writer, run as a child process with the
    // profile and binary folders, writes the demo set-up anew; it must exit with 0 and write
    // MurvaneVX.ini.
    std::filesystem::remove(tree.profile + common::kMainIniName);
    std::filesystem::remove(tree.profile + common::kCalibrationIniName);
    ASSERT_EQ(platform::test::ChildProcess(VORLIX_PROFILE_WRITER, {tree.profile, tree.bin}).Wait(), 0);
    ASSERT_TRUE(std::filesystem::exists(tree.bin + "MurvaneVX.ini"));
    TformQuandor& w = Open();
    dialogs::TformCalibrationCalibrator& calibrator = objects->formCalibrationCalibrator();
    platform::ScriptedAnswer level;
    level.text = "94";
    prompter->Expect(PromptKind::Input, "Please enter the output level of your calibrator", level);
    bool calibrated = false;
    // The three OK presses start the calibrator, proceed through the passes, and close; the button
    // text must read "Ok" before the last press.
    WhenShown(calibrator, [&] {
        calibrator.btnOk->click();  // Start: the calibrator
        calibrator.btnOk->click();  // Proceed: the five passes
        calibrated = calibrator.btnOk->text() == "Ok";
        calibrator.btnOk->click();
    });
    dialogs::TformSettings* settings = nullptr;
    QTimer poll;
    // miSettingsClick blocks while the dialog is open, so this 5 ms poll finds the visible
    // settings dialog and drives it from within its own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        settings = objects->formSettings();
        if (settings == nullptr || !settings->isVisible()) {
            return;
        }
        poll.stop();
        // Selects only the first output row and updates the menus, so that the Remove and
        // Calibrate items follow the selection.
        auto selectLeft = [settings] {
            settings->lvOutput->clearSelection();
            settings->lvOutput->topLevelItem(0)->setSelected(true);
            settings->UpdateMenus();
        };
        selectLeft();
        // Removing the calibration shows 0 in column 3, so the stored 110 checked at the end can
        // only come from the new calibration.
        settings->miRemoveCalibration->trigger();
        ASSERT_EQ(settings->lvOutput->topLevelItem(0)->text(3), "0");
        settings->cbUseCalibrator->setChecked(true);
        selectLeft();
        ASSERT_TRUE(settings->miCalibrate->isEnabled());
        settings->miCalibrate->trigger();
        settings->btnOk->click();
    });
    poll.start(5);
    w.miSettingsClick();
    // The settings pointer is set only by the poll, so a null here means the dialog never showed.
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isVisible());
    EXPECT_TRUE(calibrated);
    EXPECT_TRUE(prompter->AllMet()) << Failures();
    EXPECT_NEAR(calibrator.CalibratorRms, -26.0, 0.05);
    EXPECT_NEAR(calibrator.CalibrationValue, 110.0, 0.05);
    const std::string stored =
        platform::IniFile(tree.profile + common::kCalibrationIniName).ReadString("FFT", "Speaker Left", "");
    EXPECT_NEAR(common::StrToDouble(stored), 110.0, 0.05) << stored;
    EXPECT_FALSE(w.GetEngine().IsInitialized());
}

TEST_F(LiveOutputTest, TheTriggerTestCountsAndRestoresTheMainWindowsState) {
    TformQuandor& w = Open();
    // The settings dialog, which opens the trigger test, has read the sound settings.
    ASSERT_TRUE(w.GetEngine().ReadSettings(true, false)) << Failures();
    // Runs from state 0 and again after loading the "trigger" template (state 1); the test must
    // return each time to the state it started in.
    for (const int state : {0, 1}) {
        SCOPED_TRACE(state);
        if (state == 1) {
            LoadForRun(w, "trigger");
        }
        ASSERT_EQ(w.GetState(), state);
        dialogs::TformTriggerTest& test = objects->formTriggerTest();
        // Waits for two detected triggers; a trigger cannot be detected before it is played, so
        // played is at least detected.
        WhenShown(test, [&] {
            EXPECT_TRUE(platform::test::ProcessEventsUntil([&] { return test.LastDetected >= 2; }, 30000));
            EXPECT_GE(test.LastPlayed, test.LastDetected);
            test.btnOk->click();
        });
        test.Execute("Trigger Out", "Trigger In");
        EXPECT_EQ(w.GetState(), state);
        EXPECT_FALSE(w.GetEngine().IsStarted());
    }
    // The template's rates are back too: its run detects at the template's rate, and the saved result
    // loads again.
    EXPECT_EQ(w.GetSpikes().GetSampleRate(), kRate);
    w.btnRunClick();
    ASSERT_EQ(w.GetState(), 8) << Failures();
    ASSERT_EQ(w.SaveResult(false), platform::IDYES) << Failures();
    EXPECT_TRUE(w.LoadResult(ResultFolder("trigger") + "result_0001.xml")) << Failures();
    EXPECT_EQ(w.GetState(), 2);
    EXPECT_EQ(w.GetSpikes().GetSampleRate(), kRate);
}

}  // namespace
}  // namespace vorlix::app::test
