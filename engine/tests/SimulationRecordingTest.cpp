// Recordings through the real engine library and its Simulation driver: known trigger sequences must
// give exactly the expected epochs, in order and byte-exact in "epoches.pcm".
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "EngineFakes.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/ProgramDir.h"

namespace vorlix::engine {
namespace {

// The test locates the k-th trigger onset in the recording at kFirstOnset + k * kDistance +
// kDeviceLatency; for k = 2 that is 1000 + 6000 + 64 = 7064.
constexpr int kDeviceLatency = 64;  // the Simulation's input delay in device samples
constexpr int kPulse = 4;           // trigger pulse length with divider 1
constexpr int kDistance = 3000;     // repetition period in samples (about 68 ms at 44.1 kHz)
// Shorter than kDistance, so each 2000-sample epoch ends 1000 samples before the next trigger
// onset.
constexpr int kEpoch = 2000;        // epoch length in samples
constexpr int kFirstOnset = 1000;   // device sample of the first trigger onset
// This sizes `recorded` and also caps how many buffer channels DoneProc copies.
constexpr int kInputs = 3;          // trigger in, electrode 1, electrode 2

// What the engine's callbacks reach; engine threads only touch it between "start" and "exit".
struct CallbackTarget {
    TQDEpoches* store = nullptr;
    test::FakeRecordingHost* host = nullptr;
    std::mutex mutex;
    // Indexed by input position: 0 holds the trigger input, 1 and 2 the electrodes, which map to
    // epoch channels 0 and 1.
    std::vector<std::vector<float>> recorded;  // every recorded sample per input position
};
// The callbacks receive only a buffer pointer, so they reach the fixture's objects through this
// single global.
CallbackTarget target;

// Appends the first kInputs channels of each buffer to `recorded`, then hands the same buffer to
// the epoch store. The lock is released before SoundProc, so the store's work runs outside the
// mutex.
void DoneProc(const RNVBuffers* buffers) {
    try {
        {
            std::lock_guard lock(target.mutex);
            for (int c = 0; c < buffers->count && c < kInputs; ++c) {
                target.recorded[c].insert(target.recorded[c].end(), buffers->data[c], buffers->data[c] + buffers->frames);
            }
        }
        // The second argument is the trigger-test flag, which the harness's BufferDone takes from
        // the host; recording runs always pass false.
        target.store->SoundProc(*buffers, false);
    } catch (...) {
        // Nothing may cross into the engine.
    }
}

// Counts data notifications of track 2. The test expects kPresentations + 1 counts, matching the
// kPresentations + 1 loadmem entries of that track, tail included.
void DataNotify() {
    target.host->stimulusCounter.fetch_add(1);
}


class SimulationRecording : public ::testing::Test {
protected:
    void SetUp() override {
        // VORLIX_PROGRAM_DIR, when set, replaces the program folder; the slash is appended because
        // the folder is concatenated directly with EngineLibraryName.
        const char* folder = std::getenv("VORLIX_PROGRAM_DIR");
        programDir = folder != nullptr ? std::string(folder) + "/" : platform::ProgramDir();
        if (!std::filesystem::exists(programDir + EngineLibraryName)) {
            GTEST_SKIP() << "MurvaneVX.so is not in the program folder " << programDir
                         << " (the engine library is not part of this build yet)";
        }
        // Set before LoadEngine so the engine is loaded from this folder.
        platform::SetProgramDirOverride(programDir);
        rnv.LoadEngine();
        // RTLD_NOLOAD only returns a handle if LoadEngine already loaded the library from this
        // exact path. The extra reference it takes is released by TearDown's dlclose.
        handle = ::dlopen((programDir + EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
        ASSERT_NE(simControl, nullptr);
        // Reset and a free-running clock give every test the same driver state.
        ASSERT_TRUE(Control("command=reset"));
        ASSERT_TRUE(Control("command=clock;mode=free"));
        target.store = &store;
        target.host = &host;
        // One empty vector per input position, so DoneProc can index 0..kInputs-1.
        target.recorded.assign(kInputs, {});
        rnv.SetEpoches(&store);
    }

    void TearDown() override {
        if (handle == nullptr) {
            return;
        }
        // The engine is unloaded before dlclose drops this handle's reference.
        rnv.UnloadEngine();
        ::dlclose(handle);
        platform::SetProgramDirOverride("");
    }

    bool Control(const std::string& command) {
        // The reply is capped at 4096 bytes and discarded; only a return value of 1 counts as
        // success.
        char reply[4096];
        return simControl(command.c_str(), reply, sizeof reply) == 1;
    }

    // Sets the engine up like a measurement with outputs 0-3 and inputs 0-2, loads the trigger track with
    // one entry per presentation (the first a double pulse) and a silent tail, runs it to its natural end.
    void Record(int presentations) {
        // The function addresses are passed as plain integers. datanotifytrack 2 ties the
        // notifications to the trigger track loaded below.
        ASSERT_TRUE(rnv.SendCommand("init", CommandParams()
                                                .Add("driver", "Simulation")
                                                .AddList("output", std::vector<int>{0, 1, 2, 3})
                                                .AddList("input", std::vector<int>{0, 1, 2})
                                                .Add("ramplen", 0)
                                                .Add("autocleardata", 1)
                                                .AddReal("samplerate", 44100)
                                                .Add("recdownsamplefactor", 1)
                                                .AddAddress("extdoneproc", reinterpret_cast<std::uintptr_t>(&DoneProc))
                                                .AddAddress("extdatanotify", reinterpret_cast<std::uintptr_t>(&DataNotify))
                                                .Add("datanotifytrack", 2)
                                                .Add("force", 1)
                                                .Add("recprocesseddata", 1),
                                    true))
            << rnv.LastError;
        std::string reply;
        ASSERT_TRUE(rnv.SendCommand("getproperties", {}, true, &reply));
        // Parses the text after the first '='. If there is no '=', npos + 1 wraps to 0 and the
        // whole reply is parsed. atoi yields 0 for non-numeric text, which the next assertion
        // rejects.
        rnv.EngineBufferSize = std::atoi(reply.substr(reply.find('=') + 1).c_str());
        ASSERT_GE(rnv.EngineBufferSize, 16);

        // Input positions 0..2 get the trigger and electrode roles, and output 2 carries the
        // trigger pulses.
        rnv.UsedChannels.Clear();
        const char* inputs[] = {"Trigger In", "Electrode 1", "Electrode 2"};
        const int inputTypes[] = {ctTrigger, ctElectrode, ctElectrode};
        for (int c = 0; c < kInputs; ++c) {
            rnv.UsedChannels.AddChannel(QDRNVHWChannel{inputs[c], c, inputTypes[c], false}, RowInputs);
        }
        rnv.UsedChannels.AddChannel(QDRNVHWChannel{"Trigger Out", 2, ctTrigger, false}, RowOutputs);
        rnv.TriggerSamples = kPulse;
        // Two epoch channels, one per electrode, each kEpoch samples long.
        store.SetSize(2, kEpoch);
        store.TriggerDistance = kDistance;
        store.SetResultPath(folder.Path());
        store.SetTriggerChannel(0);
        store.CreateFiles(false);

        // The first entry holds a double pulse: 1.0 at samples 0..3 and 0.5 at 16..19 (4 *
        // kPulse). Later entries hold a single 1.0 pulse; every entry is kDistance samples long.
        std::vector<double> first(kDistance, 0.0);
        std::vector<double> single(kDistance, 0.0);
        std::fill_n(first.begin(), kPulse, 1.0);
        std::fill_n(first.begin() + 4 * kPulse, kPulse, 0.5);
        std::fill_n(single.begin(), kPulse, 1.0);
        // Two silent periods after the last presentation keep the engine running until the last
        // epoch is complete.
        const std::vector<double> tail(2 * kDistance, 0.0);
        for (int k = 0; k < presentations; ++k) {
            const std::vector<double>& data = k == 0 ? first : single;
            CommandParams params;
            params.Add("track", 2).AddAddress("data", reinterpret_cast<std::uintptr_t>(data.data()));
            params.Add("samples", kDistance).Add("channels", 1);
            // Only the first entry gets an offset, which starts the whole sequence at device
            // sample 1000; later entries follow back to back.
            if (k == 0) {
                params.Add("offset", kFirstOnset);
            }
            ASSERT_TRUE(rnv.SendCommand("loadmem", params, true)) << rnv.LastError;
        }
        ASSERT_TRUE(rnv.SendCommand("loadmem", CommandParams()
                                                   .Add("track", 2)
                                                   .AddAddress("data", reinterpret_cast<std::uintptr_t>(tail.data()))
                                                   .Add("samples", 2 * kDistance)
                                                   .Add("channels", 1),
                                    true));
        // Start, poll until the run ends on its own, exit, then close the files so the epoch file
        // is complete before the test reads it.
        ASSERT_TRUE(rnv.Start(0)) << rnv.LastError;
        ASSERT_TRUE(rnv.WaitPolling(std::chrono::milliseconds(1))) << rnv.LastError;
        EXPECT_TRUE(rnv.Exit());
        store.CloseFiles();
    }

    std::vector<std::unique_ptr<TQDEpoche>> Drain() { return test::DrainEpochs(store); }

    std::string programDir;
    void* handle = nullptr;
    MurvaneCommandFn simControl = nullptr;
    platform::test::TempFolder folder;
    test::FakePump pump;
    test::FakeWindow window;
    test::FakeSettings settings;
    test::FakeRecordingHost host;
    TQDEpoches store{host, pump};
    QDRNV rnv{pump, window, settings};
};

TEST_F(SimulationRecording, KnownTriggerSequenceGivesTheExpectedEpochsByteExact) {
    constexpr int kPresentations = 12;
    Record(kPresentations);
    EXPECT_TRUE(window.errors.empty()) << window.errors.front();
    EXPECT_FALSE(store.HasRecordingFailed()) << store.GetRecordingErrorText();
    EXPECT_EQ(store.FirstTriggerError.load(), 0);
    EXPECT_FALSE(store.TriggerError.load()) << store.GetTriggerErrorText();
    EXPECT_EQ(store.TriggersIn.load(), kPresentations);
    // One more than the presentations, matching the extra tail entry.
    EXPECT_EQ(host.stimulusCounter.load(), kPresentations + 1);

    const auto epochs = Drain();
    ASSERT_EQ(epochs.size(), static_cast<std::size_t>(kPresentations));
    std::vector<float> expectedFile;
    for (int k = 0; k < kPresentations; ++k) {
        // The trigger comes back DeviceLatency samples after it was played.
        const auto onset = static_cast<std::size_t>(kFirstOnset + k * kDistance + kDeviceLatency);
        // The recorded trigger must rise exactly at the computed onset; for k = 0 that is sample
        // 1064.
        EXPECT_EQ(target.recorded[0][onset - 1], 0.0f);
        EXPECT_EQ(target.recorded[0][onset], 1.0f);
        const auto& epoch = *epochs[static_cast<std::size_t>(k)];
        EXPECT_EQ(epoch.EpocheIndex, k);
        EXPECT_EQ(epoch.StimIndex, 100 + k);
        for (int c = 1; c < kInputs; ++c) {
            // Each epoch channel must equal kEpoch recorded samples starting at the onset,
            // compared as floats after narrowing the double epoch data.
            const auto begin = target.recorded[c].begin() + static_cast<std::ptrdiff_t>(onset);
            const std::vector<float> expected(begin, begin + kEpoch);
            const std::vector<double>& got = epoch.Data[static_cast<std::size_t>(c - 1)];
            ASSERT_EQ(std::vector<float>(got.begin(), got.end()), expected) << "epoch " << k << " channel " << c;
            // Built epoch by epoch and channel by channel, the order the file must hold: 12 * 2 *
            // 2000 floats.
            expectedFile.insert(expectedFile.end(), expected.begin(), expected.end());
        }
    }
    EXPECT_EQ(test::ReadFloats(folder.Path() + EpochFileName), expectedFile);
}

TEST_F(SimulationRecording, TriggerFaultsOfTheDriverAreDetected) {
    struct Case {
        const char* fault;
        bool triggerError;
        int firstTriggerError;
    };
    // Jitter 5 is still accepted while 6 raises TriggerError; half a missed first trigger sets
    // FirstTriggerError to 1. In every case six epochs are still cut.
    const Case cases[] = {
        {"command=fault;trigjitter=5", false, 0},
        {"command=fault;trigjitter=6", true, 0},
        {"command=fault;trigmisshalf=1", false, 1},
    };
    for (const auto& c : cases) {
        // Clearing before each case keeps one case's fault from carrying into the next.
        ASSERT_TRUE(Control("command=fault;clear=1"));
        ASSERT_TRUE(Control(c.fault)) << c.fault;
        host.stimulusCounter = 0;
        Record(6);
        EXPECT_EQ(store.TriggerError.load(), c.triggerError) << c.fault << ": " << store.GetTriggerErrorText();
        EXPECT_EQ(store.FirstTriggerError.load(), c.firstTriggerError) << c.fault;
        EXPECT_EQ(Drain().size(), 6u) << c.fault;
        // Store and recording are emptied so the next case starts fresh, while `target` keeps
        // pointing at the same objects.
        store.Clear();
        target.recorded.assign(kInputs, {});
    }
}

}  // namespace
}  // namespace vorlix::engine
