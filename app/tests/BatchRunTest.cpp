// A batch of two demo templates through the batch window, the main window's run and the Simulation
// driver: each item measured into a folder of its own, saved and marked "done".
#include <algorithm>

#include "EngineLog.h"
#include "MeasurementRunFixture.h"

#include "app/TformBatch.h"
#include "app/core/BatchController.h"

namespace vorlix::app::test {
namespace {

using BatchRunTest = MeasurementRunTest;

TEST_F(BatchRunTest, TwoDemoItemsAreMeasuredSavedAndDone) {
    TformQuandor& w = Start();
    w.btnBatchClick();
    ASSERT_NE(w.BatchWindow, nullptr);
    TformBatch& batch = *w.BatchWindow;
    batch.AddItem(templates + "demo.xml");
    batch.AddItem(templates + "demo.xml");
    ASSERT_TRUE(Control("command=logclear"));
    platform::ScriptedAnswer subPath;
    subPath.text = "batch";
    prompter->Expect(platform::PromptKind::Input, "Please enter a subdirectory for the results", subPath);
    batch.btnRunClick();

    std::vector<std::string> statuses;
    for (const BatchItem& item : batch.Controller().Items()) {
        statuses.emplace_back(BatchStatusText(item.status));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{"done", "done"})) << Failures();
    EXPECT_FALSE(batch.Running());
    for (const char* folder : {"batch_0001", "batch_0002"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(std::filesystem::exists(ResultFolder(folder) + "result_0001.xml"));
        ASSERT_TRUE(std::filesystem::exists(ResultFolder(folder) + "epoches.pcm"));
        EXPECT_EQ(EpochFileSize(folder), 1382400u);
        EXPECT_EQ(EpochFileSize(folder), kPresentations * kEpochBytes);
    }
    EXPECT_FALSE(std::filesystem::exists(ResultFolder("batch_0003")));

    // Two set-ups, each ended by "exit" before the next "init" (loading a template may end an old one).
    std::vector<std::string> setups;
    for (const std::string& command : EngineCommands(tree.bin)) {
        if (CommandName(command) == "init" || CommandName(command) == "exit") {
            setups.push_back(CommandName(command));
        }
    }
    const auto first = std::find(setups.begin(), setups.end(), "init");
    EXPECT_EQ(std::vector<std::string>(first, setups.end()), (std::vector<std::string>{"init", "exit", "init", "exit"}))
        << ::testing::PrintToString(setups);
}

}  // namespace
}  // namespace vorlix::app::test
