// The seeded sequence explorer: drives the program as composed on the Simulation's lockstep clock through
// random sequences of user actions, each one only when the main window enables it, with prompts answered as
// a user might, and checks after every action what holds whatever happened before.
//
// CI runs the fixed seeds below. A longer run with a random seed (the failure prints the seed and the
// numbered actions; VORLIX_EXPLORER_SEED=<seed> repeats them):
//   VORLIX_PROGRAM_DIR=build/release/bin VORLIX_EXPLORER_SEED=random VORLIX_EXPLORER_STEPS=400
//   VORLIX_EXPLORER_SLOW_WRITER=1 build/release/tests/app_explorer_tests --gtest_filter='*/0'
// (one command line; the test program's other seeds are left out by the filter).
#include "ComposedRunFixture.h"
#include "ExplorerScript.h"
#include "ResultInvariants.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/AnalysisWindows.h"
#include "app/core/EnableRules.h"
#include "common/model/ResultEpoches.h"
#include "dialogs/TformSettings.h"
#include "dialogs/TformTriggerTest.h"
#include "platform/chart/ChartWidget.h"
#include "platform/chart/PointSeries.h"
#include "platform/chart/ShapeSeries.h"
#include "platform/qt/tests/QtTestApp.h"
#include "windows/TformCluster.h"
#include "windows/core/ClusterRules.h"
#include "windows/TformEpocheWindow.h"
#include "windows/TformEpoches.h"
#include "windows/TformPSTH.h"
#include "windows/TformSearchFree.h"
#include "windows/TformSetParameters.h"
#include "windows/tests/ChartMouse.h"
#include "windows/tests/DialogDriver.h"

namespace vorlix::app::test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// ReadExplorerSettings takes this as the number of actions per seed.
constexpr int kStepsPerSeed = 12;  // the sanitizer build runs unoptimised and several times slower
#else
constexpr int kStepsPerSeed = 60;
#endif

// Prompts are recognised by these substrings of their text, not by their full wording.
constexpr const char* kSaveQuestion = "The measurement was changed since last saving";
constexpr const char* kOverwriteQuestion = "A result file already exists";

// What a user answers; every prompt the program shows goes into the script's record.
class ExplorerUser : public platform::Prompter {
public:
    // Keeps a reference to the script, so the script must outlive the prompter. In the test,
    // script is created first and stays alive until the test ends.
    explicit ExplorerUser(ExplorerScript& script) : script_(script) {}

    // Starts from the prompter's default button. The text checks come before the icon checks, so
    // the save and overwrite questions get the drawn answers and not the generic Yes. Error boxes
    // keep the default answer and are collected for CheckInvariants.
    int ShowMessage(const platform::MessageRequest& request) override {
        int answer = platform::ConsolePrompter::DefaultButton(request);
        if (request.text.find(kSaveQuestion) != std::string::npos) {
            answer = saveAnswer;
            saveAsked = true;
        } else if (request.text.find(kOverwriteQuestion) != std::string::npos) {
            answer = overwriteAnswer;
        } else if (request.icon == platform::PromptIcon::Question) {
            answer = platform::IDYES;
        } else if (request.icon == platform::PromptIcon::Error) {
            errors.push_back(request.text);
        }
        script_.Note(std::string(platform::PromptKindName(platform::Prompter::KindOf(request))) + " '" + request.text +
                     "': " + ButtonName(answer));
        return answer;
    }
    // Every task dialog is confirmed with OK and the second field set to false.
    platform::TaskResult ShowTask(const platform::TaskRequest& request) override {
        script_.Note("Task '" + request.text + "': OK");
        return {platform::IDOK, false};
    }
    std::optional<std::string> InputQuery(const platform::InputRequest& request) override {
        script_.Note("Input '" + request.prompt + "': explore");
        return std::string("explore");
    }
    // Returns whatever file the current action put into openFile before triggering its button.
    std::vector<std::string> OpenFiles(const platform::FileRequest& request) override {
        script_.Note("Open '" + request.caption + "': " + openFile);
        return {openFile};
    }
    // Save-as dialogs are always cancelled.
    std::optional<std::string> SaveFile(const platform::FileRequest& request) override {
        script_.Note("Save as '" + request.caption + "': cancelled");
        return std::nullopt;
    }
    // Folder choices are always cancelled.
    std::optional<std::string> SelectFolder(const platform::FolderRequest& request) override {
        script_.Note("Folder '" + request.caption + "': cancelled");
        return std::nullopt;
    }

    /// Forgets what the last action was asked.
    void NextAction() {
        // Called before each action, so saveAsked and errors describe only that action.
        saveAsked = false;
        errors.clear();
    }

    // Until an action draws its answers, the save and overwrite questions are answered No.
    int saveAnswer = platform::IDNO;
    int overwriteAnswer = platform::IDNO;
    std::string openFile;
    bool saveAsked = false;
    std::vector<std::string> errors;

private:
    // Any button other than Yes, No or Cancel is listed as OK.
    static const char* ButtonName(int button) {
        switch (button) {
            case platform::IDYES:
                return "Yes";
            case platform::IDNO:
                return "No";
            case platform::IDCANCEL:
                return "Cancel";
            default:
                return "OK";
        }
    }
    ExplorerScript& script_;
};

// Refusals a user meets in an ordinary day; any other error box is a finding.
bool IsRefusal(const std::string& text) {
    // Substring matches against the error text. An error box that matches none of these becomes a
    // finding.
    for (const char* refusal : {"Sanplerate cannot be changed if spikes are stored",
                                "Please stop current measurement/search before quitting the programm",
                                "Please save current measurement before appending data!",
                                "No new levels or stimuli found to be appended.",
                                "of its folder relies on the epochs recorded after them"}) {
        if (text.find(refusal) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Each test parameter is a seed, so the fixed seeds run as separate tests.
class SequenceExplorerTest : public ComposedRunTest, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    // An action is drawn with a probability proportional to its weight among those whose allowed()
    // is true at that step.
    struct Action {
        const char* name;
        int weight;
        std::function<bool()> allowed;
        std::function<void()> perform;
    };

    // Adds a second template with another epoch length and thresholds, and three one-setting
    // templates whose Level lists the append action picks from.
    void SetUp() override {
        ComposedRunTest::SetUp();
        WriteTemplate(templates + "second.xml", {{"EpocheLength", "0.12"}, {"Thresholds", "[0.25 0.35]"}});
        for (const char* level : {"90 85", "95 90", "75 70"}) {
            std::ofstream(templates + "levels " + level + ".xml")
                << "<Vorlix><Settings><Level>[" << level << "]</Level></Settings></Vorlix>";
        }
    }

    TformQuandor& Main() { return objects->formQuandor(); }

    // Starts the program; with the slow disk, every epoch takes 30 ms more to reach the epoch file, so that
    // epochs are still on their way when a run ends.
    void StartProgram() {
        // The process random seed is drawn from the script, so the same seed replays the same
        // stimulus orders after every restart as well. The slow writer sleeps 30 ms before each
        // epoch is stored.
        TformQuandor& w = Open();
        // Each start plays the stimulus orders its seed draws, so that the seed repeats a sequence exactly.
        common::SeedProcessRandom(static_cast<std::uint32_t>(script->Below(std::numeric_limits<int>::max())));
        w.resize(1400, 1000);
        if (slowWriter) {
            w.GetEpoches().GetWriter().SetBeforeStore([] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
        }
    }

    // An action name the main window does not know counts as disabled.
    bool Enabled(const char* name) {
        QAction* action = Main().Action(name);
        return action != nullptr && action->isEnabled();
    }

    // Triggers a tool button or menu item as a click does.
    void Trigger(const char* name) { Main().Action(name)->trigger(); }

    // Yes, No or Cancel for the save question of this action.
    std::string DrawSaveAnswer() {
        // Weights 3:5:2 for Yes, No and Cancel. The returned text goes into the step's line in the
        // listing.
        const int answer = script->Weighted({3, 5, 2});
        user->saveAnswer = answer == 0 ? platform::IDYES : answer == 1 ? platform::IDNO : platform::IDCANCEL;
        return std::string("save question: ") + (answer == 0 ? "Yes" : answer == 1 ? "No" : "Cancel");
    }

    // The first cluster window whose selection is on, or null when none is.
    windows::TformCluster* ActiveCluster() {
        for (QWidget* window : Main().ClusterWindowList()) {
            windows::TformCluster* cluster = AnalysisWindows::Cluster(window);
            if (cluster != nullptr && cluster->IsSelectionActive()) return cluster;
        }
        return nullptr;
    }

    // The first epoch window among the main window's descendants, or null.
    windows::TformEpocheWindow* EpocheWindow() { return Main().findChild<windows::TformEpocheWindow*>(); }

    // The three states in which the rectangle actions are offered.
    bool Reviewing() {
        const int s = Main().GetState();
        return s == rsResult || s == rsStopped || s == rsPaused;
    }

    // ---- actions ----------------------------------------------------------------------------------------

    // A document replaced: unless the question was cancelled, whatever was unsaved is gone; asked or not.
    void ExpectAskedBeforeDropping(bool modifiedBefore, const std::string& what) {
        // A finding only when data was modified, no save question was shown, and afterwards
        // nothing is marked modified. A cancelled question leaves the modification in place and so
        // is no finding.
        if (modifiedBefore && !user->saveAsked && !Main().IsModified()) {
            findings.push_back(what + " dropped unsaved data without asking");
        }
    }

    // demo.xml with 70% chance, otherwise second.xml. The unsaved flag is reset only if the
    // template state was reached, since a cancelled question keeps the old document.
    void LoadTemplate() {
        const std::string file = script->Chance(70) ? "demo.xml" : "second.xml";
        const std::string answer = DrawSaveAnswer();
        script->Begin("Load measurement template", file + ", " + answer);
        user->openFile = templates + file;
        const bool modified = Main().IsModified();
        Trigger("btnLoadTemplate");
        ExpectAskedBeforeDropping(modified, "loading a template");
        if (Main().GetState() == rsTemplate) unsaved = false;
    }

    // Runs until the end, trying to close the program after the first epoch (which the running measurement
    // refuses), or stops or pauses after the drawn number of drained epochs.
    void RunWithEnding(const char* action, const char* button) {
        // Endings are weighted 2:3:3 and the epoch count is drawn from 1..8. Trigger returns only
        // when the run is over; the hook counts drained epochs along the way and fires close, Stop
        // or Pause. It is cleared at once because it refers to locals of this call.
        const int ending = script->Weighted({2, 3, 3});
        const int after = script->Between(1, 8);
        const char* endings[] = {"to the end, closing tried after the first epoch", "Stop after ", "Pause after "};
        script->Begin(action, std::string(endings[ending]) + (ending == 0 ? "" : std::to_string(after) + " epochs"));
        int drained = 0;
        bool closed = false;
        Main().EpocheDrained = [this, ending, after, &drained, &closed](int) {
            ++drained;
            if (ending == 0 && drained == 1) {
                closed = Main().close();
            } else if (ending > 0 && drained == after) {
                Trigger(ending == 1 ? "btnStop" : "btnPause");
            }
        };
        const std::vector<std::string> storedBefore = StoredThresholds();
        Trigger(button);
        Main().EpocheDrained = nullptr;
        if (closed) findings.push_back("the program closed during a run");
        const int state = Main().GetState();
        if (state == rsStopped || state == rsPaused) {
            // A continued run keeps the thresholds stored with the epochs recorded before it.
            const std::vector<std::string> storedAfter = StoredThresholds();
            // The size check comes first, so std::equal never reads past the end of storedAfter.
            // Before {a,b} and after {a,b,c} passes; after {a} or {a,x,c} is a finding.
            if (storedAfter.size() < storedBefore.size() ||
                !std::equal(storedBefore.begin(), storedBefore.end(), storedAfter.begin())) {
                findings.push_back("the run changed the thresholds stored with the epochs recorded before it");
            }
            unsaved = true;
            // A folder whose epoch file was cut is marked as having had a run go on in it, which
            // ends the permission for a partial epoch.
            if (const auto found = damaged.find(Main().ResultPath); found != damaged.end()) found->second = true;
        }
    }

    // The Thresholds of every done Epoche entry, in order.
    std::vector<std::string> StoredThresholds() {
        // Reads the Thresholds of the first `done` Epoche nodes of the document.
        std::vector<std::string> texts;
        const int done = common::CountXMLEpoches(Main().Document(), true);
        for (int i = 0; i < done; ++i) {
            texts.emplace_back(Main().Document().EpocheNodes()[static_cast<std::size_t>(i)].child("Thresholds").text().get());
        }
        return texts;
    }

    void StopPaused() {
        script->Begin("Stop measurement", "");
        Trigger("btnStop");
    }

    // The trigger test from the settings dialog, closed once it detected two pulses.
    void TriggerTest() {
        // Two 2 ms timers keep running inside the modal dialogs' event loops. The first clicks the
        // trigger test button once the settings dialog shows, and settingsDone stops it from
        // acting twice. The second presses OK on the trigger test after two detected pulses.
        // waited only grows while fewer than two pulses are seen, so 20000 ticks, about 40 s at 2
        // ms, is the limit for a finding.
        script->Begin("Trigger test", "from Settings, OK after two pulses");
        dialogs::TformTriggerTest& test = objects->formTriggerTest();
        bool settingsDone = false;
        int waited = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (test.isVisible() && (test.LastDetected >= 2 || ++waited > 20000)) {
                test.btnOk->click();
            }
        });
        watch.start(2);
        QTimer open;
        QObject::connect(&open, &QTimer::timeout, [&] {
            dialogs::TformSettings* settings = objects->formSettings();
            if (settingsDone || settings == nullptr || !settings->isVisible()) return;
            settingsDone = true;
            ClickThroughApplication(*settings->sbtnTriggerTest);
            settings->btnCancel->click();
        });
        open.start(2);
        Trigger("miSettings");
        if (waited > 20000) findings.push_back("the trigger test detected no pulse");
    }

    // Free search: opened, started until two epochs were cut, stopped and closed.
    void FreeSearch() {
        // When the program enters free-search idle with its window, the search runs until the
        // epoch counter reaches 2, within the limit passed to ProcessEventsUntil, and is then
        // stopped and closed. An unchanged state means the search was not entered, for example
        // after a cancelled question; any other state is a finding.
        const std::string answer = DrawSaveAnswer();
        script->Begin("Free search", "started, stopped after two epochs, closed; " + answer);
        const bool modified = Main().IsModified();
        const int before = Main().GetState();
        Trigger("btnFreeSearch");
        windows::TformSearchFree* search = objects->liveOutputWindows().formSearchFree;
        if (Main().GetState() == rsFreeSearchIdle && search != nullptr) {
            ExpectAskedBeforeDropping(modified, "free search");
            search->btnStart->click();
            if (!platform::test::ProcessEventsUntil([&] { return Main().GetEpoches().EpochCounter.load() >= 2; }, 60000)) {
                findings.push_back("free search cut no epoch");
            }
            search->btnStop->click();
            search->close();
            QApplication::processEvents();
            unsaved = false;
        } else if (Main().GetState() != before) {
            findings.push_back("free search did not open its window, state " + std::to_string(Main().GetState()));
        }
    }

    void ReloadEpoches() {
        script->Begin("Reload epoches", "");
        Trigger("btnReloadEpoches");
    }

    // A new threshold entered on an electrode's strip (a Ctrl-click opens its entry), then "Rescan spikes".
    void RescanSpikes() {
        // A channel and one of four thresholds are drawn. The entry driver is armed before the
        // Ctrl-click opens it, and relayout makes plotRect current before its centre is clicked.
        // The rescan question that follows is answered Yes by ExplorerUser's Question branch.
        const int channel = script->Below(kElectrodes);
        const char* thresholds[] = {"0.2", "0.25", "0.3", "0.35"};
        const char* threshold = thresholds[script->Below(4)];
        script->Begin("Rescan spikes", std::string("threshold ") + threshold + " entered on strip " +
                                           std::to_string(channel + 1) + ", question answered Yes");
        platform::chart::ChartWidget& chart = EpocheWindow()->Strip(channel).Chart();
        chart.relayout();
        windows::TformSetParameters& entry = *Main().SetParametersDialog;
        windows::test::WhileModal([&entry, threshold] {
            entry.led1->setText(threshold);
            entry.btnOk->click();
        });
        ClickThroughApplication(chart, QPointF(chart.model().plotRect().center()), Qt::ControlModifier);
        if (Main().IsModified()) unsaved = true;
        Trigger("btnRescanSpikes");
    }

    // Only a length that differs from the current one marks data as unsaved; entering the same
    // length changes nothing.
    void AdjustSpikeLength() {
        const char* lengths[] = {"0.8", "1", "1.5", "2"};
        const char* length = lengths[script->Below(4)];
        script->Begin("Adjust spike length", std::string(length) + " ms");
        windows::TformSetParameters& entry = *Main().SetParametersDialog;
        windows::test::WhileModal([&entry, length] {
            entry.led1->setText(length);
            entry.btnOk->click();
        });
        const double before = Main().GetSpikes().GetSpikeLength();
        Trigger("miAdjustSpikeLength");
        // A new length detects the spikes anew: saving would write them.
        if (Main().GetSpikes().GetSpikeLength() != before) unsaved = true;
    }

    // Only a change in the number of presentations counts as unsaved. A refused append, such as
    // one with no new levels, leaves the sequence as it was.
    void Append() {
        const char* levels[] = {"90 85", "95 90", "75 70"};
        const std::string file = std::string("levels ") + levels[script->Below(3)] + ".xml";
        script->Begin("Append data", file);
        user->openFile = templates + file;
        const std::size_t presentations = Main().StimSequence().size();
        Trigger("btnAppend");
        if (Main().StimSequence().size() != presentations) unsaved = true;
    }

    // Overwrite is answered Yes or No in the ratio 1:3; No saves under a new index. The content is
    // taken before saving. With an error box the method returns early, and CheckInvariants judges
    // the box.
    void Save() {
        const int answer = script->Weighted({1, 3});
        user->overwriteAnswer = answer == 0 ? platform::IDYES : platform::IDNO;
        script->Begin("Save result", answer == 0 ? "overwrite: Yes" : "overwrite: No (new index)");
        TformQuandor& w = Main();
        ResultContent before = ContentOf(w.Document(), w.GetSpikes(), w.StimSequence());
        Trigger("btnSave");
        const std::string file = w.Document().FileName();
        if (!user->errors.empty()) return;
        if (w.GetState() != rsResult) {
            findings.push_back("the saved result did not load back: state " + std::to_string(w.GetState()));
            return;
        }
        NoteSaved(file);
        unsaved = false;
        const ResultContent inFile = ReadSavedResult(file);
        // Saving completes the settings (spike window, lengths in samples): they are compared file to memory.
        for (const std::string& line : Differences(before, inFile, SettingNames(inFile))) {
            findings.push_back("saved: " + line);
        }
        for (const std::string& line : Differences(inFile, ContentOf(w.Document(), w.GetSpikes(), w.StimSequence()))) {
            findings.push_back("loaded back: " + line);
        }
    }

    // The names of all settings in the content, in map order.
    static std::vector<std::string> SettingNames(const ResultContent& content) {
        std::vector<std::string> names;
        for (const auto& [name, value] : content.settings) names.push_back(name);
        return names;
    }

    // Picks one of the saved files; the listing shows its path from "Results/" on. The check
    // against the file runs only when exactly that file ended up loaded and unmodified.
    void LoadResult() {
        const std::vector<std::string>& files = saved;
        const std::string& file = files[static_cast<std::size_t>(script->Below(static_cast<int>(files.size())))];
        const std::string answer = DrawSaveAnswer();
        script->Begin("Load measurement result", file.substr(file.find("Results/")) + ", " + answer);
        user->openFile = file;
        const bool modified = Main().IsModified();
        Trigger("btnLoadResult");
        ExpectAskedBeforeDropping(modified, "loading a result");
        if (Main().GetState() == rsResult && Main().Document().FileName() == file && !Main().IsModified()) {
            unsaved = false;
            const ResultContent inFile = ReadSavedResult(file);
            TformQuandor& w = Main();
            for (const std::string& line : Differences(inFile, ContentOf(w.Document(), w.GetSpikes(), w.StimSequence()))) {
                findings.push_back("loaded: " + line);
            }
        }
    }

    // The strip is drawn from the electrodes the window shows. A change in any channel's cluster
    // numbers after the click counts as unsaved.
    void SwitchEvaluation() {
        windows::TformEpocheWindow& epoches = *EpocheWindow();
        const int strip = script->Below(std::min(epoches.StripCount(), kElectrodes));
        script->Begin("Evaluation electrode", "strip " + std::to_string(strip + 1));
        const std::string before = ClusterNumberText();
        epoches.Strip(strip).tbtnEvalActive->click();
        QApplication::processEvents();
        if (ClusterNumberText() != before) unsaved = true;
    }

    // A rectangle over a drawn part of the shown channel's points.
    void DrawRectangle() {
        // Corner fractions are drawn in tenths of the points' span. For f = {2, 7, 1, 9}, x runs
        // from 0.2 to 0.7 of the span and y from 0.1 to 0.9. When the start fraction is above the
        // end fraction, the drag goes backwards. Width and height are at least 0.01, so points
        // that all share one value still give a rectangle.
        windows::TformCluster& cluster = *ActiveCluster();
        const int f[] = {script->Below(6), script->Between(4, 10), script->Below(6), script->Between(4, 10)};
        std::ostringstream text;
        text << "channel " << cluster.Channel() + 1 << ", x " << f[0] << "/10.." << f[1] << "/10, y " << f[2] << "/10.."
             << f[3] << "/10 of the points' range";
        script->Begin("Draw cluster rectangle", text.str());
        const auto [x0, x1, y0, y1] = BoundsOf(Main().GetSpikes(), cluster.Channel(), cluster.XIndex(), cluster.YIndex());
        const double w = std::max(0.01, x1 - x0);
        const double h = std::max(0.01, y1 - y0);
        cluster.SetAxes(windows::AxisRange{x0 - 0.2 * w, x1 + 0.2 * w}, windows::AxisRange{y0 - 0.2 * h, y1 + 0.2 * h});
        cluster.resize(1000, 600);
        QApplication::processEvents();
        cluster.Chart().relayout();
        const std::vector<int> before = ClusterNumbers(cluster.Channel());
        windows::test::Drag(cluster.Chart(), windows::test::PixelOf(cluster.Chart(), x0 + w * f[0] / 10, y0 + h * f[2] / 10),
                            windows::test::PixelOf(cluster.Chart(), x0 + w * f[1] / 10, y0 + h * f[3] / 10), Qt::LeftButton);
        QApplication::processEvents();
        NoteClusterChange(before, cluster.Channel());
    }

    // A right click into the drawn rectangle.
    void RemoveRectangle() {
        // allowed() ensures there is an active slot. The right click goes to the centre of the
        // chosen slot's rectangle on the channel the window shows.
        windows::TformCluster& cluster = *ActiveCluster();
        const std::vector<int> active = ActiveSlots(cluster);
        const int slot = active[static_cast<std::size_t>(script->Below(static_cast<int>(active.size())))];
        script->Begin("Remove cluster rectangle", "channel " + std::to_string(cluster.Channel() + 1) + ", slot " +
                                                      std::to_string(slot));
        const common::TQDClusterSelection& r =
            cluster.Selections()[static_cast<std::size_t>(cluster.Channel())].Selections[static_cast<std::size_t>(slot)];
        cluster.Chart().relayout();
        const std::vector<int> before = ClusterNumbers(cluster.Channel());
        const QPointF pixel = windows::test::PixelOf(cluster.Chart(), (r.X0 + r.X1) / 2, (r.Y0 + r.Y1) / 2);
        windows::test::SendMouse(cluster.Chart(), QEvent::MouseButtonPress, pixel, Qt::RightButton, Qt::RightButton);
        windows::test::SendMouse(cluster.Chart(), QEvent::MouseButtonRelease, pixel, Qt::RightButton, Qt::NoButton);
        QApplication::processEvents();
        NoteClusterChange(before, cluster.Channel());
    }

    std::vector<int> ActiveSlots(windows::TformCluster& cluster) {
        std::vector<int> active;
        const int channel = cluster.Channel();
        // A window without a valid channel yields no slots, which keeps the remove action closed.
        if (channel < 0 || channel >= static_cast<int>(cluster.Selections().size())) return active;
        const auto& selections = cluster.Selections()[static_cast<std::size_t>(channel)].Selections;
        for (std::size_t k = 0; k < selections.size(); ++k) {
            if (selections[k].Active) active.push_back(static_cast<int>(k));
        }
        return active;
    }

    // The cluster numbers of every channel.
    std::string ClusterNumberText() {
        // A "| " ends each channel, so a number that moves between channels still changes the
        // text.
        std::string text;
        for (int c = 0; c < Main().GetSpikes().GetChannelCount(); ++c) {
            for (int number : ClusterNumbers(c)) text += std::to_string(number) + " ";
            text += "| ";
        }
        return text;
    }

    std::vector<int> ClusterNumbers(int channel) {
        std::vector<int> numbers;
        for (const common::TQDSpike& s : Main().GetSpikes().GetChannelSpikes(channel)) numbers.push_back(s.Cluster);
        return numbers;
    }

    // New cluster numbers are a change to save; rectangles that number nothing anew need not be saved.
    void NoteClusterChange(const std::vector<int>& before, int channel) {
        // A rectangle that leaves every number as it was only counts as unsaved if the program
        // itself marks the data modified.
        if (ClusterNumbers(channel) != before) unsaved = true;
        if (Main().IsModified()) unsaved = true;
    }

    // from is a multiple of 5 ms and to lies 5 to 70 ms above it. For example, draws of 3 and 4
    // give 15 .. 35 ms.
    void ChangePSTHWindow() {
        const bool noise = script->Chance(30);
        const int from = 5 * script->Below(15);
        const int to = from + 5 * script->Between(1, 14);
        script->Begin("PSTH window", std::string(noise ? "noise" : "signal") + " " + std::to_string(from) + " .. " +
                                         std::to_string(to) + " ms");
        windows::TformSetParameters& entry = *Main().SetParametersDialog;
        windows::test::WhileModal([&entry, from, to] {
            entry.led1->setText(QString::number(from));
            entry.led2->setText(QString::number(to));
            entry.btnOk->click();
        });
        objects->analysisWindows().formPSTH->tbtnSelClick(noise);
        if (Main().IsModified()) unsaved = true;
    }

    // Closes the main window as the user does and starts the program again on the same files, then loads
    // the last saved result the way the user does.
    void CloseAndRestart() {
        // A refused close is a finding only when no measurement was running and the question was
        // not cancelled. RememberSaved reads ResultPath before objects.reset destroys the program.
        // After the restart, the newest saved result is loaded if there is one.
        const std::string answer = DrawSaveAnswer();
        script->Begin("Close and restart", answer + ", then load the newest result saved");
        const bool running = Main().GetState() == rsMeasuring;
        const bool modified = Main().IsModified();
        const bool closed = Main().close();
        if (!closed) {
            if (!running && user->saveAnswer != platform::IDCANCEL) {
                findings.push_back("the program did not close");
            }
            return;
        }
        if (modified && !user->saveAsked) findings.push_back("closing dropped unsaved data without asking");
        RememberSaved(Main().ResultPath);
        objects.reset();
        StartProgram();
        unsaved = false;
        if (!saved.empty()) {
            user->openFile = saved.back();
            Trigger("btnLoadResult");
        }
    }

    // The epoch file of the loaded result loses its end mid-epoch, as a copy cut short by a full disk.
    void CutEpochFile() {
        // Appends 1 to 7 bytes to the epoch file. The value false records that a partial epoch is
        // allowed as long as no run goes on in this folder.
        const int extra = script->Between(1, 7);
        script->Begin("Epoch file ends in part of an epoch", std::to_string(extra) + " bytes more");
        std::ofstream(Main().ResultPath + engine::EpochFileName, std::ios::binary | std::ios::app)
            << std::string(static_cast<std::size_t>(extra), '\x7f');
        damaged[Main().ResultPath] = false;
    }

    // enabled wraps an action name into a check of that button's state. The restart action is
    // always allowed, so each step has at least one action to draw from.
    std::vector<Action> Actions() {
        auto enabled = [this](const char* name) { return [this, name] { return Enabled(name); }; };
        return {
            {"load template", 3, enabled("btnLoadTemplate"), [this] { LoadTemplate(); }},
            {"run", 6, enabled("btnRun"), [this] { RunWithEnding("Run measurement", "btnRun"); }},
            {"continue", 5, enabled("btnPause"), [this] { RunWithEnding("Continue measurement", "btnPause"); }},
            {"stop", 2, [this] { return Enabled("btnStop") && Main().GetState() == rsPaused; }, [this] { StopPaused(); }},
            {"trigger test", 2, enabled("miSettings"), [this] { TriggerTest(); }},
            {"free search", 1, enabled("btnFreeSearch"), [this] { FreeSearch(); }},
            {"reload", 3, enabled("btnReloadEpoches"), [this] { ReloadEpoches(); }},
            {"rescan", 2, enabled("btnRescanSpikes"), [this] { RescanSpikes(); }},
            {"spike length", 1, enabled("miAdjustSpikeLength"), [this] { AdjustSpikeLength(); }},
            {"append", 2, enabled("btnAppend"), [this] { Append(); }},
            {"save", 4, enabled("btnSave"), [this] { Save(); }},
            {"load result", 3, [this] { return Enabled("btnLoadResult") && !saved.empty(); }, [this] { LoadResult(); }},
            {"evaluation", 2, [this] { return Main().GetState() != rsIdle && EpocheWindow() != nullptr; },
             [this] { SwitchEvaluation(); }},
            {"draw rectangle", 3,
             [this] {
                 // A rectangle is drawn only while reviewing, on an active cluster window with a
                 // valid channel that has spikes.
                 windows::TformCluster* cluster = ActiveCluster();
                 return Reviewing() && cluster != nullptr && cluster->Channel() >= 0 &&
                        Main().GetSpikes().GetSpikeCount(cluster->Channel()) > 0;
             },
             [this] { DrawRectangle(); }},
            {"remove rectangle", 2,
             [this] {
                 windows::TformCluster* cluster = ActiveCluster();
                 return Reviewing() && cluster != nullptr && !ActiveSlots(*cluster).empty();
             },
             [this] { RemoveRectangle(); }},
            {"psth", 1, [this] { return Main().GetState() != rsIdle && objects->analysisWindows().formPSTH != nullptr; },
             [this] { ChangePSTHWindow(); }},
            {"restart", 1, [] { return true; }, [this] { CloseAndRestart(); }},
            {"cut epoch file", 5,
             [this] {
                 // A file is cut only on an unmodified loaded result whose folder is not already
                 // marked. The result must also list fewer done epochs than epochs in total.
                 TformQuandor& w = Main();
                 return w.GetState() == rsResult && !w.IsModified() && damaged.count(w.ResultPath) == 0 &&
                        common::CountXMLEpoches(w.Document(), true) < common::CountXMLEpoches(w.Document(), false);
             },
             [this] { CutEpochFile(); }},
        };
    }

    // The file saved last goes to the end of the saved ones.
    void NoteSaved(const std::string& file) {
        // Erasing first moves a file that was saved again to the end, with no duplicates.
        std::erase(saved, file);
        saved.push_back(file);
    }

    // A result saved through the save question of another action (in the folder of the result before it)
    // joins the saved ones: the result file of that folder written last.
    void RememberSaved(const std::string& folder) {
        // Only when this action's save question was answered Yes and the folder exists. The newest
        // .xml is picked by write time; newestTime is read only after the first file has set it.
        if (!user->saveAsked || user->saveAnswer != platform::IDYES || folder.empty() || !std::filesystem::is_directory(folder)) {
            return;
        }
        std::string newest;
        std::filesystem::file_time_type newestTime;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".xml" && (newest.empty() || entry.last_write_time() > newestTime)) {
                newest = entry.path().string();
                newestTime = entry.last_write_time();
            }
        }
        if (!newest.empty()) NoteSaved(newest);
    }

    // ---- invariants ---------------------------------------------------------------------------------------

    void CheckInvariants() {
        // Pending events are processed before reading, so windows updated by queued events are
        // checked in their final state.
        TformQuandor& w = Main();
        QApplication::processEvents();
        for (const std::string& text : user->errors) {
            if (!IsRefusal(text)) findings.push_back("error box: " + text);
        }
        const common::TQDSpikes& spikes = w.GetSpikes();
        for (const std::string& line : DuplicateSpikes(spikes)) findings.push_back(line);
        const int state = w.GetState();
        // Template, result and every state from rsMeasuring up carry a document whose sample rate
        // the spikes must match.
        const bool document = state == rsTemplate || state == rsResult || state >= rsMeasuring;
        if (document) {
            if (const std::string mismatch = RateMismatch(spikes, w.Document().Root()); !mismatch.empty()) {
                findings.push_back(mismatch);
            }
        }
        if (state == rsResult || state == rsPaused || state == rsStopped) {
            const engine::TQDEpoches& epoches = w.GetEpoches();
            const int done = common::CountXMLEpoches(w.Document(), true);
            // The epoch file holds what the last run in its folder left: an older result of the folder (a
            // later run went on in the folder, saved or not) marks only the first of them done.
            const auto known = fileEpochs.find(w.ResultPath);
            // Example: a run paused in folder F after 5 epochs stores 5 for F. A result of F
            // loaded later with 3 done passes; one with 7 done is a finding. Without a stored
            // count, the result's own done count is used.
            const int inFile = state == rsResult && known != fileEpochs.end() ? known->second : done;
            if (done > inFile) {
                findings.push_back(std::to_string(done) + " epochs done, but the last run left " + std::to_string(inFile));
            }
            // Only paused and stopped runs update the count, since loading a result does not
            // rewrite the epoch file.
            if (state != rsResult) fileEpochs[w.ResultPath] = done;
            // One epoch in the file takes channels × samples × 4 bytes; 2 channels of 3000 samples
            // take 24000.
            const auto bytes = static_cast<std::uint64_t>(epoches.GetChannelCount()) *
                               static_cast<std::uint64_t>(epoches.GetSampleCount()) * sizeof(float);
            const std::string file = w.ResultPath + engine::EpochFileName;
            const auto damage = damaged.find(w.ResultPath);
            // A trailing partial epoch is accepted only in a cut folder where no run has gone on
            // since.
            const bool partAllowed = damage != damaged.end() && !damage->second;
            if (const std::string mismatch = EpochFileMismatch(file, inFile, bytes, partAllowed); !mismatch.empty()) {
                findings.push_back(mismatch);
            } else if (damage != damaged.end() && bytes > 0 && std::filesystem::file_size(file) % bytes == 0) {
                damaged.erase(damage);  // cut back to whole epochs
            }
            for (const std::string& line : SpikesOutsideEpochs(spikes, done, epoches.GetSampleCount())) {
                findings.push_back(line);
            }
        }
        for (QWidget* window : w.ClusterWindowList()) {
            windows::TformCluster* cluster = AnalysisWindows::Cluster(window);
            if (cluster == nullptr || cluster->Channel() < 0 || cluster->Channel() >= spikes.GetChannelCount()) continue;
            // Each cluster window with a valid channel must show one point per spike of that
            // channel.
            const auto shown = static_cast<int>(cluster->Points().count());
            if (shown != spikes.GetSpikeCount(cluster->Channel())) {
                findings.push_back(cluster->objectName().toStdString() + " shows " + std::to_string(shown) +
                                   " points for the " + std::to_string(spikes.GetSpikeCount(cluster->Channel())) +
                                   " spikes of channel " + std::to_string(cluster->Channel()));
            }
        }
        for (QWidget* window : w.ClusterWindowList()) {
            if (windows::TformCluster* cluster = AnalysisWindows::Cluster(window); cluster != nullptr) {
                ExpectNumbersOfTheRectangles(*cluster);
            }
        }
        if (w.IsModified() != unsaved) {
            findings.push_back(std::string("the change marker is ") + (w.IsModified() ? "on" : "off") +
                               (unsaved ? " with unsaved data" : " with nothing unsaved"));
            // The expectation is brought back in line with the marker, so the next checks start
            // from the program's view.
            unsaved = w.IsModified();
        }
    }

    // The spikes of every channel whose selection is on in the window carry the numbers its rectangles give
    // their points, whichever channel the window shows.
    void ExpectNumbersOfTheRectangles(windows::TformCluster& cluster) {
        const common::TQDSpikes& spikes = Main().GetSpikes();
        // Only channels that both the spikes and the window's selections cover.
        const int channels = std::min(spikes.GetChannelCount(), static_cast<int>(cluster.Selections().size()));
        for (int c = 0; c < channels; ++c) {
            if (cluster.Selections()[static_cast<std::size_t>(c)].Active) ExpectNumbersOfTheRectangles(cluster, c);
        }
    }

    void ExpectNumbersOfTheRectangles(windows::TformCluster& cluster, int c) {
        const common::TQDSpikes& spikes = Main().GetSpikes();
        std::vector<double> xs;
        std::vector<double> ys;
        for (const common::TQDSpike& s : spikes.GetChannelSpikes(c)) {
            xs.push_back(s.GetParameter(cluster.XIndex()));
            ys.push_back(s.GetParameter(cluster.YIndex()));
        }
        // The expected numbers come from the window's rectangles for this channel and the
        // profile's SelectAllOnNoSelection, which is false when unset. They are compared spike by
        // spike.
        const std::vector<int32_t> expected = windows::ClusterRules::Apply(
            xs, ys, cluster.Selections()[static_cast<std::size_t>(c)].Selections,
            Main().GetIni().ReadBool("Settings", "SelectAllOnNoSelection", false));
        int wrong = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (spikes.GetChannelSpikes(c)[i].Cluster != expected[i]) ++wrong;
        }
        if (wrong > 0) {
            findings.push_back(std::to_string(wrong) + " of the " + std::to_string(expected.size()) + " spikes of channel " +
                               std::to_string(c) + " carry cluster numbers their rectangles do not give");
        }
    }

    // The script draws every choice from the seed and records the steps for the listing.
    std::unique_ptr<ExplorerScript> script;
    // Shared ownership, because the prompter scope takes a shared pointer to it.
    std::shared_ptr<ExplorerUser> user;
    std::vector<std::string> findings;
    std::vector<std::string> saved;  // result files saved so far, oldest first
    bool slowWriter = false;
    bool unsaved = false;            // what the user did since the last saving or loading would be lost
    std::map<std::string, bool> damaged;  // result folders whose epoch file ends in part of an epoch: a run went on
    std::map<std::string, int> fileEpochs;  // whole epochs each result folder's epoch file holds since its last run
};

// A seed of the set CI runs; VORLIX_EXPLORER_SEED replaces it.
TEST_P(SequenceExplorerTest, ResultsStayRightAlongASeededSequenceOfUserActions) {
    // The seed comes from the test parameter or VORLIX_EXPLORER_SEED, and the step count from
    // kStepsPerSeed or the environment.
    const ExplorerSettings settings = ReadExplorerSettings(GetParam(), kStepsPerSeed);
    script = std::make_unique<ExplorerScript>(settings.seed);
    user = std::make_shared<ExplorerUser>(*script);
    {
        // The user answers every prompt within this block. objects.reset runs inside it, so
        // prompts shown while the program shuts down are still answered.
        platform::ScopedPrompter asUser(user);
        slowWriter = settings.slowWriter;
        StartProgram();
        const std::vector<Action> actions = Actions();
        // The loop stops after the first step that produced findings, so the listing ends at the
        // action that caused them.
        for (int step = 0; step < settings.steps && findings.empty(); ++step) {
            std::vector<const Action*> open;
            std::vector<int> weights;
            for (const Action& action : actions) {
                if (action.allowed()) {
                    open.push_back(&action);
                    weights.push_back(action.weight);
                }
            }
            const Action* chosen = open[static_cast<std::size_t>(script->Weighted(weights))];
            user->NextAction();
            // The folder is taken before the action, so a result saved by its save question is
            // looked for in the folder of the result it replaced.
            const std::string folder = Main().ResultPath;
            chosen->perform();
            RememberSaved(folder);
            CheckInvariants();
        }
        objects.reset();
    }
    if (!findings.empty()) {
        std::string text;
        for (const std::string& line : findings) text += "  " + line + "\n";
        // The failure lists the findings, the number of steps and the script's numbered actions
        // with every prompt answered.
        ADD_FAILURE() << "after action " << script->Steps() << ":\n" << text << script->Listing();
    } else {
        std::cout << "seed " << settings.seed << ": " << script->Steps() << " actions\n";
    }
}

// CI runs these eight seeds.
INSTANTIATE_TEST_SUITE_P(FixedSeeds, SequenceExplorerTest, ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8));

}  // namespace
}  // namespace vorlix::app::test
