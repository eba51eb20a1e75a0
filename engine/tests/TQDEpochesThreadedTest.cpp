// The epoch store between an engine thread that cuts and the GUI thread that drains, under TSan.
#include <gtest/gtest.h>

#include <thread>

#include "EngineFakes.h"
#include "engine/TQDEpoches.h"

namespace vorlix::engine {
namespace {

TEST(EpochStoreThreads, GuiThreadDrainsWhileTheEngineThreadCuts) {
    test::TempFolder folder;
    test::FakeRecordingHost host;
    test::FakePump pump;
    TQDEpoches store{host, pump};
    constexpr int kEpochs = 400;
    constexpr int kDistance = 50;
    constexpr int kBlock = 32;
    store.SetSize(1, 40);
    store.TriggerDistance = kDistance;
    store.SetResultPath(folder.path);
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

    std::thread engine([&] {
        for (int start = 0; start + kBlock <= length; start += kBlock) {
            float* data[2] = {trigger.data() + start, electrode.data() + start};
            store.SoundProc(RNVBuffers{2, kBlock, data}, false);
        }
    });
    std::vector<int> starts;
    while (static_cast<int>(starts.size()) < kEpochs) {
        bool empty = false;
        if (auto epoch = store.PopEpoche(empty)) {
            EXPECT_EQ(epoch->EpocheIndex, static_cast<int>(starts.size()));
            starts.push_back(static_cast<int>(epoch->Data[0][0]));
            epoch->ReleaseData();
            EXPECT_EQ(static_cast<int>(epoch->GetData()[0][0]), starts.back());
        }
        store.SetThreshold(0, 0.1 * static_cast<double>(starts.size()));
        EXPECT_EQ(store.GetTriggerErrorText(), "");
        EXPECT_FALSE(store.TriggerError.load());
        if (store.HasRecordingFailed()) {
            FAIL() << store.GetRecordingErrorText();
        }
    }
    engine.join();
    store.CloseFiles();
    for (int k = 0; k < kEpochs; ++k) {
        EXPECT_EQ(starts[static_cast<std::size_t>(k)], k * kDistance);
    }
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
}

}  // namespace
}  // namespace vorlix::engine
