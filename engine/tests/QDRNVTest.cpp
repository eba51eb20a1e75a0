// Tests of the engine wrapper's binding and command channel against a scripted fake engine.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "EngineFakes.h"
#include "FakeEngineClient.h"
#include "FakeEngineFixture.h"
#include "engine/QDRNV.h"
#include "engine/TQDEpoches.h"
#include "platform/core/VxError.h"
#include "platform/core/tests/ThrownMessage.h"

namespace vorlix::engine {
namespace {

using test::FakeEngineClient;
using test::FakeEngineFolder;

// What the fake engine's hook saw while "stop" or "exit" was being handled.
struct SeenInCommand {
    // Holds the value of StopFlag at the moment the command reached the fake engine.
    std::atomic<bool> stopFlag{false};
    // True when another thread could take Lock within 200 ms during the command.
    std::atomic<bool> lockFree{false};
};

// This is the wrapper under test that LockProbe inspects. It is set and cleared by the
// CommandChannel fixture, so outside those tests the probe returns at once.
QDRNV* hooked = nullptr;
SeenInCommand seenInStop;
SeenInCommand seenInExit;

// Called by the fake engine inside a command: may a real-time procedure on another thread take Lock now?
void LockProbe(const char* command) {
    const std::string text = command;
    // The hook sees the command without the leading underscore that the log shows. Only stop and
    // exit are probed.
    SeenInCommand* seen = text == "command=stop" ? &seenInStop : text == "command=exit" ? &seenInExit : nullptr;
    if (seen == nullptr || hooked == nullptr) {
        return;
    }
    // Recording the flag here shows whether it was raised before the engine handled the stop.
    seen->stopFlag = hooked->StopFlag.load();
    // Like a real-time procedure: try the lock for a while without blocking the engine for ever.
    seen->lockFree = std::async(std::launch::async, [] {
                         const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
                         while (!hooked->Lock.try_lock()) {
                             if (std::chrono::steady_clock::now() > deadline) {
                                 return false;
                             }
                             std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         }
                         // The lock is released at once so the probe itself does not block the
                         // code it is observing.
                         hooked->Lock.unlock();
                         return true;
                     }).get();
}

class CommandChannel : public test::FakeEngineTest {
protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        // The pump count starts at zero so each test can check one dispatch per SendCommand.
        pump.pumps = 0;
        hooked = &rnv;
    }
    void TearDown() override {
        hooked = nullptr;
        FakeEngineTest::TearDown();
    }
};

// Without the fixture, the wrapper is bound to nothing until LoadEngine finds a library in the
// program directory that is in effect.
TEST(EngineBinding, MissingLibraryAndMissingFunctionAreReported) {
    test::FakePump pump;
    test::FakeWindow window;
    test::FakeSettings settings;
    QDRNV rnv{pump, window, settings};
    platform::test::TempFolder empty;
    platform::SetProgramDirOverride(empty.Path());
    try {
        rnv.LoadEngine();
        ADD_FAILURE() << "loaded";
    } catch (const platform::VxError& e) {
        // The message begins with the library path and goes on with the loader's own reason, which
        // is why it must be longer than the prefix.
        const std::string expected = "error loading library '" + empty.Path() + "MurvaneVX.so': ";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
        EXPECT_GT(std::string(e.what()).size(), expected.size());
    }
    // The library in this folder loads but has no MurvaneCommand export, so the load fails and
    // leaves nothing bound.
    platform::SetProgramDirOverride(FakeEngineFolder("nosymbol"));
    try {
        rnv.LoadEngine();
        ADD_FAILURE() << "loaded";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "Cannot load function MurvaneCommand");
    }
    EXPECT_FALSE(rnv.IsLoaded());
    platform::SetProgramDirOverride(FakeEngineFolder("plain"));
    rnv.LoadEngine();
    EXPECT_TRUE(rnv.IsInitialized());
    // The override is cleared so later tests use the real program directory.
    platform::SetProgramDirOverride("");
}

// An unbound wrapper throws on SendCommand. The state queries answer false and Stop reports
// success, all without dispatching.
TEST(EngineBinding, UnboundWrapperSendsNothing) {
    test::FakePump pump;
    test::FakeWindow window;
    test::FakeSettings settings;
    QDRNV rnv{pump, window, settings};
    try {
        rnv.SendCommand("getdrivers");
        ADD_FAILURE() << "sent";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "RNV not initialized");
    }
    EXPECT_FALSE(rnv.IsInitialized());
    EXPECT_FALSE(rnv.IsStarted());
    EXPECT_TRUE(rnv.Stop());
    EXPECT_EQ(pump.pumps, 0);
}

// A second LoadEngine sends "exit" to the engine already bound before rebinding, and it clears the
// window once.
TEST_F(CommandChannel, UnderscoreExportIsPreferredAndASecondLoadExitsFirst) {
    rnv.SendCommand("getdrivers");
    const int cleared = window.cleared;
    rnv.LoadEngine();
    rnv.SendCommand("xrun");
    EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=getdrivers", "_command=exit", "_command=xrun"}));
    EXPECT_EQ(window.cleared, cleared + 1);
}

// A command is written as "_command=" plus its name, followed by each parameter as ";key=value".
// An address is written in decimal. Each of the three commands dispatches once, so there are three
// pumps.
TEST_F(CommandChannel, CommandTextReplyAndOneDispatchPerCommand) {
    fake->SetReply("getchannels", 1, "input=a,b;output=c");
    std::string reply;
    EXPECT_TRUE(rnv.SendCommand("getchannels", CommandParams().Add("driver", "Simulation"), false, &reply));
    EXPECT_EQ(reply, "input=a,b;output=c");
    EXPECT_TRUE(rnv.SendCommand("stop"));
    EXPECT_TRUE(rnv.SendCommand("loadmem", CommandParams().Add("track", 0).AddAddress("data", 140737488355328u)));
    EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=getchannels;driver=Simulation", "_command=stop",
                                                     "_command=loadmem;track=0;data=140737488355328"}));
    EXPECT_EQ(pump.pumps, 3);
}

TEST_F(CommandChannel, FailedCommandKeepsTheErrorAndShowsItOnlyWhenAsked) {
    // A reply code of 0 marks failure. Only the "error" value becomes LastError, while the
    // caller's reply receives the whole text.
    fake->SetReply("vstload", 0, "error=plug-in not found;detail=x");
    std::string reply = "old";
    EXPECT_FALSE(rnv.SendCommand("vstload", CommandParams().Add("filename", "/p/a.so"), false, &reply));
    EXPECT_EQ(rnv.LastError, "plug-in not found");
    EXPECT_EQ(reply, "error=plug-in not found;detail=x");
    EXPECT_TRUE(window.errors.empty());
    // Only a true third argument shows the error. The window text uses a phrase chosen for the
    // command, not the command itself.
    EXPECT_FALSE(rnv.SendCommand("vstload", CommandParams().Add("filename", "/p/a.so"), true));
    EXPECT_EQ(window.errors,
              (std::vector<std::string>{"The sound engine refused to load a filter plug-in: plug-in not found"}));
    EXPECT_EQ(pump.pumps, 2);
}

// The box names what the engine was asked in the program's words, never the command's grammar or the
// addresses it carries.
TEST_F(CommandChannel, ARefusedCommandIsShownWithoutItsTextOrAddresses) {
    struct Case {
        const char* command;
        const char* message;
    };
    const Case cases[] = {
        {"init", "The sound engine refused to set up the sound driver: rate refused"},
        {"vstparam", "The sound engine refused to set the FFT length of a filter plug-in: rate refused"},
        {"loadmem", "The sound engine refused to queue sound data: rate refused"},
        {"newthing", "The sound engine refused to carry out 'newthing': rate refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        window.errors.clear();
        fake->SetReply(c.command, 0, "error=rate refused");
        CommandParams params;
        params.Add("driver", "JACK").AddAddress("extprevstproc", 94587464397664u).AddReal("value", 0.375);
        EXPECT_FALSE(rnv.SendCommand(c.command, params, true));
        EXPECT_EQ(window.errors, std::vector<std::string>{c.message});
    }
}

TEST_F(CommandChannel, ValueWithSemicolonNeverReachesTheEngine) {
    // A ';' in a value would add a key to the command, so the send is refused before anything
    // reaches the engine.
    EXPECT_FALSE(rnv.SendCommand("init", CommandParams().Add("driver", "Simulation;force=1"), true));
    EXPECT_EQ(rnv.LastError, "value of 'driver' contains ';'");
    EXPECT_EQ(window.errors.size(), 1u);
    EXPECT_TRUE(fake->Log().empty());
}

// Only an exact match of the name "start" clears StopFlag, with or without parameters. Names that
// merely begin with it, such as "startx", leave the flag set.
TEST_F(CommandChannel, OnlyTheCommandNamedStartClearsStopFlag) {
    const std::pair<const char*, bool> cases[] = {{"startx", true}, {"started", true}, {"start", false}};
    for (const auto& [command, flagAfter] : cases) {
        rnv.StopFlag = true;
        rnv.SendCommand(command);
        EXPECT_EQ(rnv.StopFlag.load(), flagAfter) << command;
    }
    rnv.StopFlag = true;
    rnv.SendCommand("start", CommandParams().Add("length", 0));
    EXPECT_FALSE(rnv.StopFlag.load());
}

// Sending from another thread throws std::logic_error before any dispatch.
TEST_F(CommandChannel, CommandsComeFromTheGuiThreadOnly) {
    std::string what;
    std::thread([&] {
        try {
            rnv.SendCommand("xrun");
        } catch (const std::logic_error& e) {
            what = e.what();
        }
    }).join();
    EXPECT_NE(what.find("outside the GUI thread"), std::string::npos);
    EXPECT_TRUE(fake->Log().empty());
    EXPECT_EQ(pump.pumps, 0);
}

// The reply's xrunproc value gives GetXRuns, and server and late give the split counts. A value
// that is not a number gives 0, and a failed reply gives 0 plus one window error.
TEST_F(CommandChannel, SimpleCommandsReadTheirReplies) {
    fake->SetReply("started", 1, "value=1");
    fake->SetReply("xrun", 1, "xrunproc=3;server=1;late=2");
    EXPECT_TRUE(rnv.IsInitialized());
    EXPECT_TRUE(rnv.IsStarted());
    EXPECT_EQ(rnv.GetXRuns(), 3);
    const XRunCounts split = rnv.GetXRunCounts();
    EXPECT_EQ(split.server, 1);
    EXPECT_EQ(split.late, 2);
    fake->SetReply("xrun", 1, "xrunproc=three");
    EXPECT_EQ(rnv.GetXRuns(), 0);
    fake->SetReply("xrun", 0, "error=not initialized");
    EXPECT_EQ(rnv.GetXRuns(), 0);
    EXPECT_EQ(window.errors.size(), 1u);
    fake->SetReply("started", 1, "value=0");
    EXPECT_FALSE(rnv.IsStarted());
    fake->Reset();
    fake->SetReply("initialized", 1, "initialized=0");
    // When "initialized" answers 0, neither IsStarted nor Stop sends anything further, so the log
    // holds only two "initialized" commands.
    EXPECT_FALSE(rnv.IsStarted());
    EXPECT_TRUE(rnv.Stop());
    EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=initialized", "_command=initialized"}));
    EXPECT_TRUE(rnv.Wait());
    EXPECT_EQ(fake->Log().back(), "_command=wait");
}

// Exit asks "initialized" and then sends stop and exit. The hook shows that StopFlag is already
// true and Lock is free while the engine handles each command. CalibrationMode is reset to 0.
TEST_F(CommandChannel, StopAndExitHoldNoLockWhileTheEngineWaitsForCallbacks) {
    seenInStop.lockFree = false;
    seenInExit.lockFree = false;
    fake->SetHook(LockProbe);
    rnv.CalibrationMode = 2;
    EXPECT_TRUE(rnv.Exit());
    EXPECT_TRUE(seenInStop.stopFlag.load());
    EXPECT_TRUE(seenInStop.lockFree.load());
    EXPECT_TRUE(seenInExit.lockFree.load());
    EXPECT_EQ(rnv.CalibrationMode.load(), 0);
    EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=initialized", "_command=stop", "_command=exit"}));

    seenInExit.lockFree = false;
    const int pumps = pump.pumps;
    // UnloadEngine sends "exit" straight to the engine, with no pump, and leaves StopFlag set and
    // nothing loaded.
    rnv.UnloadEngine();
    EXPECT_TRUE(seenInExit.lockFree.load());
    EXPECT_TRUE(rnv.StopFlag.load());
    EXPECT_EQ(pump.pumps, pumps);  // the direct "exit" dispatches nothing
    EXPECT_FALSE(rnv.IsLoaded());
    EXPECT_EQ(fake->Log().back(), "_command=exit");
}

// Start refuses before sending anything when the epoch store is missing or empty. It also refuses
// when the epoch size is below the engine buffer of 512 samples, or when the length is positive
// and below 512. A length of 0 or -1 skips the length check.
TEST_F(CommandChannel, StartChecksTheEpochLengthBeforeSending) {
    test::FakeRecordingHost host;
    TQDEpoches epoches{host, pump};
    rnv.EngineBufferSize = 512;
    // No store has been set yet, so this call throws.
    EXPECT_EQ(platform::test::ThrownMessage([&] { rnv.Start(0); }), "epoches not initialized");  // no epoch store
    rnv.SetEpoches(&epoches);
    struct Case {
        int channels, samples, length;
        const char* error;
    };
    const Case cases[] = {
        {0, 0, 0, "epoches not initialized"},
        {2, 511, 0, "epoche size must not be smaller than ASIO buffer size"},
        {2, 600, 100, "epoche size must not be smaller than ASIO buffer size"},
        {2, 600, 0, nullptr},
        {2, 600, -1, nullptr},
        {2, 600, 512, nullptr},
    };
    for (const auto& c : cases) {
        epoches.SetSize(c.channels, c.samples);
        // Setting the flag to 1 in each case lets the success branch prove that Start reset it to
        // -1.
        epoches.FirstTriggerError = 1;
        fake->Reset();
        rnv.StopFlag = true;
        // Each case is checked against its expected outcome. A size of 511 fails against 512, and
        // 600 samples with a length of 100 fails because 100 is below 512. The lengths 0, -1 and
        // 512 all pass with 600 samples.
        if (c.error != nullptr) {
            try {
                rnv.Start(c.length);
                ADD_FAILURE() << c.error;
            } catch (const platform::VxError& e) {
                EXPECT_STREQ(e.what(), c.error);
            }
            EXPECT_TRUE(fake->Log().empty());
        } else {
            EXPECT_TRUE(rnv.Start(c.length));
            EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=start"}));
            EXPECT_FALSE(rnv.StopFlag.load());
            EXPECT_EQ(epoches.FirstTriggerError.load(), -1);  // the recording was prepared
        }
    }
    // An invalid divider from the host makes Start throw before any command is sent.
    host.divider = 0.5;
    fake->Reset();
    EXPECT_EQ(platform::test::ThrownMessage([&] { rnv.Start(-1); }),
              "'SampleRateDevider' missing or invalid in 'Settings'");
    EXPECT_TRUE(fake->Log().empty());
}

// WaitPolling repeats "wait" with timeout 0 and pumps messages between polls until the reply says
// ended=1. The hook makes "stop" switch the fake's wait reply to ended=1.
TEST_F(CommandChannel, PollingWaitDispatchesMessagesAndEndsAfterStop) {
    fake->SetReply("wait", 1, "ended=0");
    fake->SetHook([](const char* command) {
        if (std::string(command) == "command=stop") {
            FakeEngineClient(FakeEngineFolder("full")).SetReply("wait", 1, "ended=1");
        }
    });
    int polls = 0;
    // On the third pump Stop is called, so the fourth wait sees ended=1. That gives four waits in
    // the log, with a wait as the last entry.
    pump.onPump = [&] {
        if (++polls == 3) {
            pump.onPump = nullptr;
            rnv.Stop();  // the user's Stop, handled between two polls
        }
    };
    EXPECT_TRUE(rnv.WaitPolling(std::chrono::milliseconds(1)));
    const auto log = fake->Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "_command=wait;timeout=0"), 4);
    EXPECT_EQ(log.back(), "_command=wait;timeout=0");
    EXPECT_NE(std::find(log.begin(), log.end(), "_command=stop"), log.end());

    // A failed wait ends polling with false, stores the error and shows it in the window.
    fake->SetReply("wait", 0, "error=callback extdoneproc raised: boom");
    EXPECT_FALSE(rnv.WaitPolling(std::chrono::milliseconds(1)));
    EXPECT_EQ(rnv.LastError, "callback extdoneproc raised: boom");
    EXPECT_EQ(window.errors.back(), "The sound engine refused to wait for the end of the output: callback extdoneproc raised: boom");
}

}  // namespace
}  // namespace vorlix::engine
