// The main window's wiring: first show, enable rules on the actions, command line, hand-over refusal,
// status line, thresholds, busy mode, warnings and closing.
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>

#include <clocale>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>

#include "AppTestSupport.h"
#include "app/ApplicationObjects.h"
#include "app/core/ExternalCallRule.h"
#include "app/core/IniMigration.h"
#include "platform/chart/Colors.h"

namespace vorlix::app::test {
namespace {

using platform::PromptKind;

// Builds an answer that sets only the check box state, as needed for prompts with a "don't show
// this again" box.
platform::ScriptedAnswer Ticked(bool checked) {
    platform::ScriptedAnswer answer;
    answer.checked = checked;
    return answer;
}

class TformQuandorTest : public MainWindowTest {};

TEST_F(TformQuandorTest, ConstructionLeavesControlsOffAndTheFirstShowAppliesTheSettingsOnce) {
    int created = 0;
    TformQuandor& w = Make();
    // The hook is added after construction but before the first show, so it counts only window
    // creation done by show.
    w.Hooks().createFixedWindows.push_back([&](TformQuandor&) { ++created; });
    EXPECT_EQ(w.windowTitle(), "Vorlix");
    EXPECT_FALSE(w.Action("btnLoadTemplate")->isEnabled());
    EXPECT_EQ(w.Action("btnInSitu")->text(), "Standard-Mode");
    EXPECT_EQ(w.findChild<QLabel*>("sbProfile")->text(), "default");
    EXPECT_FALSE(w.WindowsExist());

    w.show();
    w.hide();
    // Show, hide and show again: the fixed windows must be created once, at the first show.
    w.show();
    EXPECT_EQ(created, 1);
    EXPECT_TRUE(w.WindowsExist());
    EXPECT_TRUE(w.GetEngine().IsLoaded());
    EXPECT_EQ(w.GetState(), 0);
    // With state 0 and no document loaded, only the actions for loading, searching, in-situ mode
    // and settings are on.
    for (const char* on : {"btnLoadTemplate", "btnLoadResult", "btnBatch", "btnFreeSearch", "btnInSitu", "miSettings"}) {
        EXPECT_TRUE(w.Action(on)->isEnabled()) << on;
    }
    for (const char* off : {"btnRun", "btnSave", "btnAppend", "btnCluster", "btnStop", "miAdjustSpikeLength"}) {
        EXPECT_FALSE(w.Action(off)->isEnabled()) << off;
    }
}

// An older profile keeps its calibration in the main ini: the program's start moves it into
// "calibration.ini", so that no calibration value is lost.
TEST_F(TformQuandorTest, StartUpMovesAnOldProfilesCalibrationIntoTheCalibrationIni) {
    {
        // The block ends both IniFile objects before Make reads the files.
        platform::IniFile main(tree.profile + common::kMainIniName);
        platform::IniFile calibration(tree.profile + common::kCalibrationIniName);
        // Removing the Version section and the calibration section's FFT data makes the profile
        // look like an older one.
        main.EraseSection("Version");
        main.WriteSectionValues("Calibration", {{"Speaker Left", "111.5"}});
        calibration.EraseSection("FFT");
    }
    Make();
    platform::IniFile main(tree.profile + common::kMainIniName);
    platform::IniFile calibration(tree.profile + common::kCalibrationIniName);
    EXPECT_EQ(calibration.ReadString("FFT", "Speaker Left", ""), "111.5");
    EXPECT_FALSE(main.SectionExists("Calibration"));
    // After the move, the main ini carries the current format version.
    EXPECT_EQ(main.ReadInteger("Version", "Ini", 0), kIniFormatVersion);
}

TEST_F(TformQuandorTest, AMissingOrBrokenEngineIsShownAndNoWindowsAreMade) {
    const std::string engine = tree.bin + "MurvaneVX.so";
    struct Row {
        const char* name;
        std::function<void()> make;
        const char* message;
    };
    const Row rows[] = {
        {"missing", [] {}, "MurvaneVX.so"},
        {"no library", [&] { std::ofstream(engine) << "not a library"; }, "error loading library"},
        {"no command function",
         [&] { std::filesystem::create_symlink(std::string(VORLIX_FAKE_ENGINE_ROOT) + "/nosymbol/MurvaneVX.so", engine); },
         "MurvaneCommand"},
    };
    for (const Row& row : rows) {
        // Removes the last row's file; std::filesystem::remove returns false without throwing when
        // there is nothing to remove.
        std::filesystem::remove(engine);
        row.make();
        prompter->Expect(PromptKind::Error, row.message);
        TformQuandor& w = Make();
        w.show();
        EXPECT_FALSE(w.WindowsExist()) << row.name;
        EXPECT_FALSE(w.GetEngine().IsLoaded()) << row.name;
        EXPECT_TRUE(w.isVisible()) << row.name;
        EXPECT_FALSE(w.Action("btnLoadTemplate")->isEnabled()) << row.name;
        // The window is destroyed, so the next row builds a new one.
        window.reset();
    }
}

TEST_F(TformQuandorTest, AStyleSheetBesideTheProgramIsApplied) {
    // The style sheet is written beside the program before Make, which reads it.
    std::ofstream(tree.bin + "Vorlix.qss") << "QLabel { color: navy; }";
    Make();
    EXPECT_EQ(qApp->styleSheet(), "QLabel { color: navy; }");
    // The style sheet is global to the application, so it is reset for the tests that follow.
    qApp->setStyleSheet("");
}

TEST_F(TformQuandorTest, EnableRulesReachTheActions) {
    TformQuandor& w = Make();
    w.show();
    document.active = true;
    // In state 2 with an active document, saving is allowed but running is not.
    w.SetState(2);
    EXPECT_FALSE(w.Action("btnRun")->isEnabled());
    EXPECT_TRUE(w.Action("miSave")->isEnabled());
    // An undone document in state -1 allows a run again.
    document.undone = true;
    w.SetState(-1);
    EXPECT_TRUE(w.Action("btnRun")->isEnabled());
    w.SetState(6);
    EXPECT_TRUE(w.IsRunning());
    EXPECT_TRUE(w.Action("btnPause")->isEnabled());
    EXPECT_FALSE(w.Action("btnLoadResult")->isEnabled());
    // EnableControls(false) overrides the state's rules: even the pause action and the first menu
    // go off.
    w.EnableControls(false);
    EXPECT_FALSE(w.Action("btnPause")->isEnabled());
    EXPECT_FALSE(w.menuBar()->actions().front()->isEnabled());
}

TEST_F(TformQuandorTest, CommandLine) {
    WriteSetting("Settings", "FixResultPath", "fromIni");
    TformQuandor& w = Make();
    // The command name is matched without regard to case: "COMMAND=result" here and
    // "command=Result" below both select the result command.
    w.ExecuteParameters(true, {"COMMAND=result", "file=R"});
    EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadResult R"}));
    EXPECT_EQ(w.FixResultPath, "fromIni");

    document.calls.clear();
    // With resultpath given, the path is taken from the call, no document call is made and the
    // whole argument list is kept in ExternalParams.
    w.ExecuteParameters(true, {"command=Result", "file=R", "resultpath=abc"});
    EXPECT_TRUE(document.calls.empty());
    EXPECT_EQ(w.FixResultPath, "abc");
    EXPECT_EQ(w.ExternalParams, (std::vector<std::string>{"command=Result", "file=R", "resultpath=abc"}));
    // Reading the program settings again puts the ini's path back.
    w.ReadProgramSettings();
    EXPECT_EQ(w.FixResultPath, "fromIni");

    // A failed load ends the command: no save follows and the window stays visible.
    document.succeed = false;
    w.ExecuteParameters(true, {"command=result_save", "file=missing.xml"});
    EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadResult missing.xml"}));
    EXPECT_TRUE(w.isVisible());

    document.succeed = true;
    document.calls.clear();
    // A successful load is followed by a silent save, and the window is hidden.
    w.ExecuteParameters(true, {"command=result_save", "file=R.xml"});
    EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadResult R.xml", "SaveResult silent"}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(TformQuandorTest, HandOverIsRefusedOutsideStatesZeroToTwoAndTheTextGoesAfterThreeSeconds) {
    TformQuandor& w = Make();
    w.show();
    const std::vector<std::string> args = {"command=measure", "file=x.xml"};
    w.SetState(6);
    w.OnAppMessage("default", args);
    EXPECT_EQ(w.StatusText(), kExternalCallRefused);
    // The second refusal at 2000 ms does not restart the timer: at 2999 ms the text is still
    // there, and at 3000 ms, three seconds after the first refusal, it is gone.
    statusTimer->Advance(2000);
    w.OnAppMessage("default", args);
    EXPECT_EQ(w.StatusText(), kExternalCallRefused);
    statusTimer->Advance(999);
    EXPECT_EQ(w.StatusText(), kExternalCallRefused);
    statusTimer->Advance(1);
    EXPECT_EQ(w.StatusText(), "");
    EXPECT_TRUE(document.calls.empty());

    w.SetState(1);
    // In state 1 the call is refused only because "lab" is not the running profile "default".
    w.OnAppMessage("lab", args);
    EXPECT_EQ(w.StatusText(), kExternalCallRefused);
    EXPECT_TRUE(document.calls.empty());
    w.OnAppMessage("default", args);
    EXPECT_EQ(document.calls, (std::vector<std::string>{"LoadTemplate x.xml"}));
    EXPECT_EQ(w.ExternalParams, args);
}

TEST_F(TformQuandorTest, ThresholdIsWrittenWithAPointUnderAGermanLocale) {
    TformQuandor& w = Make();
    w.GetEpoches().SetSize(2, 16);
    // The old locale name is copied, since a later setlocale call may overwrite the string it
    // returned.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // True writes the threshold to the settings; false changes it only in memory, so Threshold_0
    // stays empty while GetThreshold still gives 0.25.
    w.SetThreshold(1, 0.4, true);
    w.SetThreshold(0, 0.25, false);
    // The locale is restored before the checks, so only SetThreshold ran under it.
    std::setlocale(LC_ALL, old.c_str());
    // A German locale would print 0.4 as "0,4"; the message says whether that locale could be set
    // at all.
    EXPECT_EQ(ReadSetting("Settings", "Threshold_1"), "0.4") << "German locale available: " << german;
    EXPECT_EQ(ReadSetting("Settings", "Threshold_0"), "");
    EXPECT_DOUBLE_EQ(w.GetThreshold(0), 0.25);
}

TEST_F(TformQuandorTest, BusyModeGivesEveryControlItsOwnStateBack) {
    TformQuandor& w = Make();
    w.show();
    QWidget form;
    auto* enabled = new QPushButton(&form);
    auto* disabled = new QPushButton(&form);
    disabled->setEnabled(false);
    w.SetBusy(true, &form);
    EXPECT_FALSE(enabled->isEnabled());
    // Busy calls nest: after two true calls, one false call leaves the button disabled.
    w.SetBusy(true, &form);
    w.SetBusy(false, &form);
    EXPECT_FALSE(enabled->isEnabled());
    w.SetBusy(false, &form);
    EXPECT_TRUE(enabled->isEnabled());
    // A control that was disabled before the busy mode stays disabled afterwards.
    EXPECT_FALSE(disabled->isEnabled());

    // With no form given, the busy mode applies to the whole main window.
    w.SetBusy(true, nullptr);
    EXPECT_FALSE(w.isEnabled());
    w.SetBusy(false, nullptr);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.Action("btnLoadTemplate")->isEnabled());
}

TEST_F(TformQuandorTest, WarningsWithDontShowThisAgain) {
    TformQuandor& w = Make();
    // Ticking "don't show again" stores ShowHiPassWarning as 0.
    prompter->Expect(PromptKind::Task, "Hi-Pass in operation", Ticked(true));
    w.WarnHiPass();
    EXPECT_EQ(ReadSetting("Settings", "ShowHiPassWarning"), "0");
    // No prompt is expected here, so a shown warning would not match any expectation.
    w.WarnHiPass();  // switched off: nothing shown
    prompter->Expect(PromptKind::Task, "RMS values missing", Ticked(false));
    // WarnRMSMissing returns true when the box is left unticked and false when it is ticked.
    EXPECT_TRUE(w.WarnRMSMissing());
    prompter->Expect(PromptKind::Task, "RMS values missing", Ticked(true));
    EXPECT_FALSE(w.WarnRMSMissing());
}

TEST_F(TformQuandorTest, InSituButtonSwapsItsCaption) {
    TformQuandor& w = Make();
    w.show();
    w.GetEngine().SettingsRead = true;
    // Triggering the action switches the mode and clears SettingsRead, so the engine's settings
    // are read again.
    w.Action("btnInSitu")->trigger();
    EXPECT_TRUE(w.IsInSituMode());
    EXPECT_EQ(w.Action("btnInSitu")->text(), "In-Situ-Mode");
    EXPECT_FALSE(w.GetEngine().SettingsRead);
    w.GetEngine().SettingsRead = true;
    // With false as the second argument, setting the mode leaves SettingsRead alone.
    w.SetInSituMode(true, false);
    EXPECT_TRUE(w.GetEngine().SettingsRead);
    w.Action("btnInSitu")->trigger();
    EXPECT_EQ(w.Action("btnInSitu")->text(), "Standard-Mode");
}

TEST_F(TformQuandorTest, TheStyleOfTheSettingsIsApplied) {
    WriteSetting("Settings", "Style", "Fusion");
    Make();
    // The style name is lowercased before it is compared.
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
}

TEST_F(TformQuandorTest, ClusterColours) {
    TformQuandor& w = Make();
    EXPECT_EQ(w.GetClusterColor(7), QColor("#FF00FF"));
    EXPECT_EQ(w.GetClusterColor(-1), QColor("#808080"));
    EXPECT_EQ(w.GetClusterColor(0), QColor("#00FF00"));
    // fromBgr reads the lowest byte as red: 0x0000FF gives #FF0000.
    EXPECT_EQ(platform::chart::fromBgr(0x0000FF), QColor("#FF0000"));
}

TEST_F(TformQuandorTest, ClosingIsRefusedWhileABatchRunsAndCancelOfTheSaveQuestionKeepsTheWindow) {
    TformQuandor& w = Make();
    w.show();
    bool batchRunning = true;
    // The hook makes the window see a running batch until the flag is cleared.
    w.Hooks().batchRunning = [&] { return batchRunning; };
    prompter->Expect(PromptKind::Error, "Please stop current measurement/search before quitting the programm");
    EXPECT_FALSE(w.close());
    batchRunning = false;

    // State 8 with an active, modified document makes closing ask whether to save.
    w.SetState(8);
    document.active = true;
    w.SetModified(true, false);
    // Cancel on the save question keeps the window; No closes it without saving.
    prompter->ExpectButton(PromptKind::Question, "Do you want to save changes?", platform::IDCANCEL);
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    prompter->ExpectButton(PromptKind::Question, "Do you want to save changes?", platform::IDNO);
    EXPECT_TRUE(w.close());
}

/// The scripted engine of the engine tests in place of the real one, with its script and log functions.
class FakeEngineLibrary {
public:
    /// Links the fake into the program folder bin.
    explicit FakeEngineLibrary(const std::string& bin) : file_(bin + "MurvaneVX.so") {
        // Any file left from an earlier test is removed first, then the full fake is linked in its
        // place.
        std::filesystem::remove(file_);
        std::filesystem::create_symlink(std::string(VORLIX_FAKE_ENGINE_ROOT) + "/full/MurvaneVX.so", file_);
    }
    // The handle from Attach is closed only when Attach got one.
    ~FakeEngineLibrary() {
        if (library_ != nullptr) {
            ::dlclose(library_);
        }
    }
    /// Binds the script functions of the loaded fake; false when it is not loaded.
    bool Attach() {
        // RTLD_NOLOAD does not load the library; it returns a handle only if the program has
        // already loaded it, so false means the main window did not load the engine.
        library_ = ::dlopen(file_.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return library_ != nullptr;
    }
    /// Scripts the answer to a command name.
    void SetReply(const char* name, int rc, const char* text) {
        // Looks up the fake's reply function and calls it with the command name, return code and
        // reply text.
        reinterpret_cast<void (*)(const char*, int, const char*)>(::dlsym(library_, "FakeSetReply"))(name, rc, text);
    }
    /// Every command sent so far.
    std::string Log() {
        // A zero-filled 64 KiB buffer; c_str() on return cuts the string at the first NUL, after
        // the log text.
        std::string buffer(1 << 16, '\0');
        auto getLog = reinterpret_cast<int (*)(char*, int)>(::dlsym(library_, "FakeGetLog"));
        getLog(buffer.data(), static_cast<int>(buffer.size()));
        return buffer.c_str();
    }

private:
    std::string file_;
    void* library_ = nullptr;
};

TEST_F(TformQuandorTest, ClosingIsRefusedWhileTheEngineRuns) {
    FakeEngineLibrary engine(tree.bin);
    TformQuandor& w = Make();
    w.show();
    ASSERT_TRUE(engine.Attach());
    // The engine answers "started" with value=1, so a measurement counts as running and closing is
    // refused.
    engine.SetReply("started", 1, "value=1");
    prompter->Expect(PromptKind::Error, "Please stop current measurement/search before quitting the programm");
    EXPECT_FALSE(w.close());
    // With value=0 nothing runs any more, and closing succeeds.
    engine.SetReply("started", 1, "value=0");
    EXPECT_TRUE(w.close());
}

TEST_F(TformQuandorTest, MonitorListensOnlyWithAnInitialisedEngine) {
    {
        // A window that was never shown has bound no engine, so the monitor cannot listen.
        TformQuandor& w = Make();  // not shown: no engine bound
        EXPECT_FALSE(w.UpdateMonitor(0, true));
        // The first window is destroyed before the one that binds the fake engine is made.
        window.reset();
    }
    FakeEngineLibrary engine(tree.bin);
    TformQuandor& w = Make();
    w.show();
    ASSERT_TRUE(engine.Attach());
    EXPECT_FALSE(w.UpdateMonitor(1, false));
    // Even when it returns false, the call sends the iostatus command with track=-1 to the engine.
    EXPECT_NE(engine.Log().find("command=iostatus;track=-1"), std::string::npos) << engine.Log();
    // An engine that reports initialized=0 also makes the monitor refuse.
    engine.SetReply("initialized", 1, "initialized=0");
    EXPECT_FALSE(w.UpdateMonitor(1, true));
}

TEST_F(TformQuandorTest, ErrorBoxHidesTheWaitWindowFirst) {
    TformQuandor& w = Make();
    bool waitVisible = true;
    std::vector<std::string> order;
    // Hooks stand in for the wait window: the error box must hide it once before it shows itself.
    w.Hooks().waitVisible = [&] { return waitVisible; };
    w.Hooks().hideWait = [&] {
        order.push_back("hide");
        waitVisible = false;
    };
    prompter->Expect(PromptKind::Error, "broken");
    w.ShowError("broken");
    EXPECT_EQ(order, (std::vector<std::string>{"hide"}));
    EXPECT_EQ(prompter->Shown().back().caption, "Error");
}

TEST_F(TformQuandorTest, TheRunHostsWaitCallsReachTheWaitWindowAndTheErrorBoxHidesIt) {
    // A full ApplicationObjects set is built here instead of Make, so the real wait window is
    // used.
    ApplicationObjects objects(MainWindowOptions{std::string(), nullptr});
    TformQuandor& w = objects.formQuandor();
    w.ShowWait("");
    EXPECT_TRUE(objects.formWait().isVisible());
    // An empty text shows the default "Please wait ...".
    EXPECT_EQ(objects.formWait().lb->text(), "Please wait ...");
    prompter->Expect(PromptKind::Error, "failed");
    // The error box hides the wait window before it is shown.
    w.ShowError("failed");
    EXPECT_FALSE(objects.formWait().isVisible());
    w.ShowWait("Searching");
    // HideWait hides the window that ShowWait has just shown.
    w.HideWait();
    EXPECT_FALSE(objects.formWait().isVisible());
}

}  // namespace
}  // namespace vorlix::app::test
