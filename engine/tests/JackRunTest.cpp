// A measurement of the demo template through the engine's "JACK" driver on a private JACK server, with a lab
// client that loops the trigger back and answers each presentation with one spike: epochs, spikes and the faults.
#include <gtest/gtest.h>

#include <dlfcn.h>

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
const std::string kUnderrun = "A buffer underrun error occurred. The measurement was stopped! Check your hardware! "
                              "(xruns of the audio server: 2, blocks late from the engine: 0)";

class JackRun : public ::testing::Test {
protected:
    // Periods of 1024 frames (23 ms). Runs that need no real clock freewheel the server: no deadline, so no xrun
    // but the ones a test injects, however loaded the machine. The others run with real-time scheduling where
    // the process may use it; a run that an xrun of the server's own spoils is repeated (RunUnspoiled).
    static void SetUpTestSuite() {
        server = std::make_unique<platform::test::JackServer>("run", static_cast<int>(kRate), 1024, 8, 4);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (const std::string problem = server->EnsureRunning(); !problem.empty()) {
            if (platform::test::JackServer::Required()) {
                FAIL() << problem;
            }
            GTEST_SKIP() << problem;
        }
        ASSERT_TRUE(std::filesystem::exists(test::BuildProgramDir() + EngineLibraryName));
        platform::SetProgramDirOverride(tree.bin);
        test::WriteDefaultProfile(settings);
        settings.main.WriteString("SoundSettings", "Driver", "JACK");
        settings.main.WriteString("SoundSettings", "ClientName", "VorlixRig");
        settings.calibration.WriteSectionValues("FFT", {{"system:playback_1", "110"}, {"system:playback_2", "104"}});
        test::ConnectRun(target, rnv, store, host);
        void* handle = ::dlopen((tree.bin + EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
        ::dlclose(handle);
        ASSERT_NE(simControl, nullptr);
        test::LoadDemo(VORLIX_DEMO_TEMPLATE, host, rnv, kRate, kPresentations, 11);
        ASSERT_EQ(host.stimuli.Stimuli.size(), 12u);
        test::SetUpDemoStore(store, spikes, kRate, results.Path());
        lab = std::make_unique<test::JackTestClient>("vorlix-lab", kSpikeDelay);
    }

    void TearDown() override {
        lab.reset();
        rnv.UnloadEngine();
        test::currentTarget.store(nullptr);
        platform::SetProgramDirOverride("");
    }

    bool Control(const std::string& command) {
        std::vector<char> buffer(1 << 16);
        return simControl(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
    }

    // The GUI thread's part of a run; `onEpoch` sees the count of epochs so far. Freewheeling, the engine's
    // blocks go in lockstep with this thread, so that a late thread cannot let the queues run dry either.
    // Returns the stop message.
    template <typename OnEpoch>
    std::string Run(bool freewheel, OnEpoch onEpoch) {
        EXPECT_TRUE(Control(freewheel ? "command=clock;mode=lockstep" : "command=clock;mode=realtime"));
        store.CreateFiles(false);
        EXPECT_TRUE(rnv.Init(imMeasurement)) << (window.errors.empty() ? "" : window.errors.front());
        // The profile names the client. Trigger out is its third track, trigger in its first input, electrode 1
        // the second.
        EXPECT_TRUE(lab->Connect("VorlixRig:out_3", lab->Port("trig_in")));
        EXPECT_TRUE(lab->Connect(lab->Port("trig_out"), "VorlixRig:in_1"));
        EXPECT_TRUE(lab->Connect(lab->Port("spike_out"), "VorlixRig:in_2"));
        EXPECT_TRUE(rnv.Prepare(PrepareSequence)) << (window.errors.empty() ? "" : window.errors.front());
        EXPECT_TRUE(!freewheel || lab->Freewheel(true));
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
        xruns = rnv.GetXRunCounts();
        spoiled = lab->SpontaneousXruns();
        if (freewheel && server->Running()) {
            lab->Freewheel(false);
        }
        rnv.Exit();
        store.CloseFiles();
        return message;
    }

    // Run() until a run passes without xruns of the server's own; the epochs, the store, the spikes and the
    // lab's counts start afresh for each run, and a server that a run killed is started again. A machine that
    // spoils every run fails the test: it is never skipped.
    template <typename OnEpoch>
    std::string RunUnspoiled(bool freewheel, OnEpoch onEpoch) {
        constexpr int kAttempts = 8;
        std::string message;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (!server->Running()) {
                lab.reset();
                server->Start();
                lab = std::make_unique<test::JackTestClient>("vorlix-lab", kSpikeDelay);
            }
            epochs.clear();
            store.Clear();
            spikes.Clear();
            host.stimulusCounter = 0;
            window.errors.clear();
            lab->ResetCounts();
            message = Run(freewheel, onEpoch);
            if (spoiled == 0) {
                return message;
            }
        }
        ADD_FAILURE() << "xruns of the server's own spoiled all " << kAttempts << " runs (" << spoiled
                      << " in the last; real-time scheduling: " << server->RealTime() << ")";
        return message;
    }

    std::uintmax_t EpochFileSize() const { return std::filesystem::file_size(results.Path() + EpochFileName); }

    static std::unique_ptr<platform::test::JackServer> server;
    test::InstallTree tree;
    test::FakePump pump;
    test::FakeWindow window;
    test::ProfileSettings settings{tree.profile};
    test::FakeRunHost host{tree.profile};
    TQDEpoches store{host, pump};
    QDRNV rnv{pump, window, settings};
    test::RunTarget target;
    platform::test::TempFolder results;
    common::TQDSpikes spikes;
    std::unique_ptr<test::JackTestClient> lab;
    std::vector<std::unique_ptr<TQDEpoche>> epochs;
    std::string error;
    XRunCounts xruns{-1, -1, -1};
    int spoiled = 0;  // xruns of the server's own in the last run
    MurvaneCommandFn simControl = nullptr;
};

std::unique_ptr<platform::test::JackServer> JackRun::server;

TEST_F(JackRun, DemoMeasurementCutsEveryPresentationWithTheLabsSpike) {
    const std::string message = RunUnspoiled(true, [](std::size_t) {});
    EXPECT_EQ(message, "");
    EXPECT_TRUE(window.errors.empty()) << window.errors.front();
    EXPECT_EQ(xruns.total, 0);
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
    };
    const Case cases[] = {{1, ""}, {2, kUnderrun.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stalls);
        // A stall makes an xrun only against the real clock.
        const std::string message = RunUnspoiled(false, [&](std::size_t count) {
            if (count == 2 || (c.stalls == 2 && count == 4)) {
                lab->Stall();
            }
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(lab->Stalled(), c.stalls);
        // A stalled lab client makes the server miss its deadline: the engine was never late.
        EXPECT_EQ(xruns.total, c.stalls);
        EXPECT_EQ(xruns.server, c.stalls);
        EXPECT_EQ(xruns.late, 0);
        EXPECT_EQ(EpochFileSize(), epochs.size() * 2 * kEpochSamples * sizeof(float));
        if (c.stalls == 1) {
            EXPECT_EQ(epochs.size(), host.sequence.size());
        } else {
            EXPECT_LT(epochs.size(), host.sequence.size());
        }
    }
}

// When the server goes away, the run ends with its own error and keeps every epoch cut so far: freewheeling,
// and against the real clock after an underrun that the run survived.
TEST_F(JackRun, ServerShutdownEndsTheRunAndKeepsEveryEpoch) {
    struct Case {
        bool freewheel;
        int stalls;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(c.freewheel ? "freewheeling" : "after an underrun");
        std::size_t before = 0;
        const std::string message = RunUnspoiled(c.freewheel, [&](std::size_t count) {
            if (count == 2 && c.stalls > 0) {
                lab->Stall();
            } else if (count == 4) {
                before = count;
                server->Kill();
            }
        });
        EXPECT_EQ(message, "");
        EXPECT_EQ(error, "JACK server shut down");
        EXPECT_EQ(lab->Stalled(), c.stalls);
        EXPECT_EQ(xruns.total, c.stalls);
        EXPECT_GE(epochs.size(), before);
        EXPECT_LT(epochs.size(), static_cast<std::size_t>(kPresentations));
        EXPECT_EQ(EpochFileSize(), epochs.size() * 2 * kEpochSamples * sizeof(float));
        EXPECT_EQ(static_cast<int>(epochs.size()), store.EpochCounter.load());
    }
}

}  // namespace
}  // namespace vorlix::engine
