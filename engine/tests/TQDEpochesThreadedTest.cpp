// The epoch store between an engine thread that cuts and the GUI thread that drains, under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "EngineFakes.h"
#include "engine/TQDEpoches.h"

namespace vorlix::engine {
namespace {

TEST(EpochStoreThreads, GuiThreadDrainsWhileTheEngineThreadCuts) {
    platform::test::TempFolder folder;
    test::FakeRecordingHost host;
    test::FakePump pump;
    TQDEpoches store{host, pump};
    constexpr int kEpochs = 400;
    constexpr int kDistance = 50;
    constexpr int kBlock = 32;
    store.SetSize(1, 40);
    store.TriggerDistance = kDistance;
    store.SetResultPath(folder.Path());
    store.SetTriggerChannel(0);
    RecordingSetup setup;
    setup.Used.AddChannel(QDRNVHWChannel{"Trigger", 0, ctTrigger, false}, RowInputs);
    setup.Used.AddChannel(QDRNVHWChannel{"Electrode", 1, ctElectrode, false}, RowInputs);
    setup.TriggerSamples = 4;
    store.PrepareRecording(setup);
    store.CreateFiles(false);

    const int length = (kEpochs + 2) * kDistance / kBlock * kBlock;
    std::vector<float> trigger(static_cast<std::size_t>(length), 0.0f);
    std::vector<float> electrode(static_cast<std::size_t>(length));
    for (int k = 0; k < kEpochs; ++k) {
        std::fill_n(trigger.begin() + k * kDistance, 4, 1.0f);
    }
    std::fill_n(trigger.begin() + 16, 4, 0.5f);
    for (int t = 0; t < length; ++t) {
        electrode[static_cast<std::size_t>(t)] = static_cast<float>(t);
    }

    std::atomic<bool> engineDone{false};
    std::thread engine([&] {
        for (int start = 0; start + kBlock <= length; start += kBlock) {
            float* data[2] = {trigger.data() + start, electrode.data() + start};
            store.SoundProc(RNVBuffers{2, kBlock, data}, false);
        }
        engineDone = true;
    });
    // The GUI thread's part: drain until every epoch has come, the engine has no more to give, the
    // store failed or the deadline passed; what it saw is checked once afterwards.
    std::vector<int> indices;
    std::vector<int> starts;
    std::vector<int> reread;
    std::string triggerErrors;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (static_cast<int>(starts.size()) < kEpochs && !store.HasRecordingFailed() &&
           std::chrono::steady_clock::now() < deadline) {
        const bool finished = engineDone.load();
        bool empty = false;
        auto epoch = store.PopEpoche(empty);
        if (!epoch && finished) {
            break;
        }
        if (epoch) {
            indices.push_back(epoch->EpocheIndex);
            starts.push_back(static_cast<int>(epoch->Data[0][0]));
            epoch->ReleaseData();
            reread.push_back(static_cast<int>(epoch->GetData()[0][0]));
        }
        store.SetThreshold(0, 0.1 * static_cast<double>(starts.size()));
        const std::string text = store.GetTriggerErrorText();
        if ((store.TriggerError.load() || !text.empty()) && triggerErrors.empty()) {
            triggerErrors = "trigger error: '" + text + "'";
        }
    }
    engine.join();
    store.CloseFiles();
    ASSERT_FALSE(store.HasRecordingFailed()) << store.GetRecordingErrorText();
    EXPECT_EQ(triggerErrors, "");
    std::vector<int> expectedIndices;
    std::vector<int> expectedStarts;
    for (int k = 0; k < kEpochs; ++k) {
        expectedIndices.push_back(k);
        expectedStarts.push_back(k * kDistance);
    }
    EXPECT_EQ(indices, expectedIndices);
    EXPECT_EQ(starts, expectedStarts);
    EXPECT_EQ(reread, starts);
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
}

}  // namespace
}  // namespace vorlix::engine
