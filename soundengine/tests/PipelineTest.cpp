// The block pipeline: plug-in order, volume, mute, ramp, routes, decimation and callback order and threads.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vorlix::soundengine::test {
namespace {

// Builds the init command these tests share: the simulated driver at 48 kHz with outputs and
// inputs 0 and 1, notifications from track 0 and the recording procedures from procs(), followed
// by extra, which callers begin with a semicolon as in ";ramplen=100".
std::string init(const std::string& extra)
{
    return "command=init;driver=Simulation;output=0,1;input=0,1;samplerate=48000;datanotifytrack=0" +
           EngineHost::procs() + extra;
}

std::string plugin(const std::string& kind)
{
    return EngineHost::testPlugin(kind);
}

TEST(EnginePipeline, VolumeThenPluginsByPositionThenPost)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(init("")).rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("gain") + ";input=0;position=3").rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("add") + ";output=0;position=1").rc, 1);
    // A second plug-in at output 0, position 1 is refused, so a slot holds one plug-in.
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("add") + ";output=0;position=1").rc, 0);
    // Naming an input beside the output is refused, with or without type=input.
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("add") + ";output=0;input=1;position=2").rc, 0);
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("add") + ";output=1;input=0;position=2;type=input").rc, 0);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(600, 1.0)).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    // pre holds the track data before any processing, so it keeps the loaded 1.0. The two runs
    // give 2.2 at volume 1 and 1.2 at volume 0.5, which fits 2·v·x + 0.2. The volume scales the
    // sample first, and the 0.2 added later is not scaled.
    EXPECT_EQ(r.pre[0][0], 1.0f);
    EXPECT_FLOAT_EQ(r.post[0][0], 2.2f);
    // Output 1 had no track data, and the load refused for it left nothing there, so it stays
    // silent.
    EXPECT_FLOAT_EQ(r.post[1][0], 0.0f);

    // Stop before changing the volume, and clear the recording so the second run's samples start
    // again at index 0.
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    EngineHost::clearRecording();
    ASSERT_EQ(host.cmd("command=volume;value=0.5").rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(600, 1.0)).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    r = EngineHost::recording();
    EXPECT_EQ(r.pre[0][0], 1.0f);
    EXPECT_FLOAT_EQ(r.post[0][0], 1.2f);
}

TEST(EnginePipeline, MuteLatchesAtTheNextBlockAndRampScalesTheStart)
{
    EngineHost host;
    // ramplen=100 scales the first 100 output samples of the run, which is checked sample by
    // sample below.
    ASSERT_EQ(host.cmd(init(";ramplen=100")).rc, 1);
    // loopcount=0 repeats the 64 ones without end, so the run stops only on command.
    ASSERT_EQ(host.loadMem(0, std::vector<double>(64, 1.0), ";loopcount=0").rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    // Poll until the first block is recorded. The reply is ignored because this run never ends by
    // itself.
    while (EngineHost::recording().post.empty()) {
        host.cmd("command=wait;timeout=1");
    }
    ASSERT_EQ(host.cmd("command=pause;value=1").rc, 1);
    // The post length at the pause is the first sample the next block will fill, and at least one
    // full 512-frame block must lie before it.
    std::size_t paused = EngineHost::recording().post[0].size();
    ASSERT_GE(paused, 512u);
    // The mute for channel 0 is set while paused, so it must start exactly at sample paused. There
    // post is 0 while pre still holds 1.0, so the mute acts after the pre stage.
    ASSERT_EQ(host.cmd("command=channelmute;value=1,0").rc, 1);
    ASSERT_EQ(host.cmd("command=pause;value=0").rc, 1);
    // At least one block after the pause, however slowly the engine thread runs here.
    for (int i = 0; i < 1000 && EngineHost::recording().post[0].size() <= paused; ++i) {
        ASSERT_EQ(host.cmd("command=wait;timeout=5").rc, 1);
    }
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    Recording r = EngineHost::recording();
    ASSERT_GT(r.post[0].size(), paused);
    ASSERT_GT(r.pre[0].size(), paused);
    for (std::size_t i = 0; i < 100; ++i) {
        // Sample i of the ramp is i/100, so sample 0 is silent and sample 100 is the first at full
        // level.
        EXPECT_FLOAT_EQ(r.post[0][i], static_cast<float>(i / 100.0)) << i;
    }
    EXPECT_EQ(r.post[0][100], 1.0f);
    EXPECT_EQ(r.post[0][paused - 1], 1.0f);
    EXPECT_EQ(r.post[0][paused], 0.0f);
    EXPECT_EQ(r.pre[0][paused], 1.0f);
}

TEST(EnginePipeline, RoutesArriveOneBlockLate)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(init(";copyout2in=1")).rc, 1);
    // Ties input 0 to track 1. With copyout2in the outputs come back on the inputs 64 frames
    // later.
    ASSERT_EQ(host.cmd("command=iostatus;input=0;track=1").rc, 1);
    std::vector<double> impulse(101, 0.0);
    // A single 0.5 impulse at sample 100 of track 0, so its arrival can be found as the peak.
    impulse[100] = 0.5;
    ASSERT_EQ(host.loadMem(0, impulse).rc, 1);
    // A fixed length keeps the run going past the end of the 101-sample track until the routed
    // copy has come back.
    ASSERT_EQ(host.cmd("command=start;length=3000").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    // Index of the first largest sample.
    auto peak = [](const std::vector<float>& v) {
        return std::max_element(v.begin(), v.end()) - v.begin();
    };
    EXPECT_EQ(peak(r.recPre[0]), 164);             // device latency 64
    EXPECT_EQ(peak(r.recPre[1]), 164 + 512 + 64);  // next block's track 1, then the latency again
    EXPECT_EQ(r.recPre[1][740], 0.5f);
}

TEST(EnginePipeline, DecimationPicksEveryDthSample)
{
    EngineHost host;
    // One output and one input, recordings decimated by 4, outputs looped back to inputs.
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=0;samplerate=48000;recdownsamplefactor=4;"
                       "copyout2in=1" + EngineHost::procs()).rc, 1);
    // A block is 512 frames, so each decimated recording block holds 512/4 = 128 frames.
    EXPECT_EQ(host.cmd("command=getproperties").text, "bufsize=512");
    // Zeros up to sample 936, then 0.9 for samples 937 to 952.
    std::vector<double> pulse(937 + 16, 0.0);
    std::fill(pulse.begin() + 937, pulse.end(), 0.9);
    ASSERT_EQ(host.loadMem(0, pulse).rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=2048").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    EXPECT_EQ(r.doneFrames, 128);
    std::vector<int> nonzero;
    for (std::size_t j = 0; j < r.done[0].size(); ++j) {
        if (r.done[0][j] != 0.0f) {
            nonzero.push_back(static_cast<int>(j));
        }
    }
    // Looped back 64 frames late, the pulse lies at input samples 1001 to 1016. Decimated sample j
    // is input sample 4·j, so only j = 251 (1004) to 254 (1016) fall inside, while j = 250 (1000)
    // does not.
    EXPECT_EQ(nonzero, (std::vector<int>{251, 252, 253, 254}));
}

// Runs once for each callback thread count given below.
class EngineOrder : public ::testing::TestWithParam<int> {};

TEST_P(EngineOrder, CallbacksRunInBlockOrderOffTheCommandThread)
{
    const int threads = GetParam();
    EngineHost host("[Engine]\nClock=free\nCallbackThreads=" + std::to_string(threads) + "\n");
    ASSERT_EQ(host.cmd(init("")).rc, 1);
    for (int i = 0; i < 20; ++i) {
        // Twenty entries of 300 samples on track 0 make 6000 samples, which needs 12 blocks of 512
        // because 11 would hold only 5632.
        ASSERT_EQ(host.loadMem(0, std::vector<double>(300, 0.1)).rc, 1);
    }
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    std::set<std::thread::id> ids(r.threads.begin(), r.threads.end());
    // The recorded callbacks ran on exactly as many threads as configured, and none of them ran on
    // the thread sending the commands.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(threads));
    EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
    const int blocks = static_cast<int>(std::count(r.events.begin(), r.events.end(), "pre"));
    EXPECT_EQ(blocks, 12);  // 6000 samples
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "notify"), 20);
    // Per block: pre, post, recpre, recpost on the engine thread; done then its notifications.
    std::vector<std::string> engine, late;
    // Splits the events into the four engine callbacks of each block and the done/notify sequence,
    // keeping the order within each.
    for (const std::string& e : r.events) {
        (e == "done" || e == "notify" ? late : engine).push_back(e);
    }
    for (int k = 0; k < blocks; ++k) {
        // Each block's four engine callbacks come in this order and are not interleaved with the
        // next block's.
        std::vector<std::string> block(engine.begin() + 4 * k, engine.begin() + 4 * k + 4);
        EXPECT_EQ(block, (std::vector<std::string>{"pre", "post", "recpre", "recpost"})) << k;
    }
    // The done/notify sequence: each done followed by the notifications of its block.
    std::vector<int> perBlock;
    for (const std::string& e : late) {
        if (e == "done") {
            perBlock.push_back(0);
        } else {
            // A notification before the first done fails the test.
            ASSERT_FALSE(perBlock.empty());
            ++perBlock.back();
        }
    }
    std::vector<int> expected;
    for (int k = 0; k < blocks; ++k) {
        int64_t end = (k + 1) * 512;
        // Entry m ends at sample 300·m and notifies in the block k where 512·k < 300·m ≤
        // 512·(k+1), which gives floor((k+1)·512/300) minus floor(k·512/300), both capped at 20.
        // That is 1 for block 0 (300), 2 for block 1 (600, 900) and 20 − 18 = 2 for block 11.
        expected.push_back(static_cast<int>(std::min<int64_t>(end / 300, 20) - std::min<int64_t>(k * 512 / 300, 20)));
    }
    EXPECT_EQ(perBlock, expected);
}

// Runs once with a single callback thread and once with two.
INSTANTIATE_TEST_SUITE_P(Threads, EngineOrder, ::testing::Values(1, 2));

}  // namespace
}  // namespace vorlix::soundengine::test
