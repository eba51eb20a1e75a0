// Level calibration rules: calibration values, the calibrator's passes, its record buffer and watchdog.
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/levels/Levels.h"
#include "dialogs/core/AveragingWatchdog.h"
#include "dialogs/core/CalibrationValue.h"
#include "dialogs/core/CalibratorPasses.h"
#include "dialogs/core/CalibratorRecorder.h"
#include "platform/core/VxError.h"

namespace vorlix::dialogs {
namespace {

// The rows follow value = target − slider/10 − noise; for example, 80 + 25.5 + 15.3 = 120.8. A
// slider left at its minimum yields 0.
TEST(CalibrationValue, ManualTable) {
    struct Row {
        int slider;
        double target;
        float noise;  // the engine reports the calibration noise level as a float
        double value;
    };
    const Row rows[] = {
        {-255, 80.0, -15.3f, 120.8},
        {-300, 76.4, -12.0f, 118.4},
        {kCalibrationSliderMin, 80.0, -15.3f, 0.0},  // untouched slider: no value
        {0, 80.0, 0.0f, 80.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.slider);
        EXPECT_DOUBLE_EQ(ManualCalibrationValue(row.slider, row.target, row.noise), row.value);
    }
}

// The gain −25.5 dB corresponds to the slider position −255 of the manual row. The second check
// has no noise: 80 − (−47.7) = 127.7.
TEST(CalibrationValue, CalibratorSubtractsTheNoiseLevelLikeTheManualDialog) {
    // The same output level reached at the same gain gives the same value in both dialogs.
    const double gain = -25.5;
    const float noise = -15.3f;
    EXPECT_DOUBLE_EQ(CalibratorCalibrationValue(80.0, gain, noise),
                     ManualCalibrationValue(static_cast<int>(gain * 10), 80.0, noise));
    EXPECT_DOUBLE_EQ(CalibratorCalibrationValue(80.0, -47.7, 0.0), 127.7);
}

// A plant whose microphone reads back a scripted level per pass, recording the gains played.
struct ScriptedPlant {
    std::vector<double> readings;
    std::vector<double> gains;
    // Returns the scripted reading for the current pass; at() throws on an extra pass, so running
    // more passes than scripted fails the test.
    double operator()(double gain) {
        gains.push_back(gain);
        return readings.at(gains.size() - 1);
    }
};

// Each next gain adds the miss from −40 dB to the last one: −60 + (−40 − (−52)) = −48, then −48 +
// 0.3 = −47.7, which later passes keep.
TEST(CalibratorPasses, ReachesTargetInFivePasses) {
    ScriptedPlant plant{{-52.0, -40.3, -40.0, -40.0, -40.0}, {}};
    const double gain = RunCalibratorPasses(-26.0, 94.0, 80.0, std::ref(plant));
    ASSERT_EQ(plant.gains.size(), 5u);
    EXPECT_DOUBLE_EQ(plant.gains[0], -60.0);
    EXPECT_DOUBLE_EQ(plant.gains[1], -48.0);
    EXPECT_NEAR(plant.gains[2], -47.7, 1e-12);
    EXPECT_NEAR(gain, -47.7, 1e-12);
    EXPECT_DOUBLE_EQ(CalibratorCalibrationValue(80.0, gain, 0.0), 127.7);
    // The volume factors sent start with these gains.
    EXPECT_NEAR(common::DbToFactor(plant.gains[0]), 0.001, 1e-15);
}

// The first reading −40.5 is within 1 dB of −40; the later miss of 5 dB neither cancels that nor
// ends the run early.
TEST(CalibratorPasses, ReachedStaysAndEveryPassRuns) {
    // Within 1 dB at once, then far off: still reached, still five passes.
    ScriptedPlant plant{{-40.5, -45.0, -40.0, -40.0, -40.0}, {}};
    RunCalibratorPasses(-26.0, 94.0, 80.0, std::ref(plant));
    EXPECT_EQ(plant.gains.size(), 5u);
}

// A run stops at the pass that fails: after one pass for the range and the first NaN, after two
// for a NaN following a reached level, and after all five when the readings keep swinging 2 dB
// around −40.
TEST(CalibratorPasses, FailuresTable) {
    struct Row {
        const char* name;
        std::vector<double> readings;
        const char* message;
        std::size_t passes;
    };
    const Row rows[] = {
        // −60 + (−40 − (−101.5)) = +1.5 dB
        {"above range", {-101.5, 0, 0, 0, 0}, "Requested calibration level above available level range", 1},
        {"never within 1 dB", {-52, -42, -38, -42, -38}, "Unexpected error: requested calibration level not reached", 5},
        {"not a number", {std::nan(""), 0, 0, 0, 0}, "Unexpected error: the measured level is not a number", 1},
        {"not a number once reached", {-40.5, std::nan(""), 0, 0, 0}, "Unexpected error: the measured level is not a number",
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPlant plant{row.readings, {}};
        try {
            RunCalibratorPasses(-26.0, 94.0, 80.0, std::ref(plant));
            FAIL() << "no exception";
        } catch (const platform::VxError& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
        // The plant records gains before any exception, so the number of passes run is checked
        // even on failure.
        EXPECT_EQ(plant.gains.size(), row.passes);
    }
}

TEST(CalibratorRecorder, BufferLength) {
    // The length is seconds times the sample rate, e.g. 3 × 44100 = 132300; 0 s still gives one
    // sample.
    EXPECT_EQ(CalibratorBufferLength(3, 44100.0), 132300u);
    EXPECT_EQ(CalibratorBufferLength(1, 48000.0), 48000u);
    EXPECT_EQ(CalibratorBufferLength(0, 48000.0), 1u);
}

// With a buffer of 10, a block larger than the free space is cut and ends the collection at once;
// an exact fill is marked done only when the next block arrives.
TEST(CalibratorRecorder, FillRulesTable) {
    struct Row {
        const char* name;
        std::vector<std::size_t> blocks;
        std::size_t fill;
        bool done;
    };
    // Buffer of 10 samples.
    const Row rows[] = {
        {"larger than the free space", {6, 6}, 10, true},
        {"exactly filling: done with the next block", {5, 5}, 10, false},
        {"exactly filling, then one more", {5, 5, 1}, 10, true},
        {"single samples", {1, 1, 1}, 3, false},
        {"one block larger than the buffer", {30}, 10, true},
    };
    // Distinct values i/100 let the loop below confirm that samples are stored in order from the
    // start of the first block.
    std::vector<float> source(64);
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = static_cast<float>(i) / 100.0f;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CalibratorRecorder recorder;
        recorder.Resize(10);
        recorder.BeginCollect();
        std::size_t offset = 0;
        for (std::size_t n : row.blocks) {
            recorder.ProcessRecordBuffer(source.data() + offset, n);
            offset += n;
        }
        EXPECT_EQ(recorder.FillCount(), row.fill);
        EXPECT_EQ(recorder.Done(), row.done);
        for (std::size_t i = 0; i < row.fill; ++i) {
            EXPECT_EQ(recorder.Buffer()[i], source[i]);
        }
    }
}

// Blocks are ignored before BeginCollect and after Done; a new BeginCollect starts again at fill
// 0.
TEST(CalibratorRecorder, IgnoresBlocksWhenNotCollectingOrDone) {
    CalibratorRecorder recorder;
    const float block[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    recorder.Resize(4);
    recorder.ProcessRecordBuffer(block, 4);
    EXPECT_EQ(recorder.FillCount(), 0u);
    recorder.BeginCollect();
    recorder.ProcessRecordBuffer(block, 4);
    recorder.ProcessRecordBuffer(block, 1);
    EXPECT_TRUE(recorder.Done());
    recorder.ProcessRecordBuffer(block, 4);
    EXPECT_EQ(recorder.FillCount(), 4u);
    recorder.BeginCollect();  // a new collection starts empty
    EXPECT_FALSE(recorder.Done());
    EXPECT_EQ(recorder.FillCount(), 0u);
}

// The clip flag is raised even without Resize or BeginCollect, for either sign, and TakeClip
// clears it, so the second call is false.
TEST(CalibratorRecorder, ClipFlagAboveFullScaleEitherSign) {
    struct Row {
        float sample;
        bool clip;
    };
    const Row rows[] = {{0.999999f, false}, {-0.999999f, false}, {0.9999995f, true}, {-1.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sample);
        CalibratorRecorder recorder;
        const float block[3] = {0.0f, row.sample, 0.0f};
        recorder.ProcessRecordBuffer(block, 3);
        EXPECT_EQ(recorder.TakeClip(), row.clip);
        EXPECT_FALSE(recorder.TakeClip());
    }
}

// The engine thread feeds constant 64-sample blocks of 0.25 while this thread collects twenty
// times. The sizes after the first round, 2048 + round, mostly are not multiples of 64, so the
// last block is cut; a constant signal's RMS must equal 20·log10(0.25).
TEST(CalibratorRecorder, CollectsWhileAnotherThreadPolls) {
    CalibratorRecorder recorder;
    recorder.Resize(4096);
    std::vector<float> block(64, 0.25f);
    std::atomic<bool> stop{false};
    std::thread engine([&] {
        while (!stop.load()) {
            recorder.ProcessRecordBuffer(block.data(), block.size());
        }
    });
    for (int round = 0; round < 20; ++round) {
        recorder.BeginCollect();
        while (!recorder.Done()) {
            std::this_thread::yield();
        }
        EXPECT_NEAR(common::GetRmsDb(recorder.Buffer()), common::FactorToDb(0.25), 1e-4);
        recorder.EndCollect();
        recorder.Resize(2048 + static_cast<std::size_t>(round));
    }
    stop.store(true);
    engine.join();
}

// Expiry needs 3000 ms without a change in the block count: the block seen at 2999 ms restarts the
// time, so 5998 ms is not expired and 5999 ms is.
TEST(AveragingWatchdog, ExpiresOnlyWithoutNewBlocks) {
    using namespace std::chrono_literals;
    AveragingWatchdog watchdog;
    const auto t0 = AveragingWatchdog::Clock::time_point{};
    watchdog.Start(t0, 0);
    EXPECT_FALSE(watchdog.Expired(t0 + 2999ms, 0));
    EXPECT_FALSE(watchdog.Expired(t0 + 2999ms, 1));  // a block arrived: the time starts again
    EXPECT_FALSE(watchdog.Expired(t0 + 5998ms, 1));
    EXPECT_TRUE(watchdog.Expired(t0 + 5999ms, 1));
}

}  // namespace
}  // namespace vorlix::dialogs
