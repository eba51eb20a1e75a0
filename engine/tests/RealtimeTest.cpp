// The real-time procedures without an engine: free-search envelope and generator, clip detector,
// calibration player, the stop flag, and the plug-in library names.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "RunFixture.h"
#include "engine/PluginNames.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {
namespace {

// Samples per block in every buffer handed to the procedures.
constexpr int kBlock = 512;

// Fixture that sets up four outputs: speakers 0 and 1, trigger 2 and monitor 3. It also sets the
// free-search timing at 44100 Hz and fills every buffer with 0.25, so any track a procedure leaves
// alone can be recognised.
class Realtime : public ::testing::Test {
protected:
    void SetUp() override {
        const char* outputs[] = {"Speaker Left", "Speaker Right", "Trigger Out", "Monitor"};
        for (const char* name : outputs) {
            rnv.HWChannels.AddChannelName(name, RowOutputs);
            rnv.OutputNames.emplace_back(name);
        }
        rnv.HWChannels.SetOutputs({0, 1});
        rnv.HWChannels.SetTriggerChannel(2, RowOutputs);
        rnv.HWChannels.SetMonitorChannel(3);
        rnv.UsedChannels = rnv.HWChannels;
        rnv.OutputColumns = {0, 1};
        rnv.TriggerOutTrack = 2;
        rnv.MonitorTrack = 3;
        // The trigger pulse lasts 4 samples and begins 4096 samples after a burst starts, as the
        // generator test traces.
        rnv.TriggerSamples = 4;
        rnv.TriggerDelay = 4096;
        rnv.FFTLen = 2048;
        rnv.FreeSearchPreStimLengthMs = 20;
        rnv.FreeSearchStimLengthMs = 150;
        rnv.FreeSearchRampLengthMs = 5;
        rnv.FreeSearchRepetitionPeriodMs = 350;
        host.stimuli.SampleRate = 44100;
        rnv.SetRunHost(&host);
        for (auto& buffer : data) {
            buffer.assign(kBlock, 0.25f);
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            pointers[i] = data[i].data();
        }
    }

    // Wraps the four fixed buffers, each kBlock samples long, in the form the real-time procedures
    // take.
    RNVBuffers Buffers(int count = 4) const { return RNVBuffers{count, kBlock, pointers.data()}; }

    // Runs the generator over whole blocks until the position reaches the sample; returns every block.
    std::vector<std::vector<float>> Generate(int blocks, int track) {
        std::vector<std::vector<float>> out;
        for (int b = 0; b < blocks; ++b) {
            rnv.SoundFreeSearchSignalGenerator(Buffers());
            out.push_back(data[static_cast<std::size_t>(track)]);
        }
        return out;
    }

    platform::test::TempFolder profile;
    test::FakePump pump;
    test::FakeWindow window;
    test::FakeSettings settings;
    test::FakeRunHost host{profile.Path()};
    QDRNV rnv{pump, window, settings};
    std::array<std::vector<float>, 4> data;
    std::array<float*, 4> pointers{};
};

// The period is 350 ms × 44.1 = 15435 samples. The window covers 20 ms of pre-stimulus (882
// samples) plus 150 ms of stimulus (6615 samples), 7497 in all. The 5 ms ramps rise over samples
// 883 to 1101 and fall over samples 7277 to 7495.
TEST_F(Realtime, FreeSearchEnvelopeHasPreStimulusRampsAndPlateau) {
    rnv.InitFreeSearch({0, 1});
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    EXPECT_EQ(rnv.FreeSearchPeriod, 15435);
    const common::vaf& w = rnv.FreeSearchWindow;
    ASSERT_EQ(w.size(), 7497u);
    EXPECT_EQ(w[881], 0.0f);
    EXPECT_EQ(w[882], 0.0f);
    EXPECT_GT(w[883], 0.0f);
    EXPECT_LT(w[1101], 1.0f);
    EXPECT_EQ(w[1102], 1.0f);
    EXPECT_EQ(w[7276], 1.0f);
    EXPECT_LT(w[7277], 1.0f);
    EXPECT_GT(w[7495], 0.0f);
    EXPECT_EQ(w[7496], 0.0f);
}

// The ramp must be at most half the stimulus, so 76 is refused and 75 accepted for 150 ms.
// Stimulus plus pre-stimulus is 150 + 20 = 170 ms, so a period of 169 is refused and 170 accepted.
TEST_F(Realtime, FreeSearchTimingIsChecked) {
    struct Case {
        int stim, ramp, period;
        const char* message;  // "" when accepted
    };
    const Case cases[] = {
        {150, 76, 350, "Free search ramp length must not exceed half of free search signal length"},
        {150, 75, 350, ""},
        {150, 5, 169, "Free search stimulus length + pre-stimulus length must not exceed repetition period"},
        {150, 5, 170, ""},
    };
    for (const Case& c : cases) {
        rnv.FreeSearchStimLengthMs = c.stim;
        rnv.FreeSearchRampLengthMs = c.ramp;
        rnv.FreeSearchRepetitionPeriodMs = c.period;
        if (*c.message == '\0') {
            EXPECT_NO_THROW(rnv.InitFreeSearch({0, 1})) << c.ramp << " " << c.period;
        } else {
            try {
                rnv.InitFreeSearch({0, 1});
                ADD_FAILURE() << "accepted " << c.ramp << " " << c.period;
            } catch (const platform::VxError& e) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
}

TEST_F(Realtime, GeneratorIsSilentForASecondThenBurstsAndTriggersOnTheGrid) {
    rnv.InitFreeSearch({0, 1});
    // 120 × 512 = 61440 samples, which is about 1.39 s at 44100 Hz.
    const int blocks = 120;  // about 1.4 s
    std::vector<float> left;
    std::vector<float> trigger;
    std::vector<float> monitor;
    data[2].assign(kBlock, 0.0f);  // the engine hands the trigger track silent
    for (int b = 0; b < blocks; ++b) {
        rnv.SoundFreeSearchSignalGenerator(Buffers());
        left.insert(left.end(), data[0].begin(), data[0].end());
        trigger.insert(trigger.end(), data[2].begin(), data[2].end());
        monitor.insert(monitor.end(), data[3].begin(), data[3].end());
        // The generator writes only the pulse, so the trigger track is silenced again before each
        // block, just as the engine hands it over.
        data[2].assign(kBlock, 0.0f);
    }
    EXPECT_EQ(rnv.FreeSearchPosition.load(), blocks * kBlock);
    EXPECT_TRUE(std::all_of(left.begin(), left.begin() + 44100, [](float x) { return x == 0.0f; }));
    EXPECT_TRUE(std::all_of(monitor.begin(), monitor.end(), [](float x) { return x == 0.25f; }));
    // The first burst starts at the first multiple of the period after one second: 3 x 15435.
    const int burst = 3 * 15435;
    EXPECT_EQ(left[static_cast<std::size_t>(burst + 882 + 100)] != 0.0f, true);
    EXPECT_TRUE(std::all_of(left.begin() + 44100, left.begin() + burst + 883, [](float x) { return x == 0.0f; }));
    // At burst offset 2000 the window is at its plateau of 1, so the sample is a plain 1000 Hz
    // sine at offset 2000.
    const double tone = std::sin(2 * 3.141592653589793 * 2000 * 1000 / 44100.0);
    EXPECT_NEAR(left[static_cast<std::size_t>(burst + 2000)], tone, 1e-5);
    const int pulse = burst + 4096;
    for (int i = 0; i < static_cast<int>(trigger.size()); ++i) {
        const bool inPulse = i >= pulse && i < pulse + 4;
        ASSERT_EQ(trigger[static_cast<std::size_t>(i)], inPulse ? 1.0f : 0.0f) << i;
    }
}

TEST_F(Realtime, FrequencyIsLatchedPerBurstAndNoiseComesFromTheCalibrationSignal) {
    rnv.InitFreeSearch({0, 1});
    // From here a frequency of 0 makes the generator play the calibration signal shaped by the
    // window instead of a tone.
    rnv.MakeCalibrationSignal(100, 10000, 1, 4096);
    const std::int64_t burst = 3 * 15435;
    rnv.FreeSearchPosition = burst;
    rnv.FreeSearchFrequency = 0;
    rnv.SoundFreeSearchSignalGenerator(Buffers());
    std::vector<float> noise = data[0];
    // Offsets from 900 on lie past the 882-sample pre-stimulus, where the noise is non-zero.
    for (int i = 900; i < kBlock; ++i) {
        EXPECT_FLOAT_EQ(noise[static_cast<std::size_t>(i)], rnv.FreeSearchWindow[static_cast<std::size_t>(i)] *
                                                               rnv.CalibrationSignal[static_cast<std::size_t>(i)]);
    }
    rnv.FreeSearchFrequency = 1000;  // no effect before the next burst
    rnv.SoundFreeSearchSignalGenerator(Buffers());
    // The second block starts at burst offset 512 and is still noise, because the frequency is
    // latched only when a burst begins.
    EXPECT_FLOAT_EQ(data[0][0], rnv.FreeSearchWindow[kBlock] * rnv.CalibrationSignal[kBlock]);
}

TEST_F(Realtime, CountersRunPastThirtyOneBits) {
    rnv.InitFreeSearch({0, 1});
    // This is the first burst on the 15435-sample grid after 2^31. It tests that positions past 31
    // bits still land on the grid.
    const std::int64_t burst = ((std::int64_t{1} << 31) / 15435 + 1) * 15435;
    rnv.FreeSearchPosition = burst - 100;
    rnv.SoundFreeSearchSignalGenerator(Buffers());
    EXPECT_EQ(rnv.FreeSearchPosition.load(), burst - 100 + kBlock);
    EXPECT_EQ(data[0][99], 0.0f);
    // The burst begins at sample 100 of the block, so 512 - 100 = 412 samples of window have been
    // played.
    EXPECT_EQ(rnv.FreeSearchWindowPos, kBlock - 100);  // the burst started on the grid at sample 100
}

// Only samples beyond ±1.0 count as clipping, so exactly 1.0 and -1.0 pass. The count goes to the
// free-search or the calibration counter, depending on host.freeSearch.
TEST_F(Realtime, ClipDetectorFlagsSamplesBeyondFullScale) {
    struct Case {
        float high, low;
        bool clips;
    };
    const Case cases[] = {
        {0.99f, -0.99f, false}, {1.0f, -1.0f, false}, {1.2f, 0.0f, true}, {0.9f, -1.5f, true}, {1.0f, -1.5f, true},
    };
    for (const bool freeSearch : {false, true}) {
        host.freeSearch = freeSearch;
        host.windowsExist = true;
        for (const Case& c : cases) {
            host.freeSearchClip = 0;
            host.calibrationClip = 0;
            data[0].assign(kBlock, 0.0f);
            data[0][10] = c.high;
            data[0][20] = c.low;
            rnv.SoundClipDetector(Buffers());
            EXPECT_EQ((freeSearch ? host.freeSearchClip : host.calibrationClip).load(), c.clips ? 1 : 0)
                << c.high << " " << c.low;
            EXPECT_EQ((freeSearch ? host.calibrationClip : host.freeSearchClip).load(), 0);
        }
    }
    // In free search the trigger track is no stimulus output.
    host.freeSearchClip = 0;
    data[0].assign(kBlock, 0.0f);
    // A trigger track at 1.5 is not counted, because in free search it is not a stimulus output.
    data[2].assign(kBlock, 1.5f);
    rnv.SoundClipDetector(Buffers());
    EXPECT_EQ(host.freeSearchClip.load(), 0);
}

TEST_F(Realtime, CalibrationPlayerLoopsTheSignalAndRestartsWithANewOne) {
    // With 300 as the last argument the signal is 300 samples long, so a 512-sample block wraps
    // around it. Track 1 keeps its 0.25.
    rnv.MakeCalibrationSignal(200, 8000, 1, 300);
    rnv.CalibrationSignalProc(Buffers());
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_EQ(data[0][static_cast<std::size_t>(i)], rnv.CalibrationSignal[static_cast<std::size_t>(i % 300)]);
    }
    EXPECT_EQ(data[1][0], 0.25f);
    // A last argument of 0 gives a 2048-sample signal, the same as FFTLen. The player then starts
    // the new signal from its first sample.
    rnv.MakeCalibrationSignal(200, 8000, 0, 0);
    EXPECT_EQ(rnv.CalibrationSignal.size(), 2048u);
    rnv.CalibrationSignalProc(Buffers());
    EXPECT_EQ(data[0][0], rnv.CalibrationSignal[0]);
}

// With StopFlag set, no procedure writes the 3.0 buffer, moves the free-search position or counts
// a clip.
TEST_F(Realtime, StopFlagKeepsEveryProcedureOutOfTheBuffers) {
    rnv.InitFreeSearch({0, 1});
    rnv.MakeCalibrationSignal(200, 8000, 1, 0);
    rnv.StopFlag = true;
    data[0].assign(kBlock, 3.0f);
    rnv.SoundFreeSearchSignalGenerator(Buffers());
    rnv.CalibrationSignalProc(Buffers());
    rnv.SoundClipDetector(Buffers());
    rnv.MaxSearch(Buffers());
    EXPECT_TRUE(std::all_of(data[0].begin(), data[0].end(), [](float x) { return x == 3.0f; }));
    EXPECT_EQ(rnv.FreeSearchPosition.load(), 0);
    EXPECT_EQ(host.calibrationClip.load(), 0);
}

// One thread plays the signal and runs the clip detector while the main thread swaps signals of
// changing length 200 times. Every 20 swaps it also toggles StopFlag under Lock. The test passes
// if it ends without a crash or a hang.
TEST_F(Realtime, SignalSwapAndStopRaceWithThePlayer) {
    rnv.MakeCalibrationSignal(200, 8000, 1, 1000);
    std::atomic<bool> done{false};
    std::thread player([&] {
        std::array<std::vector<float>, 1> own{std::vector<float>(kBlock)};
        float* pointer = own[0].data();
        const RNVBuffers buffers{1, kBlock, &pointer};
        while (!done.load()) {
            rnv.CalibrationSignalProc(buffers);
            rnv.SoundClipDetector(buffers);
        }
    });
    for (int i = 0; i < 200; ++i) {
        rnv.MakeCalibrationSignal(200, 8000, 1, 500 + i);
        if (i % 20 == 0) {
            std::lock_guard lock(rnv.Lock);
            rnv.StopFlag = !rnv.StopFlag;
        }
    }
    done = true;
    player.join();
    SUCCEED();
}

// Chain names map to the ".so" library of the same base name, whatever the case of the ".dll"
// suffix. A name already ending in ".so" stays as it is.
TEST(PluginNames, ChainNamesMapToTheLibrariesOfTheProgramFolder) {
    const std::pair<const char*, const char*> cases[] = {
        {PluginEq, "ZbVSTEqVX.so"},         {PluginEqVis, "ZbVSTEqVisVX.so"},   {PluginCal, "ZbVSTCalVX.so"},
        {PluginCalVis, "ZbVSTCalVisVX.so"}, {PluginConv, "ZbVSTConv.so"},       {"zbvsteqvx.DLL", "ZbVSTEqVX.so"},
        {"Other.Dll", "Other.so"},          {"plain.so", "plain.so"},
    };
    for (const auto& [name, library] : cases) {
        EXPECT_EQ(PluginLibraryName(name), library) << name;
    }
    // Only the calibration libraries count as calibration plug-ins, not the equaliser one.
    EXPECT_TRUE(IsCalibrationPluginLibrary("ZbVSTCalVisVX.so"));
    EXPECT_FALSE(IsCalibrationPluginLibrary("ZbVSTEqVX.so"));
}

}  // namespace
}  // namespace vorlix::engine
