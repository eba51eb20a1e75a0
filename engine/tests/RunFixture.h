// A test fixture for runs against the real engine library, its Simulation driver and the plug-ins.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RunHarness.h"
#include "engine/testsupport/CommandLogText.h"

namespace vorlix::engine::test {

/// Every presentation of `sequence` cut exactly one epoch, in order; the epoch file holds exactly them.
inline void ExpectOneEpochPerPresentation(const std::vector<std::unique_ptr<TQDEpoche>>& epochs,
                                          const std::vector<int>& sequence, TQDEpoches& store,
                                          std::uintmax_t fileSize, int epochSamples) {
    ASSERT_EQ(epochs.size(), sequence.size());
    for (std::size_t k = 0; k < sequence.size(); ++k) {
        EXPECT_EQ(epochs[k]->EpocheIndex, static_cast<int>(k));
        EXPECT_EQ(epochs[k]->StimIndex, sequence[k]);
    }
    EXPECT_EQ(fileSize, std::uintmax_t{sequence.size()} * 2 * static_cast<std::uintmax_t>(epochSamples) * sizeof(float));
    EXPECT_FALSE(store.HasRecordingFailed()) << store.GetRecordingErrorText();
}

/// The Simulation's default configuration as a profile: outputs Speaker Left/Right, Trigger Out,
/// Monitor; inputs Trigger In, Electrodes 1-4, Reference Mic, Probe Left/Right.
class RunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BuildProgramDir() + EngineLibraryName)) {
            GTEST_SKIP() << "MurvaneVX.so is not in " << BuildProgramDir();
        }
        platform::SetProgramDirOverride(tree.bin);
        WriteDefaultProfile(settings);
        host.stimuli.SampleRate = 44100;
        ConnectRun(target, rnv, store, host);
        handle = ::dlopen((tree.bin + EngineLibraryName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        simControl = reinterpret_cast<MurvaneCommandFn>(::dlsym(handle, "SimControl"));
        ASSERT_NE(simControl, nullptr);
        ASSERT_TRUE(Control("command=reset"));
        ASSERT_TRUE(Control("command=clock;mode=free"));
    }

    void TearDown() override {
        if (handle != nullptr) {
            rnv.UnloadEngine();
            ::dlclose(handle);
        }
        currentTarget.store(nullptr);
        platform::SetProgramDirOverride("");
    }

    bool Control(const std::string& command) {
        std::string reply;
        return Control(command, reply);
    }
    bool Control(const std::string& command, std::string& reply) {
        std::vector<char> buffer(1 << 22);
        const bool ok = simControl(command.c_str(), buffer.data(), static_cast<int>(buffer.size())) == 1;
        reply = buffer.data();
        return ok;
    }

    /// The engine commands of the log since the last "logclear", without "command=".
    std::vector<std::string> Commands() {
        std::string log;
        Control("command=log;from=0;max=1000000", log);
        return CommandTexts(log);
    }

    /// The commands whose text starts with the prefix.
    std::vector<std::string> CommandsStarting(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& command : Commands()) {
            if (command.rfind(prefix, 0) == 0) {
                found.push_back(command);
            }
        }
        return found;
    }

    InstallTree tree;
    FakePump pump;
    FakeWindow window;
    ProfileSettings settings{tree.profile};
    FakeRunHost host{tree.profile};
    TQDEpoches store{host, pump};
    QDRNV rnv{pump, window, settings};
    RunTarget target;
    void* handle = nullptr;
    MurvaneCommandFn simControl = nullptr;
};

}  // namespace vorlix::engine::test
