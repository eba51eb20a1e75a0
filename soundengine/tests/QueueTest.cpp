// Track queues: placement on the sample clock, loops, gains, notifications, natural end, stop and pause.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

namespace vorlix::soundengine::test {
namespace {

// Init for the queue tests: the simulated driver at 48 kHz, outputs 0 and 1, input 0,
// notifications from track 0 and the recording procedures.
const std::string kQueueInit =
    "command=init;driver=Simulation;output=0,1;input=0;samplerate=48000;datanotifytrack=0" + EngineHost::procs();

// How many times the named callback appears in the recorded event list.
int count(const Recording& r, const std::string& event)
{
    return static_cast<int>(std::count(r.events.begin(), r.events.end(), event));
}

TEST(EngineQueues, EntriesFollowEachOtherAndNotifyAfterDone)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    std::vector<double> ones(100, 1.0), twos(50, 2.0);
    // Offsets count from the end of the entry before, or from the start for the first entry. The
    // ones play at 1000 to 1099, and the twos, with offset 0, follow straight after at 1100 to
    // 1149.
    ASSERT_EQ(host.loadMem(0, ones, ";offset=1000").rc, 1);
    ASSERT_EQ(host.loadMem(0, twos, ";offset=0").rc, 1);
    // trackload lists the queued entries per track: two on track 0 and none on track 1.
    EXPECT_EQ(host.cmd("command=trackload").text, "value=2,0");
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    // After a natural end the engine counts as stopped.
    EXPECT_EQ(host.cmd("command=started").text, "value=0");
    Recording r = EngineHost::recording();
    ASSERT_EQ(r.pre.size(), 2u);
    ASSERT_EQ(r.pre[0].size(), 3u * 512);  // natural end after block 2
    for (std::size_t t = 0; t < r.pre[0].size(); ++t) {
        float expected = (t >= 1000 && t < 1100) ? 1.0f : (t >= 1100 && t < 1150) ? 2.0f : 0.0f;
        ASSERT_EQ(r.pre[0][t], expected) << t;
    }
    // Both entries end in block 2 (samples 1024 to 1535), so both notifications follow that
    // block's done, after all four engine callbacks.
    const std::vector<std::string> lastBlock(r.events.end() - 7, r.events.end());
    EXPECT_EQ(lastBlock, (std::vector<std::string>{"pre", "post", "recpre", "recpost", "done", "notify", "notify"}));
    EXPECT_EQ(count(r, "notify"), 2);
    // Played entries leave the queue.
    EXPECT_EQ(host.cmd("command=trackload").text, "value=0,0");
}

TEST(EngineQueues, EndlessLoopPlaysAfterItsOffsetOnly)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    std::vector<double> ramp(200);
    std::iota(ramp.begin(), ramp.end(), 0.0);
    // The ramp 0 to 199 starts at sample 300, and loopcount=0 repeats it without end.
    ASSERT_EQ(host.loadMem(1, ramp, ";offset=300;loopcount=0").rc, 1);
    std::vector<double> behind(10, 9.0);
    ASSERT_EQ(host.loadMem(1, behind).rc, 1);  // behind an endless loop: never plays
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    // Let at least eight blocks play, however slowly this machine runs the engine thread.
    auto played = [] {
        const Recording now = EngineHost::recording();
        // Samples recorded so far on track 1, or 0 before any block.
        return now.pre.size() > 1 ? now.pre[1].size() : std::size_t{0};
    };
    for (int i = 0; i < 1000 && played() < 4096u; ++i) {
        // Every timed wait must find the run still going.
        EXPECT_EQ(host.cmd("command=wait;timeout=10").text, "ended=0");
    }
    // Both entries stay queued, because the loop never finishes and the entry behind it never
    // starts.
    EXPECT_EQ(host.cmd("command=trackload").text, "value=0,2");
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    Recording r = EngineHost::recording();
    ASSERT_GE(r.pre[1].size(), 4096u);
    for (std::size_t t = 0; t < r.pre[1].size(); ++t) {
        // Silence up to 300, then (t − 300) mod 200: for example 0 at 500 and 199 at 699.
        float expected = t < 300 ? 0.0f : static_cast<float>((t - 300) % 200);
        ASSERT_EQ(r.pre[1][t], expected) << t;
    }
    EXPECT_EQ(count(r, "notify"), 0);  // notifications come from track 0 only
}

TEST(EngineQueues, GainIsAppliedInDoubleThenStoredAsFloat)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    // Ten samples of 0.5 with gain 0.25, played three times, give 30 samples of 0.125.
    ASSERT_EQ(host.loadMem(0, std::vector<double>(10, 0.5), ";gain=0.25;loopcount=3").rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    for (std::size_t t = 0; t < 30; ++t) {
        EXPECT_EQ(r.pre[0][t], 0.125f);
    }
    // After the three passes the track is silent.
    EXPECT_EQ(r.pre[0][30], 0.0f);
    EXPECT_EQ(count(r, "notify"), 3);  // one per loop pass
}

TEST(EngineQueues, StopStartAndPausePlaceDataAtTheNextBlock)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    // A single sample, so the run ends by itself after one block.
    ASSERT_EQ(host.loadMem(0, {1.0}).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    // The recording keeps the samples of every run, so this first run's length, 512, is where the
    // next run begins in the arrays.
    std::size_t clock = EngineHost::recording().pre[0].size();
    ASSERT_EQ(clock, 512u);
    // Offset 10 counts from the next run's first block, so the 5.0 lands at 512 + 10 = 522.
    ASSERT_EQ(host.loadMem(0, {5.0}, ";offset=10").rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    ASSERT_EQ(r.pre[0].size(), 1024u);
    EXPECT_EQ(r.pre[0][clock + 10], 5.0f);
    // The earlier 1.0 entry was not played again, and the 5.0 appears once.
    EXPECT_EQ(std::count(r.pre[0].begin(), r.pre[0].end(), 5.0f), 1);

    // Pause in an endless run, clear, reload at offset 0: the data starts with the first block after the pause.
    ASSERT_EQ(host.loadMem(0, std::vector<double>(64, 1.0), ";loopcount=0").rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    // Polls past the 1024 samples already recorded, so at least one block of the endless run has
    // played.
    while (EngineHost::recording().pre[0].size() <= 1024) {
        host.cmd("command=wait;timeout=1");
    }
    ASSERT_EQ(host.cmd("command=pause;value=1").rc, 1);
    // Recorded length at the pause, which is the first sample the next block will fill.
    std::size_t paused = EngineHost::recording().pre[0].size();
    // A paused run neither ends nor records blocks for 20 ms.
    EXPECT_EQ(host.cmd("command=wait;timeout=20").text, "ended=0");
    EXPECT_EQ(EngineHost::recording().pre[0].size(), paused);  // no blocks while paused
    // cleardata drops the endless loop, so the run can end once the three new samples have played.
    ASSERT_EQ(host.cmd("command=cleardata").rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(3, 7.0)).rc, 1);
    ASSERT_EQ(host.cmd("command=pause;value=0").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    r = EngineHost::recording();
    ASSERT_GE(r.pre[0].size(), paused + 512);
    EXPECT_EQ(r.pre[0][paused - 1], 1.0f);
    // The 7s start at the first sample after the pause, although they were queued with offset 0
    // while paused.
    EXPECT_EQ(r.pre[0][paused], 7.0f);
    EXPECT_EQ(r.pre[0][paused + 2], 7.0f);
    EXPECT_EQ(r.pre[0][paused + 3], 0.0f);
}

TEST(EngineQueues, AnEntryQueuedWhileTheLastOneEndsInTheBlockInFlightPlaysWhole)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(100, 1.0)).rc, 1);
    // The first block's pre-plug-in call waits until a second entry has been queued: the first entry
    // still counts as playing, but its end (sample 100) has already been pulled.
    std::atomic<int> stage{0};
    // Holds the engine thread in the first block's pre callback until the test has queued the
    // second entry. Later calls pass straight through because stage is no longer 0.
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "pre" && stage == 0) {
            stage = 1;
            while (stage != 2) {
                std::this_thread::yield();
            }
        }
    });
    // A length of 2048 gives four blocks even after the queue runs empty.
    ASSERT_EQ(host.cmd("command=start;length=2048").rc, 1);
    while (stage != 1) {
        std::this_thread::yield();
    }
    std::vector<double> second(100, 2.0);
    // Queued while block 0, which already holds the first entry's last sample, is still in flight.
    ASSERT_EQ(host.loadMem(0, second).rc, 1);
    // Lets block 0 go on.
    stage = 2;
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    ASSERT_EQ(r.pre[0].size(), 2048u);
    for (std::size_t t = 0; t < r.pre[0].size(); ++t) {
        // The second entry plays whole from the start of block 1 at sample 512, not in the unused
        // part of block 0.
        float expected = t < 100 ? 1.0f : (t >= 512 && t < 612) ? 2.0f : 0.0f;
        ASSERT_EQ(r.pre[0][t], expected) << t;
    }
    // Each entry notifies once, in the block that played its last sample.
    std::vector<std::string> blocks;
    for (const std::string& e : r.events) {
        if (e == "pre" || e == "notify") {
            blocks.push_back(e);
        }
    }
    // Block 0 notifies for the first entry and block 1 for the second, while the last two blocks
    // play silence.
    EXPECT_EQ(blocks, (std::vector<std::string>{"pre", "notify", "pre", "notify", "pre", "pre"}));
}

TEST(EngineQueues, HugeOffsetsAndLengthsStayOnTheClock)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    // A first run of one block moves the clock to 512.
    ASSERT_EQ(host.cmd("command=start;length=512").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    // The clock now stands at 512: the largest length must not wrap round to "no length".
    ASSERT_EQ(host.cmd("command=start;length=9223372036854775807").rc, 1);
    // The run goes on instead of ending at once.
    EXPECT_EQ(host.cmd("command=wait;timeout=20").text, "ended=0");
    EXPECT_EQ(host.cmd("command=started").text, "value=1");
    ASSERT_EQ(host.cmd("command=stop").rc, 1);

    // Each offset is allowed, but together they would run past the sample clock's range.
    std::vector<double> data(4, 1.0);
    // An offset of 2^60 samples.
    const std::string far = ";offset=" + std::to_string(int64_t{1} << 60);
    for (int i = 0; i < 3; ++i) {
        // Three such offsets are accepted, and the last of them ends just past 3·2^60 samples.
        EXPECT_EQ(host.loadMem(1, data, far).rc, 1) << i;
    }
    // A fourth would end just past 4·2^60 and is refused.
    Reply refused = host.loadMem(1, data, far);
    EXPECT_EQ(refused.text, "error='offset' or 'loopcount' too large");
    // 2^58 passes of four samples, queued behind the three entries, would also end past 4·2^60 and
    // get the same error.
    EXPECT_EQ(host.loadMem(1, data, ";loopcount=" + std::to_string(int64_t{1} << 58)).text,
              "error='offset' or 'loopcount' too large");
    // The refused entries were not queued, so three remain on track 1.
    EXPECT_EQ(host.cmd("command=trackload").text, "value=0,3");
}

TEST(EngineQueues, LengthEndsAfterTheBlockHoldingItsLastSample)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kQueueInit).rc, 1);
    // The last of 1025 samples, index 1024, lies in block 2 (1024 to 1535), so the run lasts three
    // blocks.
    ASSERT_EQ(host.cmd("command=start;length=1025").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    EXPECT_EQ(EngineHost::recording().pre[0].size(), 3u * 512);
    // length=0 means the run has no end.
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    // A second start while running is refused.
    EXPECT_EQ(host.cmd("command=start").text, "error=already started");
    EXPECT_EQ(host.cmd("command=wait;timeout=20").text, "ended=0");
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
    // Stopping an engine that is already stopped still succeeds.
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
}

}  // namespace
}  // namespace vorlix::soundengine::test
