// A batch of two demo templates through the batch window, the main window's run and the Simulation
// driver: each item measured into a folder of its own, saved and marked "done"; an item stopped by the
// batch buttons, and a list loaded over an unsaved one.
#include <QAction>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "ComposedRunFixture.h"
#include "EngineLog.h"

#include "app/TformBatch.h"
#include "app/core/BatchController.h"
#include "app/core/BatchListFile.h"

namespace vorlix::app::test {
namespace {

std::vector<std::string> Statuses(const TformBatch& batch) {
    std::vector<std::string> statuses;
    for (const BatchItem& item : batch.Controller().Items()) statuses.emplace_back(BatchStatusText(item.status));
    return statuses;
}

class BatchRunTest : public ComposedRunTest {
protected:
    // Opens the program, starts batch mode with two demo items and answers the sub-path query of the
    // coming run with subPath.
    TformBatch& OpenBatch(const std::string& subPath) {
        TformQuandor& w = Open();
        w.btnBatchClick();
        EXPECT_NE(w.BatchWindow, nullptr);
        TformBatch& batch = *w.BatchWindow;
        batch.AddItem(templates + "demo.xml");
        batch.AddItem(templates + "demo.xml");
        platform::ScriptedAnswer answer;
        answer.text = subPath;
        prompter->Expect(platform::PromptKind::Input, "Please enter a subdirectory for the results", answer);
        return batch;
    }
};

TEST_F(BatchRunTest, TwoDemoItemsAreMeasuredSavedAndDone) {
    TformBatch& batch = OpenBatch("batch");
    ASSERT_TRUE(Control("command=logclear"));
    batch.btnRunClick();

    EXPECT_EQ(Statuses(batch), (std::vector<std::string>{"done", "done"})) << Failures();
    EXPECT_FALSE(batch.Running());
    for (const char* folder : {"batch_0001", "batch_0002"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::exists(ResultFolder(folder) + "result_0001.xml"));
        ASSERT_TRUE(std::filesystem::exists(ResultFolder(folder) + "epoches.pcm"));
        EXPECT_EQ(EpochFileSize(folder), 1382400u);
        EXPECT_EQ(EpochFileSize(folder), kPresentations * kEpochBytes);
    }
    EXPECT_FALSE(std::filesystem::exists(ResultFolder("batch_0003")));

    // The set-ups of an item (the device opened at the template's rate, the level search, the run), each ended
    // by "exit" before the next "init" (loading a template may end an old one, and the level search ends any
    // set-up before its own).
    std::vector<std::string> setups;
    for (const std::string& command : EngineCommands(tree.bin)) {
        if (CommandName(command) == "init" || CommandName(command) == "exit") {
            setups.push_back(CommandName(command));
        }
    }
    const auto first = std::find(setups.begin(), setups.end(), "init");
    EXPECT_EQ(std::vector<std::string>(first, setups.end()),
              (std::vector<std::string>{"init", "exit", "exit", "init", "exit", "init", "exit"}))
        << ::testing::PrintToString(setups);
}

// Runs step once the first item waits paused.
void WhenPaused(const TformBatch& batch, std::function<void()> step) {
    QTimer::singleShot(1, [&batch, step = std::move(step)]() mutable {
        if (batch.Controller().Items().front().status == BatchStatus::Paused) {
            step();
        } else {
            WhenPaused(batch, std::move(step));
        }
    });
}

// The batch buttons stop the running item through the main window's Stop (disabled in batch mode):
// reject-and-repeat deletes its folder and leaves it pending; save-and-step while paused saves what was
// recorded and marks it aborted. Either way the batch ends.
TEST_F(BatchRunTest, BatchButtonsStopTheRunningItem) {
    struct Case {
        const char* subPath;
        bool pauseFirst;
        const char* button;
        const char* question;
        std::vector<std::string> statuses;
    };
    const Case cases[] = {
        {"reject", false, "btnStopRejectRepeat", "Are you sure that you want to stop current measurement and repeat it?",
         {"pending", "pending"}},
        {"step", true, "btnStopSaveStep",
         "Are you sure that you want to stop current measurement, save the status and step to next item?",
         {"aborted", "pending"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subPath);
        objects.reset();
        TformBatch& batch = OpenBatch(c.subPath);
        TformQuandor& w = objects->formQuandor();
        prompter->ExpectButton(platform::PromptKind::Question, c.question, platform::IDYES);
        bool acted = false;
        bool stopEnabled = true;
        w.EpocheDrained = [&](int epoch) {
            if (epoch < 3 || acted) return;
            acted = true;
            stopEnabled = w.Action("btnStop")->isEnabled();
            if (c.pauseFirst) {
                WhenPaused(batch, [&batch, &c] { batch.Button(c.button)->trigger(); });
                batch.Button("btnPause")->trigger();
            } else {
                batch.Button(c.button)->trigger();
            }
        };
        batch.btnRunClick();
        w.EpocheDrained = nullptr;
        EXPECT_TRUE(acted);
        EXPECT_FALSE(stopEnabled);
        EXPECT_TRUE(prompter->AllMet()) << Failures();
        EXPECT_EQ(Statuses(batch), c.statuses);
        EXPECT_FALSE(batch.Running());
        EXPECT_FALSE(w.IsModified());
        const std::string folder = std::string(c.subPath) + "_0001";
        if (!c.pauseFirst) {
            EXPECT_FALSE(std::filesystem::exists(ResultFolder(folder)));
            continue;
        }
        const std::string saved = ResultFolder(folder) + "result_0001.xml";
        ASSERT_TRUE(std::filesystem::exists(saved));
        common::MeasurementDocument doc;
        doc.Load(saved);
        const int done = common::CountXMLEpoches(doc, true);
        EXPECT_GE(done, 4);
        EXPECT_LT(done, kPresentations);
        EXPECT_EQ(EpochFileSize(folder), static_cast<std::uintmax_t>(done) * kEpochBytes);
        EXPECT_FALSE(std::filesystem::exists(ResultFolder(std::string(c.subPath) + "_0002")));
    }
}

// Loading a list over an unsaved one asks first: No keeps the list, Yes opens the list file.
TEST_F(BatchRunTest, LoadingAListOverAnUnsavedOneAsksFirst) {
    TformQuandor& w = Open();
    w.btnBatchClick();
    ASSERT_NE(w.BatchWindow, nullptr);
    TformBatch& batch = *w.BatchWindow;
    batch.AddItem(templates + "demo.xml");
    const std::string list = tree.root.Path() + "two.vxb";
    WriteBatchList(list, {templates + "a.xml", templates + "b.xml"});
    const char* question = "Current batch list was not saved. Do you want to load a new list and discard changes?";
    auto paths = [&batch] {
        std::vector<std::string> result;
        for (const BatchItem& item : batch.Controller().Items()) result.push_back(item.path);
        return result;
    };

    prompter->ExpectButton(platform::PromptKind::Question, question, platform::IDNO);
    batch.Button("btnLoad")->trigger();
    EXPECT_EQ(paths(), std::vector<std::string>{templates + "demo.xml"});
    EXPECT_FALSE(batch.ListSaved());

    platform::ScriptedAnswer file;
    file.files = {list};
    prompter->ExpectButton(platform::PromptKind::Question, question, platform::IDYES);
    prompter->Expect(platform::PromptKind::OpenFile, "Vorlix Batchfiles|*.vxb", file);
    batch.Button("btnLoad")->trigger();
    EXPECT_EQ(paths(), (std::vector<std::string>{templates + "a.xml", templates + "b.xml"}));
    EXPECT_EQ(Statuses(batch), (std::vector<std::string>{"pending", "pending"}));
    EXPECT_TRUE(batch.ListSaved());
    EXPECT_TRUE(prompter->AllMet()) << Failures();
}

}  // namespace
}  // namespace vorlix::app::test
