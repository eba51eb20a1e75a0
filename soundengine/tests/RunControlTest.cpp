// Run control: "wait" with and without timeout, the stop guarantees, late callbacks and raised exceptions.
#include "soundengine/tests/EngineHost.h"

#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vorlix::soundengine::test {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kSlack = 10.0;  // sanitizers slow every call down
#else
constexpr double kSlack = 1.0;
#endif

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const std::string kRunInit =
    "command=init;driver=Simulation;output=0,1;input=0;samplerate=48000;datanotifytrack=0" + EngineHost::procs();

/// A configuration with the given clock keys and callback threads.
std::string engineConfig(const std::string& clock, int threads)
{
    return "[Engine]\n" + clock + "CallbackThreads=" + std::to_string(threads) + "\n";
}

std::size_t events()
{
    return EngineHost::recording().events.size();
}

std::size_t threadCount()
{
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// A thread that has been joined may still be listed for a moment while the kernel finishes it.
bool threadCountFallsTo(std::size_t expected)
{
    for (int i = 0; i < 10000 && threadCount() > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return threadCount() == expected;
}

TEST(EngineWait, PollsAndBoundedWaitsInRealTime)
{
    EngineHost host("[Engine]\nClock=realtime\n");
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");  // no set-up
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");  // not started
    // One second of sound: long enough that the polls below end before it does, even on a loaded machine.
    ASSERT_EQ(host.loadMem(0, std::vector<double>(48000, 0.1)).rc, 1);
    const auto started = Clock::now();
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    std::vector<double> polls;
    for (int i = 0; i < 21; ++i) {
        auto t0 = Clock::now();
        EXPECT_EQ(host.cmd("command=wait;timeout=0").text, "ended=0");
        polls.push_back(msSince(t0));
    }
    std::sort(polls.begin(), polls.end());
    // The median, well below the 10.7 ms of one block that a poll waiting for the engine would take;
    // a loaded machine may delay single polls.
    EXPECT_LT(polls[10], 5.0 * kSlack);
    auto t0 = Clock::now();
    EXPECT_EQ(host.cmd("command=wait;timeout=50").text, "ended=0");  // returned before the sound's end
    const double bounded = msSince(t0);
    EXPECT_GE(bounded, 49.0);
    // Tells the time-out of 50 ms from a wait ten times as long, with room for a loaded machine.
    EXPECT_LT(bounded, 450.0);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");  // blocks until the natural end
    EXPECT_GE(msSince(started), 950.0);
    EXPECT_EQ(host.cmd("command=wait;timeout=0").text, "ended=1");

    // Commands between polls; a stop makes the next poll answer ended=1.
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    for (const char* text : {"command=trackload", "command=volume;value=0.5", "command=pause;value=1",
                             "command=pause;value=0"}) {
        EXPECT_EQ(host.cmd(text).rc, 1) << text;
        EXPECT_EQ(host.cmd("command=wait;timeout=0").text, "ended=0") << text;
    }
    EXPECT_EQ(host.loadMem(0, {0.5}).rc, 1);
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
    EXPECT_EQ(host.cmd("command=wait;timeout=0").text, "ended=1");
}

class EngineSlowStop : public ::testing::TestWithParam<int> {};

TEST_P(EngineSlowStop, SlowCallbackFinishesBeforeStopReturns)
{
    // With two callback threads the slow callback runs on the done thread.
    const int threads = GetParam();
    EngineHost host(engineConfig("Clock=free\n", threads));
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    std::atomic<bool> inside{false};
    std::atomic<Clock::rep> lastEntry{0};
    const std::string slow = threads == 2 ? "done" : "post";
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == slow) {
            lastEntry = Clock::now().time_since_epoch().count();
            inside = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            inside = false;
        }
    });
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    while (!inside) {
        std::this_thread::yield();
    }
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
    EXPECT_FALSE(inside);
    // The last slow callback began at least its 50 ms before stop returned, however late this thread
    // sent the stop.
    EXPECT_GE(msSince(Clock::time_point(Clock::duration(lastEntry.load()))), 49.0);
    std::size_t n = events();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(events(), n);
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineSlowStop, ::testing::Values(1, 2));

TEST(EngineStop, StopInsideACallbackReturnsAtOnce)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    std::atomic<int> rc{-1};
    std::atomic<double> ms{0};
    std::string refused;
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "recpre" && rc < 0) {
            auto t0 = Clock::now();
            rc = host.cmd("command=stop").rc;
            ms = msSince(t0);
            refused = host.cmd("command=trackload").text;
            EXPECT_EQ(host.cmd("command=started").text, "value=0");
            EXPECT_EQ(host.cmd("command=initialized").text, "initialized=1");
            EXPECT_EQ(host.cmd("command=xrun").text, "xrunproc=0;server=0;late=0");
        }
    });
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    EXPECT_EQ(host.cmd("command=stop").rc, 1);  // returns once the stopping callback has returned
    EXPECT_EQ(rc, 1);
    EXPECT_LT(ms, 1000.0);  // half the stop time-out of 2000 ms it would wait for otherwise
    EXPECT_EQ(refused, "error=not allowed on an engine thread");
    Recording r = EngineHost::recording();
    EXPECT_EQ(r.events.back(), "recpre");  // nothing after the callback that stopped
}

class EngineLateStop : public ::testing::TestWithParam<bool> {};

TEST_P(EngineLateStop, BlockedCallbackTimesOutThenParks)
{
    const bool viaExit = GetParam();
    EngineHost host;
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + EngineHost::testPlugin("probe") +
                       ";output=0;position=1").rc, 1);
    std::mutex held;
    std::atomic<bool> blocked{false};
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "post") {
            blocked = true;
            std::lock_guard lock(held);
        }
    });
    std::unique_lock lock(held);
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    while (!blocked) {
        std::this_thread::yield();
    }
    auto t0 = Clock::now();
    Reply r = host.cmd(viaExit ? "command=exit" : "command=stop");
    const double waited = msSince(t0);
    EXPECT_GE(waited, 1999.0);
    EXPECT_LT(waited, 3000.0);  // the stop time-out of 2000 ms, plus up to a second on a loaded machine
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text, "error=stop: callback extpostvstproc has not returned after 2000 ms");
    EXPECT_EQ(host.cmd("command=started").text, "value=0");
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::size_t n = events();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(events(), n);  // parked after the callback returned
    using LogFn = const char* (*)();
    using ClearFn = void (*)();
    void* probe = dlopen(EngineHost::testPlugin("probe").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto log = reinterpret_cast<LogFn>(dlsym(probe, "vorlixTestPluginLog"));
    reinterpret_cast<ClearFn>(dlsym(probe, "vorlixTestPluginClear"))();
    if (viaExit) {
        EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0");  // reaps the parked set-up
    } else {
        EXPECT_EQ(host.cmd("command=exit").rc, 1);
    }
    std::string calls = log();
    EXPECT_EQ(calls, "op=12 index=0 value=0 opt=0.000000\nop=1 index=0 value=0 opt=0.000000\n");
    EXPECT_EQ(reinterpret_cast<int (*)()>(dlsym(probe, "vorlixTestPluginLastCallHere"))(), 1);  // command thread
}

INSTANTIATE_TEST_SUITE_P(StopOrExit, EngineLateStop, ::testing::Values(false, true));

TEST(EngineLateStop, ANewSetUpRunsWhileTheExitedOneIsStillInItsCallback)
{
    EngineHost host(engineConfig("Clock=free\nStopTimeoutMs=200\n", 1));
    std::mutex held;
    std::atomic<bool> blocked{false};
    std::atomic<bool> first{true};
    std::atomic<bool> released{false};
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "post" && first.exchange(false)) {
            blocked = true;
            { std::lock_guard lock(held); }
            released = true;
        }
    });
    // However the test ends, the blocked callback has returned before the mutex it waits for goes away.
    struct ReleaseAtEnd {
        std::unique_lock<std::mutex>& lock;
        std::atomic<bool>& blocked;
        std::atomic<bool>& released;
        ~ReleaseAtEnd()
        {
            if (lock.owns_lock()) {
                lock.unlock();
            }
            while (blocked && !released) {
                std::this_thread::yield();
            }
        }
    };
    std::unique_lock lock(held);
    const ReleaseAtEnd release{lock, blocked, released};
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    while (!blocked) {
        std::this_thread::yield();
    }
    EXPECT_EQ(host.cmd("command=exit").text, "error=stop: callback extpostvstproc has not returned after 200 ms");

    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(5000, 0.5)).rc, 1);
    EngineHost::clearRecording();
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    std::string ended;
    for (int i = 0; i < 600 && ended != "ended=1"; ++i) {
        ended = host.cmd("command=wait;timeout=100").text;
    }
    EXPECT_EQ(ended, "ended=1");
    const Recording seen = EngineHost::recording();
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "notify"), 1);
    EXPECT_EQ(host.cmd("command=exit").rc, 1);
}

// The program loads the engine for a session and unloads it afterwards: no engine thread may outlive it.
TEST(EngineLibrary, UnloadingItLeavesNoThreadBehind)
{
    EngineHost host;
    // A run of the engine every test loads starts whatever threads a runtime adds with the first thread.
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;samplerate=48000").rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=480").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").rc, 1);
    const std::string copy = EngineHost::tempDir() + "/MurvaneVX.so";
    std::filesystem::copy_file(EngineHost::programDir() + "/MurvaneVX.so", copy);
    const std::size_t before = threadCount();
    void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using CommandFn = int (*)(const char*, char*, int);
    auto command = reinterpret_cast<CommandFn>(dlsym(library, "MurvaneCommand"));
    ASSERT_NE(command, nullptr);
    std::vector<char> reply(4096);
    auto send = [&](const std::string& text) { return command(text.c_str(), reply.data(), 4096); };
    std::size_t afterFirstExit = 0;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(send("command=init;driver=Simulation;output=0;input=0;samplerate=48000"), 1) << reply.data();
        ASSERT_EQ(send("command=start;length=4800"), 1) << reply.data();
        ASSERT_EQ(send("command=wait"), 1) << reply.data();
        ASSERT_EQ(send("command=exit"), 1) << reply.data();
        if (round == 0) {
            afterFirstExit = threadCount();
        }
    }
    EXPECT_TRUE(threadCountFallsTo(afterFirstExit)) << threadCount() << " threads after three set-ups, "
                                                    << afterFirstExit << " after the first";
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_TRUE(threadCountFallsTo(before)) << threadCount() << " threads after unloading, " << before << " before";
}

TEST(EngineStressStop, NamesTheCallbackBlockedOnTheDoneThread)
{
    // The engine thread runs on while the done thread is blocked; the error still names the blocked callback.
    EngineHost host(engineConfig("Clock=free\nStopTimeoutMs=200\n", 2));
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    std::mutex held;
    std::atomic<bool> blocked{false};
    std::atomic<int> blocksAfter{0};
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "done") {
            blocked = true;
            std::lock_guard lock(held);
        } else if (key == "pre" && blocked) {
            ++blocksAfter;
        }
    });
    std::unique_lock lock(held);
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    while (blocksAfter < 3) {
        std::this_thread::yield();
    }
    EXPECT_EQ(host.cmd("command=stop").text, "error=stop: callback extdoneproc has not returned after 200 ms");
    lock.unlock();
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
}

TEST(EngineStressStop, PauseReturnsOnceEveryStartedBlockHasReachedItsDoneCall)
{
    // A slow done thread falls behind the engine thread; "pause" still returns only after the done and
    // notify calls of every block that has begun, so nothing stale arrives after the pause. The engine
    // makes a block every 0.53 ms (twenty times real time) and the done call takes 2 ms while it trails
    // by fewer than kBacklog blocks, so it trails by about that many whatever the machine's speed: the
    // pause always finds done calls outstanding, and never more than it can wait for.
    constexpr int kBacklog = 8;
    EngineHost host(engineConfig("Clock=fast\nSpeed=20\n", 2));
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    std::atomic<int> begun{0};
    std::atomic<int> done{0};
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "pre") {
            ++begun;
        } else if (key == "done" && begun - ++done < kBacklog) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((done == 0 || begun - done < kBacklog / 2) && Clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_GE(begun - done, kBacklog / 2) << "the done calls never fell behind";
    ASSERT_EQ(host.cmd("command=pause;value=1").rc, 1);
    Recording r = EngineHost::recording();
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "done"),
              std::count(r.events.begin(), r.events.end(), "pre"));
    ASSERT_EQ(host.cmd("command=pause;value=0").rc, 1);
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
}

// A caller that polls like the program and answers each notification late: it keeps two entries queued and
// loads the next only after it has seen a notification and dawdled (a free clock plays both queued entries
// in the meantime). The lockstep clock waits for it, in both callback-thread modes: the entries play back to
// back, and late blocks count no under-run although CountLateBlocks is on. A blocking "wait" ends the run.
class EngineLockstep : public ::testing::TestWithParam<int> {};

TEST_P(EngineLockstep, ASlowCallerRefillingOnNotificationNeverRunsDry)
{
    constexpr int kEntries = 12;
    constexpr std::size_t kLength = 2000;  // four blocks or so; not a multiple: entries end inside blocks
    EngineHost host(engineConfig("CountLateBlocks=1\n", GetParam()));
    ASSERT_EQ(host.sim("command=clock;mode=lockstep").rc, 1);
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    std::vector<std::vector<double>> entries;
    std::vector<float> expected;
    for (int k = 0; k < kEntries; ++k) {
        entries.emplace_back(kLength, (k + 1) / 16.0);
        expected.insert(expected.end(), kLength, static_cast<float>((k + 1) / 16.0));
    }
    ASSERT_EQ(host.loadMem(0, entries[0]).rc, 1);
    ASSERT_EQ(host.loadMem(0, entries[1]).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    auto notifications = [] {
        Recording r = EngineHost::recording();
        return std::count(r.events.begin(), r.events.end(), "notify");
    };
    auto running = [&] { return valueOf(host.sim("command=state").text, "started") == "1"; };
    for (int k = 2; k < kEntries; ++k) {
        while (notifications() < k - 1 && running()) {
            host.cmd("command=wait;timeout=0");
        }
        ASSERT_GE(notifications(), k - 1) << "the run ended early\n" << host.sim("command=log").text;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        ASSERT_EQ(host.loadMem(0, entries[static_cast<std::size_t>(k)]).rc, 1);
    }
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    EXPECT_EQ(valueOf(host.sim("command=state").text, "xruns"), "0");
    const std::vector<float> played = EngineHost::recording().pre.at(0);
    ASSERT_GE(played.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.begin())) << "a gap: the track ran dry";
    EXPECT_EQ(notifications(), kEntries);
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineLockstep, ::testing::Values(1, 2));

TEST(EngineFailure, RaisedExceptionsEndTheRunWithTheirText)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    EngineHost::setHook([](const std::string& key, const RNVBuffers*) {
        if (key == "done") {
            throw std::runtime_error("boom");
        }
    });
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "error=callback extdoneproc raised: boom");
    EXPECT_EQ(host.cmd("command=wait;timeout=0").text, "error=callback extdoneproc raised: boom");
    EXPECT_EQ(host.cmd("command=started").text, "value=0");
    EXPECT_EQ(EngineHost::recording().events.back(), "done");
    EngineHost::setHook(nullptr);
    ASSERT_EQ(host.cmd("command=start;length=1024").rc, 1);  // clears the failure
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");

    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=1;file2file=1;samplerate=48000;force=1" +
                       EngineHost::procs()).rc, 1);
    int calls = 0;
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "post" && ++calls == 1) {
            throw 42;
        }
    });
    ASSERT_EQ(host.loadMem(0, std::vector<double>(5000, 0.1)).rc, 1);
    EXPECT_EQ(host.cmd("command=start").text, "error=callback extpostvstproc raised: unknown exception");
    ASSERT_EQ(host.loadMem(0, std::vector<double>(5000, 0.1)).rc, 1);
    EXPECT_EQ(host.cmd("command=start").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
}

TEST(EngineFileToFile, EveryStartRunsJustItsOwnBlocksOnTheSetUpsEngineThread)
{
    // Runs that end naturally, by a stop from a callback, and a start straight after that stop: each
    // start makes exactly its own blocks' calls, all on the one engine thread of the set-up.
    EngineHost host;
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=1;file2file=1;samplerate=48000;force=1" +
                       EngineHost::procs()).rc, 1);
    bool stopAtPost = false;
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "post" && std::exchange(stopAtPost, false)) {
            EXPECT_EQ(host.cmd("command=stop").rc, 1);
        }
    });
    struct Run {
        int samples;
        bool stopped;
        long blocks;
    };
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id engine;
    for (const Run& run : {Run{5000, false, 5}, Run{5000, true, 1}, Run{3000, false, 3}, Run{1024, true, 1},
                           Run{2048, false, 2}}) {
        EngineHost::clearRecording();
        ASSERT_EQ(host.loadMem(0, std::vector<double>(static_cast<std::size_t>(run.samples), 0.1)).rc, 1);
        stopAtPost = run.stopped;
        ASSERT_EQ(host.cmd("command=start").rc, 1) << run.samples;
        const Recording r = EngineHost::recording();
        EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "pre"), run.blocks) << run.samples;
        EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "post"), run.blocks) << run.samples;
        for (const std::thread::id& thread : r.threads) {
            engine = engine == std::thread::id() ? thread : engine;
            EXPECT_EQ(thread, engine) << run.samples;
        }
    }
    EXPECT_NE(engine, caller);
    EngineHost::setHook(nullptr);
}

class EngineStress : public ::testing::TestWithParam<int> {};

TEST_P(EngineStress, StartPauseStopCyclesNeverHang)
{
    // A block every 1.07 ms: commands meet the engine at every place of a block, and an engine thread
    // that a loaded machine slows down still leaves the block lock free between blocks now and then.
    const int threads = GetParam();
    EngineHost host(engineConfig("Clock=fast\nSpeed=10\n", threads));
    ASSERT_EQ(host.cmd(kRunInit).rc, 1);
    // Aborts a run that hangs; ends with the test however it ends, also at a failed assertion.
    struct Watchdog {
        std::atomic<bool> finished{false};
        std::thread thread{[this] {
            for (int i = 0; i < 1000 && !finished; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!finished) {
                ADD_FAILURE() << "start/pause/stop cycles hang";
                std::abort();
            }
        }};
        ~Watchdog()
        {
            finished = true;
            thread.join();
        }
    } watchdog;
    std::vector<double> data(700, 0.1);
    for (int cycle = 0; cycle < 40; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        EngineHost::clearRecording();
        ASSERT_EQ(host.loadMem(0, data, ";loopcount=0").rc, 1);
        Reply r = host.cmd("command=start");
        ASSERT_EQ(r.rc, 1) << r.text;
        if (cycle % 3 == 0) {
            r = host.cmd("command=pause;value=1");
            ASSERT_EQ(r.rc, 1) << r.text;
            std::size_t n = events();
            EXPECT_EQ(host.cmd("command=wait;timeout=1").text, "ended=0");
            EXPECT_EQ(events(), n);
            r = host.cmd("command=pause;value=0");
            ASSERT_EQ(r.rc, 1) << r.text;
        }
        host.cmd("command=wait;timeout=" + std::to_string(cycle % 4));
        r = host.cmd(cycle % 5 == 0 ? "command=cleardata" : "command=trackload");
        ASSERT_EQ(r.rc, 1) << r.text;
        r = host.cmd("command=stop");
        ASSERT_EQ(r.rc, 1) << r.text;
        std::size_t n = events();
        EXPECT_EQ(host.cmd("command=wait;timeout=2").text, "ended=1");
        EXPECT_EQ(events(), n);
    }
}

TEST_P(EngineStress, CommandsGetTheBlockLockWhileTheFreeClockRunsFlatOut)
{
    // The engine thread takes the block lock again right after each block; a waiting command still gets
    // it before the next block, so it is served far within the time-out however fast the blocks come.
    EngineHost host(engineConfig("Clock=free\n", GetParam()));
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0,1;input=0,1,5;samplerate=48000").rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(700, 0.1), ";loopcount=0").rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    double slowest = 0;
    for (int round = 0; round < 20; ++round) {
        for (const char* command : {"command=cleardata", "command=pause;value=1", "command=pause;value=0"}) {
            const auto t0 = Clock::now();
            Reply r = host.cmd(command);
            slowest = std::max(slowest, msSince(t0));
            ASSERT_EQ(r.rc, 1) << command << ": " << r.text;
        }
    }
    EXPECT_LT(slowest, 1000.0) << "half the block lock's time-out";
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
}

INSTANTIATE_TEST_SUITE_P(Threads, EngineStress, ::testing::Values(1, 2));

// The engine library is loaded and unloaded at run time: it holds no thread-local storage, whose blocks in
// every thread that touched them would outlive the library as stale ranges.
TEST(EngineLibrary, HoldsNoThreadLocalStorage)
{
    EngineHost host;
    struct Found {
        bool library = false;
        bool tls = false;
    } found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<Found*>(data);
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.ends_with("/MurvaneVX.so")) {
                found.library = true;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    found.tls = found.tls || info->dlpi_phdr[i].p_type == PT_TLS;
                }
            }
            return 0;
        },
        &found);
    ASSERT_TRUE(found.library);
    EXPECT_FALSE(found.tls);
}

}  // namespace
}  // namespace vorlix::soundengine::test
