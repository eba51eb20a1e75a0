// Offscreen tests of the batch window's wiring, the about box and the help item.
#include <QAction>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/TAboutBox.h"
#include "app/TformBatch.h"
#include "app/core/EnableRules.h"
#include "app/tests/AppTestSupport.h"

namespace vorlix::app::test {
namespace {

using platform::IDNO;
using platform::IDYES;
using platform::PromptKind;

/// A measurement side that loads, makes folders and saves without an engine; each measurement runs
/// the test's step and returns its result.
class FakeHost : public IBatchRunner {
public:
    bool LoadTemplate(const std::string&) override { return true; }
    bool QueryResultSubPath(std::string& subPath) override {
        subPath = "sub";
        return true;
    }
    bool CheckResultSubPath(const std::string&) override { return true; }
    bool MakeResultFolder(const std::string&) override { return true; }
    bool IsInSituMode() override { return false; }
    std::vector<int> TemplateOutputs() override { return {}; }
    int StartMeasurement(bool newRun) override { return measure ? measure(newRun) : 0; }
    void StopMeasurement() override {}
    void CloseEpochFiles() override {}
    void SaveResult() override { ++saved; }
    void DeleteUnsavedResult() override {}
    void MarkUnchanged() override {}
    void ShowError(const std::string&) override {}

    std::function<int(bool)> measure;
    int saved = 0;
};

class TformBatchTest : public MainWindowTest {
protected:
    /// Batch mode on with a batch window over the fake host.
    TformBatch& StartBatch() {
        TformQuandor& main = Make();
        // The batch window is built over this fixture's host, so every measurement in these tests
        // goes through FakeHost and its measure step.
        main.BatchWindow = new TformBatch(main, host);
        // The state is set only after BatchWindow is assigned, so whatever the state change
        // updates can already reach the new batch window.
        main.SetState(-1);
        return *main.BatchWindow;
    }
    /// The items' status texts.
    static std::vector<std::string> Statuses(const TformBatch& batch) {
        // Reads the controller's items in list order, one text per item, so a one-item batch gives
        // a one-element vector such as {"running"}.
        std::vector<std::string> texts;
        for (const BatchItem& item : batch.Controller().Items()) {
            texts.emplace_back(BatchStatusText(item.status));
        }
        return texts;
    }
    static void Select(TformBatch& batch, std::vector<int> rows) {
        // The selection is cleared first so the given rows become the whole selection; each row
        // must exist, since topLevelItem returns null past the end.
        batch.List()->clearSelection();
        for (int row : rows) {
            batch.List()->topLevelItem(row)->setSelected(true);
        }
    }
    static std::vector<std::string> Enabled(TformBatch& batch) {
        std::vector<std::string> names;
        // Checks a fixed set of eleven buttons in this order, so expectations compare as ordered
        // vectors; btnInSituCalBeforeNext is not part of the set.
        for (const char* name : {"btnLoad", "btnSave", "btnAdd", "btnDelete", "btnUp", "btnDown", "btnRun",
                                 "btnPause", "btnStopBeforeNext", "btnStopRejectRepeat", "btnStopSaveStep"}) {
            if (batch.Button(name)->isEnabled()) {
                names.emplace_back(name);
            }
        }
        return names;
    }
    /// Drags a file onto the list and drops it there.
    static void DropFile(TformBatch& batch, const QString& file) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QWidget* target = batch.List()->viewport();
        // The drag-enter event goes first so the viewport sees the drag before the drop; both
        // events carry the same mime data holding one local file URL.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
    }
    // No event loop runs between test steps, so a window scheduled for deletion is only destroyed
    // when this flushes the posted deferred deletes.
    static void DeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // One host per test, held by reference by the batch window; each test sets its measure step
    // before running.
    FakeHost host;
};

TEST_F(TformBatchTest, HintsCaptionAndFixedColumns) {
    TformBatch& batch = StartBatch();
    EXPECT_EQ(batch.windowTitle(), "Batch-Mode");
    EXPECT_EQ(batch.Button("btnLoad")->toolTip(), "Load measurement tenplate list ");
    EXPECT_EQ(batch.Button("btnSave")->toolTip(), "Save measurement tenplate list ");
    EXPECT_EQ(batch.Button("btnPause")->toolTip(), "Pause/Resume batch run");
    EXPECT_TRUE(batch.Button("btnStopBeforeNext")->isCheckable());
    EXPECT_TRUE(batch.Button("btnInSituCalBeforeNext")->isCheckable());
    QHeaderView* header = batch.List()->header();
    EXPECT_EQ(header->sectionSize(0), 22);
    EXPECT_EQ(header->sectionSize(1), 65);
    EXPECT_EQ(header->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(header->sectionResizeMode(1), QHeaderView::Fixed);
    // Opening the batch window alone makes the main window report batch mode and require an
    // in-situ calibration.
    EXPECT_TRUE(window->IsBatchActive());
    EXPECT_TRUE(window->InSituCalibrationRequired());
}

TEST_F(TformBatchTest, ButtonsFollowSelectionPendingItemsAndTheMainWindowsState) {
    TformBatch& batch = StartBatch();
    using Names = std::vector<std::string>;
    // With an empty list only loading, saving and adding are enabled.
    EXPECT_EQ(Enabled(batch), (Names{"btnLoad", "btnSave", "btnAdd"}));
    batch.AddItem("a.xml");
    batch.AddItem("b.xml");
    Select(batch, {1});
    // A single selected row enables Delete, Up, Down and Run, even when it is the last row.
    EXPECT_EQ(Enabled(batch), (Names{"btnLoad", "btnSave", "btnAdd", "btnDelete", "btnUp", "btnDown", "btnRun"}));
    Select(batch, {0, 1});
    // With two rows selected Up and Down turn off, while Delete and Run stay on.
    EXPECT_EQ(Enabled(batch), (Names{"btnLoad", "btnSave", "btnAdd", "btnDelete", "btnRun"}));
    // The main window's state change reaches the batch window's rules.
    window->SetState(rsMeasuring);
    // In the measuring state the editing buttons are off and only pause and the stop buttons
    // remain enabled.
    EXPECT_EQ(Enabled(batch), (Names{"btnPause", "btnStopBeforeNext", "btnStopRejectRepeat", "btnStopSaveStep"}));
    window->SetState(rsTemplate);
    // Up moves the selected item and keeps it selected; Delete removes only pending selected items.
    Select(batch, {1});
    batch.btnUpClick();
    // Moving changes the order kept by the controller, not just the tree, and leaves the list
    // unsaved.
    EXPECT_EQ(batch.Controller().Paths(), (Names{"b.xml", "a.xml"}));
    EXPECT_TRUE(batch.List()->topLevelItem(0)->isSelected());
    EXPECT_FALSE(batch.ListSaved());
    Select(batch, {0, 1});
    // Both items are still pending, so deleting both leaves the tree empty.
    batch.btnDeleteClick();
    EXPECT_EQ(batch.List()->topLevelItemCount(), 0);
}

TEST_F(TformBatchTest, DuringARunDropsAreIgnoredAndClosingIsRefused) {
    TformBatch& batch = StartBatch();
    batch.AddItem("a.xml");
    // QPointer turns null if the window is destroyed, which shows whether the refused close
    // deleted it.
    QPointer<TformBatch> guard(&batch);
    std::vector<std::string> during;
    // Everything in this step happens while the single item is running: the drop, a status
    // snapshot, and both close attempts.
    host.measure = [&](bool) {
        DropFile(batch, "/tmp/dropped.xml");
        during = Statuses(batch);
        batch.close();
        EXPECT_FALSE(window->close());
        return 0;
    };
    prompter->Expect(PromptKind::Error, "");  // the main window's refusal
    batch.btnRunClick();
    DeferredDeletes();
    ASSERT_NE(guard, nullptr);
    // The drop during the run added no item and the close left the running item alone; it then
    // finished normally.
    EXPECT_EQ(during, std::vector<std::string>{"running"});
    EXPECT_EQ(Statuses(batch), std::vector<std::string>{"done"});
    // The finished item's result was saved exactly once.
    EXPECT_EQ(host.saved, 1);
    EXPECT_TRUE(window->IsBatchActive());

    // Not running: the same drop appends a pending item.
    EXPECT_TRUE(batch.Button("btnLoad")->isEnabled());
    DropFile(batch, "/tmp/dropped.xml");
    EXPECT_EQ(batch.Controller().Paths(), (std::vector<std::string>{"a.xml", "/tmp/dropped.xml"}));
}

TEST_F(TformBatchTest, APausedItemWaitsInAnEventLoopUntilThePauseIsReleased) {
    TformBatch& batch = StartBatch();
    batch.AddItem("a.xml");
    std::vector<std::string> calls;
    std::vector<std::string> whilePaused;
    // The release is queued with a zero-delay timer, so it can only fire if the batch window runs
    // an event loop while paused inside this step.
    host.measure = [&](bool newRun) {
        calls.push_back(newRun ? "new" : "continue");
        if (!newRun) {
            return 0;
        }
        window->SetState(rsMeasuring);
        batch.btnPauseClick();
        EXPECT_EQ(window->GetState(), rsPaused);
        QTimer::singleShot(0, &batch, [&] {
            whilePaused = Statuses(batch);
            batch.btnPauseClick();  // released: the run continues
        });
        return 1;
    };
    batch.btnRunClick();
    // Two calls: the first starts the item and pauses, the second continues it after the release.
    EXPECT_EQ(calls, (std::vector<std::string>{"new", "continue"}));
    EXPECT_EQ(whilePaused, std::vector<std::string>{"paused"});
    EXPECT_EQ(Statuses(batch), std::vector<std::string>{"done"});
}

TEST_F(TformBatchTest, ClosingWithAnUnsavedListAsksAndNoKeepsBatchMode) {
    TformBatch& batch = StartBatch();
    QPointer<TformBatch> guard(&batch);
    batch.AddItem("a.xml");
    const char* question = "Do you want to quit batch mode without saving the batch?";
    // Answering IDNO keeps the window and batch mode, and schedules nothing for deletion.
    prompter->ExpectButton(PromptKind::Question, question, IDNO);
    batch.close();
    DeferredDeletes();
    EXPECT_TRUE(window->IsBatchActive());
    ASSERT_NE(guard, nullptr);

    // Answering IDYES ends batch mode at once, but the window itself goes only when deferred
    // deletions are flushed.
    prompter->ExpectButton(PromptKind::Question, question, IDYES);
    batch.close();
    EXPECT_FALSE(window->IsBatchActive());
    EXPECT_NE(guard, nullptr);  // released after its close handling
    DeferredDeletes();
    EXPECT_EQ(guard, nullptr);
}

TEST_F(TformBatchTest, SavingUnderListTxtWritesListVxbAndAnUnreadableListKeepsTheCurrentOne) {
    TformBatch& batch = StartBatch();
    batch.AddItem("a.xml");
    batch.AddItem("sub/b.xml");
    const std::string chosen = tree.root.Path() + "list.txt";
    // The dialog returns list.txt; the window writes list.vxb instead and creates no list.txt.
    prompter->Expect(PromptKind::SaveFile, "Vorlix Batchfiles|*.vxb", {.button = platform::IDOK, .checked = false, .text = chosen, .files = {}});
    batch.btnSaveClick();
    EXPECT_TRUE(batch.ListSaved());
    EXPECT_FALSE(std::filesystem::exists(chosen));
    std::ifstream file(tree.root.Path() + "list.vxb", std::ios::binary);
    // Each path is written on its own line ending in CR LF, in list order.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "a.xml\r\nsub/b.xml\r\n");

    // Loading a file that does not exist raises an error naming it and keeps the two current
    // items.
    prompter->Expect(PromptKind::OpenFile, "Vorlix Batchfiles|*.vxb", {.button = platform::IDOK, .checked = false, .text = std::nullopt, .files = {tree.root.Path() + "missing.vxb"}});
    prompter->Expect(PromptKind::Error, "missing.vxb");
    batch.btnLoadClick();
    EXPECT_EQ(batch.Controller().Paths(), (std::vector<std::string>{"a.xml", "sub/b.xml"}));
}

TEST_F(TformBatchTest, StartBatchModeClearsTheMeasurementAndMakesTheWindowOnce) {
    TformQuandor& main = Make();
    main.btnBatchClick();
    ASSERT_TRUE(main.IsBatchActive());
    TformBatch* first = main.BatchWindow;
    // A second click reuses the existing window instead of making another.
    main.btnBatchClick();
    EXPECT_EQ(main.BatchWindow, first);
    // Starting batch mode returns the main window to idle with its own Run action disabled.
    EXPECT_EQ(main.GetState(), rsIdle);
    EXPECT_FALSE(main.Action("btnRun")->isEnabled());
}

TEST(AboutBoxTest, VersionBuildYearAndOk) {
    Application();
    TAboutBox box(nullptr);
    EXPECT_EQ(box.windowTitle(), "About");
    EXPECT_EQ(box.VersionText(), "1.2.8.0");
    // BuildYear takes the year from a __DATE__-style string: "Dec 14 2026" gives "2026".
    EXPECT_EQ(TAboutBox::BuildYear("Dec 14 2026"), "2026");
    const QString year = QString::fromStdString(TAboutBox::BuildYear(__DATE__));
    // The owner text holds the compile year and no leftover DATE placeholder.
    EXPECT_TRUE(box.OwnerText().contains(year));
    EXPECT_FALSE(box.OwnerText().contains("DATE"));
    box.open();
    ASSERT_TRUE(box.isVisible());
    // Clicking OK hides the dialog and leaves its result as accepted.
    box.findChild<QPushButton*>("OKButton")->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, HelpWithoutAManualShowsNothing) {
    TformQuandor& main = Make();
    // The test tree has no manual folder, so the help item must show no prompt at all.
    ASSERT_FALSE(std::filesystem::exists(tree.root.Path() + "manual"));
    main.miHelpClick();
    EXPECT_TRUE(prompter->Shown().empty());
}

}  // namespace
}  // namespace vorlix::app::test
