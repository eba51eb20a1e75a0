// A measurement of the demo template through the engine's "JACK" driver on a private JACK server, with a lab
// client that loops the trigger back and answers each presentation with one spike: epochs, spikes and the faults.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "JackTestClient.h"
#include "RunFixture.h"
#include "platform/testsupport/JackServer.h"

// The lab client and the engine's client share JACK's port buffers; libjack orders their process callbacks with
// futexes in shared memory, which ThreadSanitizer cannot see. Races between the engine's own threads still show.
extern "C" const char* __tsan_default_suppressions() {
    return "race:vorlix::engine::test::JackTestClient::Run\n";
}

namespace vorlix::engine {
namespace {

constexpr double kRate = 44100;  // the demo's sound files
constexpr int kEpochSamples = 15435;  // 0.35 s
constexpr int kPresentations = 24;
const int kSpikeDelay = static_cast<int>(std::lround(0.005 * kRate));
const std::string kUnderrun = "A buffer underrun error occurred. The measurement was stopped! Check your hardware!";

class JackRun : public ::testing::Test {
protected:
    // Periods of 1024 frames (23 ms): a server without real-time scheduling reports xruns as soon as the machine
    // delays one of its threads by a period, and these tests count every xrun; a run that such an xrun of the
    // server's own spoils is repeated (RunUnspoiled).
    static void SetUpTestSuite() {
        server = std::make_unique<platform::test::JackServer>("run", static_cast<int>(kRate), 1024, 8, 4);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server->Running()) {
            server->Start();
        }
        if (!server->Running()) {
            if (platform::test::JackServer::Required()) {
                FAIL() << "no JACK server: " << server->Problem();
            }
            GTEST_SKIP() << "no JACK server: " << server->Problem();
        }
        ASSERT_TRUE(std::filesystem::exists(test::BuildProgramDir() + EngineLibraryName));
        platform::SetProgramDirOverride(tree.bin);
        test::WriteDefaultProfile(settings);
        settings.main.WriteString("SoundSettings", "Driver", "JACK");
        settings.main.WriteString("SoundSettings", "ClientName", "VorlixRig");
        settings.calibration.WriteSectionValues("FFT", {{"system:playback_1", "110"}, {"system:playback_2", "104"}});
        test::ConnectRun(target, rnv, store, host);
        test::LoadDemo(VORLIX_DEMO_TEMPLATE, host, rnv, kRate, kPresentations, 11);
        ASSERT_EQ(host.stimuli.Stimuli.size(), 12u);
        test::SetUpDemoStore(store, spikes, kRate, results.path);
        lab = std::make_unique<test::JackTestClient>("vorlix-lab", kSpikeDelay);
    }

    void TearDown() override {
        lab.reset();
        rnv.UnloadEngine();
        test::currentTarget.store(nullptr);
        platform::SetProgramDirOverride("");
    }

    // The GUI thread's part of a run; `onEpoch` sees the count of epochs so far. Returns the stop message.
    template <typename OnEpoch>
    std::string Run(OnEpoch onEpoch) {
        store.CreateFiles(false);
        EXPECT_TRUE(rnv.Init(imMeasurement)) << (window.errors.empty() ? "" : window.errors.front());
        // The profile names the client. Trigger out is its third track, trigger in its first input, electrode 1
        // the second.
        EXPECT_TRUE(lab->Connect("VorlixRig:out_3", lab->Port("trig_in")));
        EXPECT_TRUE(lab->Connect(lab->Port("trig_out"), "VorlixRig:in_1"));
        EXPECT_TRUE(lab->Connect(lab->Port("spike_out"), "VorlixRig:in_2"));
        EXPECT_TRUE(rnv.Prepare(PrepareSequence)) << (window.errors.empty() ? "" : window.errors.front());
        EXPECT_TRUE(rnv.Start(0)) << rnv.LastError;
        const std::string message = test::DriveRun(
            rnv, store, host,
            [&](std::unique_ptr<TQDEpoche> epoch) {
                spikes.DetectSpikes(*epoch);
                epochs.push_back(std::move(epoch));
                onEpoch(epochs.size());
            },
            [] {});
        error = rnv.LastError;
        xruns = rnv.GetXRuns();
        rnv.Exit();
        store.CloseFiles();
        return message;
    }

    // Run() until a run passes without xruns of the server's own, three times at most; the epochs, the store, the spikes
    // and the lab's counts start afresh for each run. When all three are spoiled the machine is overloaded: the
    // test fails in CI and is skipped elsewhere (see SkipWhenSpoiled).
    template <typename OnEpoch>
    std::string RunUnspoiled(OnEpoch onEpoch) {
        std::string message;
        for (int attempt = 0; attempt < 3; ++attempt) {
            epochs.clear();
            store.Clear();
            spikes.Clear();
            host.stimulusCounter = 0;
            window.errors.clear();
            lab->ResetCounts();
            message = Run(onEpoch);
            if (lab->SpontaneousXruns() == 0) {
                break;
            }
        }
        return message;
    }

    // True when the last run had xruns of the server's own and CI does not require the server: the test skips.
    bool SkipWhenSpoiled() {
        return lab->SpontaneousXruns() > 0 && !platform::test::JackServer::Required();
    }

    std::uintmax_t EpochFileSize() const { return std::filesystem::file_size(results.path + EpochFileName); }

    static std::unique_ptr<platform::test::JackServer> server;
    test::InstallTree tree;
    test::FakePump pump;
    test::FakeWindow window;
    test::ProfileSettings settings{tree.profile};
    test::FakeRunHost host{tree.profile};
    TQDEpoches store{host, pump};
    QDRNV rnv{pump, window, settings};
    test::RunTarget target;
    test::TempFolder results;
    common::TQDSpikes spikes;
    std::unique_ptr<test::JackTestClient> lab;
    std::vector<std::unique_ptr<TQDEpoche>> epochs;
    std::string error;
    int xruns = -1;
};

std::unique_ptr<platform::test::JackServer> JackRun::server;

TEST_F(JackRun, DemoMeasurementCutsEveryPresentationWithTheLabsSpike) {
    const std::string message = RunUnspoiled([](std::size_t) {});
    if (SkipWhenSpoiled()) {
        GTEST_SKIP() << lab->SpontaneousXruns() << " xruns of the server's own in every run: the machine is overloaded";
    }
    EXPECT_EQ(message, "");
    EXPECT_TRUE(window.errors.empty()) << window.errors.front();
    EXPECT_EQ(xruns, 0) << lab->SpontaneousXruns() << " xruns of the server's own";
    EXPECT_EQ(lab->Pulses(), kPresentations);
    test::ExpectOneEpochPerPresentation(epochs, host.sequence, store, EpochFileSize(), kEpochSamples);
    if (HasFatalFailure()) {
        return;
    }

    // Electrode 1 carries the lab's spike 5 ms after each trigger, electrode 2 nothing.
    ASSERT_EQ(spikes.GetSpikeCount(0), kPresentations);
    for (int i = 0; i < kPresentations; ++i) {
        EXPECT_EQ(spikes.GetEpocheIndex(0, i), i);
        EXPECT_NEAR(spikes.GetSpikePosition(0, i), kSpikeDelay, 2) << "epoch " << i;
    }
    EXPECT_EQ(spikes.GetSpikeCount(1), 0);
}

TEST_F(JackRun, OneUnderrunPassesAndASecondStopsTheRun) {
    host.sequence.resize(10);
    struct Case {
        int stalls;
        const char* message;
        int xruns;
    };
    const Case cases[] = {{1, "", 1}, {2, kUnderrun.c_str(), 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalls);
        const std::string message = RunUnspoiled([&](std::size_t count) {
            if (count == 2 || (c.stalls == 2 && count == 4)) {
                lab->Stall();
            }
        });
        if (SkipWhenSpoiled()) {
            GTEST_SKIP() << lab->SpontaneousXruns() << " xruns of the server's own in every run: the machine is overloaded";
        }
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(lab->Stalled(), c.stalls);
        EXPECT_EQ(xruns, c.xruns) << lab->SpontaneousXruns() << " xruns of the server's own";
        EXPECT_EQ(EpochFileSize(), epochs.size() * 2 * kEpochSamples * sizeof(float));
        if (c.stalls == 1) {
            EXPECT_EQ(epochs.size(), host.sequence.size());
        } else {
            EXPECT_LT(epochs.size(), host.sequence.size());
        }
    }
}

TEST_F(JackRun, ServerShutdownEndsTheRunAndKeepsEveryEpoch) {
    std::size_t before = 0;
    const std::string message = Run([&](std::size_t count) {
        if (count == 3) {
            server->Kill();
            before = count;
        }
    });
    EXPECT_EQ(message, "");
    EXPECT_EQ(error, "JACK server shut down");
    EXPECT_GE(epochs.size(), before);
    EXPECT_LT(epochs.size(), static_cast<std::size_t>(kPresentations));
    EXPECT_EQ(EpochFileSize(), epochs.size() * 2 * kEpochSamples * sizeof(float));
    EXPECT_EQ(static_cast<int>(epochs.size()), store.EpochCounter.load());
}

}  // namespace
}  // namespace vorlix::engine
