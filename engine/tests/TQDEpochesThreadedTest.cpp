// The epoch store between an engine thread that cuts and the GUI thread that drains, under TSan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "EngineFakes.h"
#include "engine/TQDEpoches.h"

namespace vorlix::engine {
namespace {

// Sets the store up for a trigger input and one electrode of epochs of `samples` and creates its files.
void StartRecording(TQDEpoches& store, const std::string& folder, int samples, int distance) {
    store.SetSize(1, samples);
    store.TriggerDistance = distance;
    store.SetResultPath(folder);
    store.SetTriggerChannel(0);
    RecordingSetup setup;
    setup.Used.AddChannel(QDRNVHWChannel{"Trigger", 0, ctTrigger, false}, RowInputs);
    setup.Used.AddChannel(QDRNVHWChannel{"Electrode", 1, ctElectrode, false}, RowInputs);
    setup.TriggerSamples = 4;
    store.PrepareRecording(setup);
    store.CreateFiles(false);
}

// A trigger input with a pulse every `distance` samples (the first with its half pulse) and an electrode
// whose sample t is t.
struct Recording {
    std::vector<float> trigger;
    std::vector<float> electrode;
};

Recording MakeRecording(int pulses, int distance, int length) {
    Recording r;
    r.trigger.assign(static_cast<std::size_t>(length), 0.0f);
    r.electrode.resize(static_cast<std::size_t>(length));
    for (int k = 0; k < pulses; ++k) {
        std::fill_n(r.trigger.begin() + k * distance, 4, 1.0f);
    }
    std::fill_n(r.trigger.begin() + 16, 4, 0.5f);
    for (int t = 0; t < length; ++t) {
        r.electrode[static_cast<std::size_t>(t)] = static_cast<float>(t);
    }
    return r;
}

TEST(EpochStoreThreads, GuiThreadDrainsWhileTheEngineThreadCuts) {
    // A prompt writer, and a slow one that lags behind the cuts, so that they take fresh buffers.
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow writer" : "prompt writer");
        platform::test::TempFolder folder;
        test::FakeRecordingHost host;
        test::FakePump pump;
        TQDEpoches store{host, pump};
        constexpr int kEpochs = 400;
        constexpr int kDistance = 50;
        constexpr int kBlock = 32;
        StartRecording(store, folder.Path(), 40, kDistance);
        if (slow) {
            store.GetWriter().SetBeforeStore([] {
                for (int i = 0; i < 500; ++i) {
                    std::this_thread::yield();
                }
            });
        }
        const int length = (kEpochs + 2) * kDistance / kBlock * kBlock;
        Recording r = MakeRecording(kEpochs, kDistance, length);

        std::atomic<bool> engineDone{false};
        std::thread engine([&] {
            for (int start = 0; start + kBlock <= length; start += kBlock) {
                float* data[2] = {r.trigger.data() + start, r.electrode.data() + start};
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
            if (finished) {
                store.Flush();  // as a run's end does: every epoch cut is written and queued
            }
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
}

// An epoch store whose epoch file is a pipe that takes nothing until the test reads it: a disk that stalls.
// One epoch (80 kB) is more than a pipe holds, so the store's write of the first epoch blocks.
class StalledEpochFile : public ::testing::Test {
protected:
    static constexpr int kSamples = 20000;
    static constexpr int kDistance = 25000;
    static constexpr int kBlock = 1000;
    static constexpr int kEpochs = 3;

    void SetUp() override {
        const std::string pipe = folder.Path() + EpochFileName;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
        reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << std::strerror(errno);
        ASSERT_EQ(::fcntl(reader, F_SETFL, 0), 0);  // reads wait for data from now on
        StartRecording(store, folder.Path(), kSamples, kDistance);
        recording = MakeRecording(kEpochs, kDistance, kEpochs * kDistance);
    }

    void TearDown() override {
        if (reader >= 0) {
            ::close(reader);
        }
    }

    // Hands every block to the store on a thread of its own, as the engine does.
    std::thread StartEngine() {
        return std::thread([this] {
            for (std::size_t start = 0; start + kBlock <= recording.trigger.size(); start += kBlock) {
                float* data[2] = {recording.trigger.data() + start, recording.electrode.data() + start};
                store.SoundProc(RNVBuffers{2, kBlock, data}, false);
            }
            engineDone = true;
        });
    }

    // Waits until the engine thread has handed over every block; false when it is still busy after a minute.
    bool EngineFinishes() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!engineDone.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return engineDone.load();
    }

    // Reads the pipe until the store closes it: the samples that reached the file.
    std::vector<float> ReadUntilClosed() {
        std::vector<float> samples;
        std::vector<char> bytes;
        char chunk[65536];
        for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break;
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        samples.resize(bytes.size() / sizeof(float));
        if (!samples.empty()) {
            std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        }
        return samples;
    }

    platform::test::TempFolder folder;
    test::FakeRecordingHost host;
    test::FakePump pump;
    TQDEpoches store{host, pump};
    int reader = -1;
    Recording recording;
    std::atomic<bool> engineDone{false};
};

TEST_F(StalledEpochFile, EngineThreadCutsOnWhileTheFileTakesNothing) {
    std::thread engine = StartEngine();
    const bool cutWhileStalled = EngineFinishes();
    std::vector<float> written;
    std::thread closer([&] {
        engine.join();
        store.CloseFiles();  // writes what is on its way, then closes: the reader sees the end
    });
    written = ReadUntilClosed();
    closer.join();
    EXPECT_TRUE(cutWhileStalled) << "the engine thread waited for the epoch file";
    ASSERT_FALSE(store.HasRecordingFailed()) << store.GetRecordingErrorText();
    ASSERT_EQ(store.GetEpocheCount(), kEpochs);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(kEpochs * kSamples));
    for (int k = 0; k < kEpochs; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(store.GetEpoche(k)->EpocheIndex, k);
        EXPECT_EQ(written[static_cast<std::size_t>(k * kSamples)], static_cast<float>(k * kDistance));
        EXPECT_EQ(store.GetEpoche(k)->Data[0][kSamples - 1], static_cast<double>(k * kDistance + kSamples - 1));
    }
}

TEST_F(StalledEpochFile, ClearDropsTheEpochsStillOnTheirWay) {
    std::thread engine = StartEngine();
    ASSERT_TRUE(EngineFinishes());
    engine.join();
    store.Clear();
    std::thread closer([&] { store.CloseFiles(); });
    const std::vector<float> written = ReadUntilClosed();
    closer.join();
    // At most the epoch whose write had begun reaches the file; none is counted or queued.
    EXPECT_LE(written.size(), static_cast<std::size_t>(kSamples));
    EXPECT_EQ(written.size() % kSamples, 0u);
    EXPECT_EQ(store.GetEpocheCount(), 0);
    EXPECT_EQ(store.EpochCounter.load(), 0);
}

}  // namespace
}  // namespace vorlix::engine
