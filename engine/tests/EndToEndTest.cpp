// A whole measurement of the demo template through the real engine, its Simulation driver and the
// plug-ins: set-up, streaming, epoch cutting and spike detection, and the faults that stop a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <random>

#include "RunFixture.h"
#include "common/model/MeasurementDocument.h"
#include "common/model/TQDSpikes.h"
#include "platform/core/Paths.h"

namespace vorlix::engine {
namespace {

constexpr double kRate = 44100;
// 0.35 s * 44100 = 15435 samples per electrode channel of one epoch.
constexpr int kEpochSamples = 15435;     // 0.35 s
constexpr int kDistance = 22050;         // 0.5 s
constexpr int kPre = 2205;               // 0.05 s
constexpr int kFFTLen = 2048;
// 88200 + 4096 = 92296, the sample of the first trigger onset on the device outputs.
constexpr int kFirstTrigger = 88200 + 2 * kFFTLen;  // two seconds lead plus the output chains' delay
constexpr int kPresentations = 24;

std::vector<float> ReadFloatFile(const std::string& path) { return test::ReadFloats(path); }

// Each int64 is rebuilt from two consecutive floats' bytes, giving raw.size() / 2 values. An odd
// trailing float is dropped.
std::vector<std::int64_t> ReadInt64File(const std::string& path) {
    const std::vector<float> raw = test::ReadFloats(path);
    std::vector<std::int64_t> values(raw.size() / 2);
    std::memcpy(values.data(), raw.data(), values.size() * sizeof(std::int64_t));
    return values;
}

class EndToEnd : public test::RunFixture {
protected:
    void SetUp() override {
        RunFixture::SetUp();
        // A skipped or already failed fixture set-up leaves the demo unloaded, so the test body
        // must not rely on it.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        // Two repetitions of the twelve stimuli in a fixed shuffled order.
        test::LoadDemo(VORLIX_DEMO_TEMPLATE, host, rnv, kRate, kPresentations, 7);
        ASSERT_EQ(host.stimuli.Stimuli.size(), 12u);
        test::SetUpDemoStore(store, spikes, kRate, results.Path());
    }

    // Plays the GUI thread's part of a run: drain epochs, stop on errors, feed stimuli.
    std::string Run() {
        // The epoch file must exist before Init. The taps on outputs 0 and 2 are requested after
        // Init, so the stimulus and trigger outputs are written to files for later checks.
        store.CreateFiles(false);
        EXPECT_TRUE(rnv.Init(imMeasurement)) << (window.errors.empty() ? "" : window.errors.front());
        EXPECT_TRUE(Control("command=tap;output=0;file=" + results.Path() + "left.f32"));
        EXPECT_TRUE(Control("command=tap;output=2;file=" + results.Path() + "trigger.f32"));
        EXPECT_TRUE(rnv.Prepare(PrepareSequence)) << (window.errors.empty() ? "" : window.errors.front());
        EXPECT_TRUE(rnv.Start(0)) << rnv.LastError;
        // DriveRun plays the GUI loop: each popped epoch gets spike detection before it is kept,
        // and the second callback does nothing.
        const std::string message = test::DriveRun(
            rnv, store, host,
            [this](std::unique_ptr<TQDEpoche> epoch) {
                spikes.DetectSpikes(*epoch);
                epochs.push_back(std::move(epoch));
            },
            [] {});
        // Electrode inputs are numbered from 1, so electrode c dumps the model neuron's spike
        // onsets of input c + 1.
        for (int c = 0; c < 2; ++c) {
            EXPECT_TRUE(Control("command=spikes;input=" + std::to_string(c + 1) + ";file=" + SpikeFile(c)));
        }
        // The engine exits before CloseFiles, so the files close only after the engine stops
        // producing blocks.
        rnv.Exit();
        store.CloseFiles();
        return message;
    }

    std::string SpikeFile(int electrode) const { return results.Path() + "spikes" + std::to_string(electrode) + ".i64"; }

    std::uintmax_t EpochFileSize() const {
        return std::filesystem::file_size(results.Path() + EpochFileName);
    }

    platform::test::TempFolder results;
    common::TQDSpikes spikes;
    std::vector<std::unique_ptr<TQDEpoche>> epochs;
};

TEST_F(EndToEnd, DemoMeasurementCutsEveryPresentationWithTheModelNeuronsSpikes) {
    ASSERT_TRUE(Control("command=clock;mode=lockstep"));
    EXPECT_EQ(Run(), "");
    EXPECT_TRUE(window.errors.empty()) << window.errors.front();
    EXPECT_TRUE(window.messages.empty()) << window.messages.front();
    // The trigger delay is 2 * 2048 = 4096 samples, the output chains' delay that kFirstTrigger
    // also includes.
    EXPECT_EQ(rnv.TriggerDelay, 2 * kFFTLen);
    ASSERT_EQ(rnv.MaxLevels.size(), 2u);
    // Sines normalised to RMS 0 dB peak at +3 dB; the filters' onset transients add a little.
    EXPECT_NEAR(rnv.MaxLevels[0], 110 - 3.3, 0.3);
    EXPECT_NEAR(rnv.MaxLevels[1], 104 - 3.3, 0.3);

    // This checks one epoch per presentation against the sequence and the epoch file size. A fatal
    // failure there would make the index-based checks below meaningless.
    test::ExpectOneEpochPerPresentation(epochs, host.sequence, store, EpochFileSize(), kEpochSamples);
    if (HasFatalFailure()) {
        return;
    }

    // Trigger and filtered stimulus: the first presentation's sound starts the pre-stimulus time after
    // the trigger on the device outputs.
    const std::vector<float> trigger = ReadFloatFile(results.Path() + "trigger.f32");
    const std::vector<float> left = ReadFloatFile(results.Path() + "left.f32");
    // t0 is the first trigger-tap sample above 0.5 and must be 92296.
    const auto t0 = std::find_if(trigger.begin(), trigger.end(), [](float x) { return x > 0.5f; }) - trigger.begin();
    EXPECT_EQ(t0, kFirstTrigger);
    const common::TQDStimulus& first = host.stimuli.Stimuli[static_cast<std::size_t>(host.sequence[0])];
    const std::vector<double>& source = host.stimuli.FindAudioData(first.FileName)->Samples[0];
    const double sourcePeak = *std::max_element(source.begin(), source.end());
    // Onsets are taken at half the peak, in the source and in the left output within one trigger
    // distance after t0. The output onset must lag by the 2205-sample pre-stimulus time, within
    // one sample.
    const auto sourceOnset =
        std::find_if(source.begin(), source.end(), [&](double x) { return x > 0.5 * sourcePeak; }) - source.begin();
    const auto begin = left.begin() + t0;
    const float outputPeak = *std::max_element(begin, begin + kDistance);
    const auto outputOnset = std::find_if(begin, begin + kDistance, [&](float x) { return x > 0.5f * outputPeak; }) - begin;
    EXPECT_NEAR(static_cast<double>(outputOnset), static_cast<double>(kPre + sourceOnset), 1.0);

    // Every spike of the model neurons inside an epoch is detected at its place after the trigger
    // (the recorded trigger and electrodes share the device latency of 64 samples).
    for (int c = 0; c < 2; ++c) {
        std::vector<std::vector<int>> expected(kPresentations);
        for (const std::int64_t onset : ReadInt64File(SpikeFile(c))) {
            // A spike is shifted by the 64-sample latency and the first trigger. For example,
            // onset 92360 + 22050 + 3000 gives relative 25050, so k = 1 and position 3000. The
            // relative >= 0 test drops earlier spikes, which integer division would otherwise put
            // into epoch 0. Spikes that do not end inside the 15435-sample epoch are also dropped.
            const std::int64_t relative = onset - 64 - kFirstTrigger;
            const std::int64_t k = relative / kDistance;
            const std::int64_t position = relative % kDistance;
            if (relative >= 0 && k < kPresentations && position + spikes.GetSpikeLengthSamples() < kEpochSamples) {
                expected[static_cast<std::size_t>(k)].push_back(static_cast<int>(position));
            }
        }
        std::vector<std::vector<int>> found(kPresentations);
        // Detected spikes are grouped by the epoch index that DetectSpikes stored.
        for (int i = 0; i < spikes.GetSpikeCount(c); ++i) {
            found[static_cast<std::size_t>(spikes.GetEpocheIndex(c, i))].push_back(spikes.GetSpikePosition(c, i));
        }
        int total = 0;
        for (int k = 0; k < kPresentations; ++k) {
            const auto& e = expected[static_cast<std::size_t>(k)];
            const auto& f = found[static_cast<std::size_t>(k)];
            // Each epoch must hold the same number of spikes, each found at -2 to +3 samples of
            // the expected place, and none before the sound starts at kPre.
            ASSERT_EQ(f.size(), e.size()) << "electrode " << c + 1 << " epoch " << k;
            for (std::size_t i = 0; i < e.size(); ++i) {
                EXPECT_GE(f[i], e[i] - 2) << "electrode " << c + 1 << " epoch " << k;
                EXPECT_LE(f[i], e[i] + 3) << "electrode " << c + 1 << " epoch " << k;
                EXPECT_GE(e[i], kPre) << "spike before the sound, epoch " << k;
            }
            total += static_cast<int>(e.size());
        }
        // At least 21 spikes per electrode are required, so the comparison above is not passed by
        // empty epochs.
        EXPECT_GT(total, 20) << "electrode " << c + 1;
    }
}

TEST_F(EndToEnd, FaultsStopTheRunWithTheirMessageAndKeepEveryRecordedEpoch) {
    struct Case {
        const char* fault;
        const char* messageStart;
    };
    const Case cases[] = {
        {"trigjitter=12", "A trigger error occurred (jitter: "},
        {"trigmissfirst=1",
         "The first trigger could not be found (error 2) . The measurement was stopped! Please check your hardware!"},
        {"xrun=300,600", "A buffer underrun error occurred. The measurement was stopped! Check your hardware! (xruns "
                         "of the audio server: 2, blocks late from the engine: 0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Faults are cleared first so earlier cases do not accumulate. The store, the drained
        // epochs and the stimulus counter are reset so each run starts at the first presentation.
        ASSERT_TRUE(Control("command=fault;clear=1"));
        ASSERT_TRUE(Control(std::string("command=fault;") + c.fault));
        ASSERT_TRUE(Control("command=clock;mode=lockstep"));
        epochs.clear();
        store.Clear();
        host.stimulusCounter = 0;
        const std::string message = Run();
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(message.rfind(c.messageStart, 0), 0u) << message;
        // Every counted epoch must have been drained, and the file must hold exactly those epochs:
        // 2 channels * 15435 floats each. For example, 3 epochs give 3 * 2 * 15435 * 4 = 370440
        // bytes. The fault must stop the run before all 24 presentations.
        EXPECT_EQ(epochs.size(), static_cast<std::size_t>(store.EpochCounter.load()));
        EXPECT_EQ(EpochFileSize(), epochs.size() * 2 * kEpochSamples * sizeof(float));
        EXPECT_LT(epochs.size(), static_cast<std::size_t>(kPresentations));
    }
}

}  // namespace
}  // namespace vorlix::engine
