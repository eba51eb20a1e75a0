// The configuration file, scenes, fault switches and the test-only SimControl calls (state, log, taps).
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <cstring>
#include <functional>
#include <iterator>

namespace vorlix::soundengine::test {
namespace {

std::vector<char> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each configuration below is expected to be refused: init answers rc 0 with a reply starting with
// the file's error prefix, and the engine stays uninitialized. The same host is reused for every
// string.
TEST(EngineConfig, FaultyFileRefusesCommandsUntilFixed)
{
    EngineHost host;
    const std::string bad[] = {
        "[Engine]\nClock=free\n[Outputs]\n0=Left;Right\n",
        "[Engine]\nClock=free\n[Outputs]\n0=Left\n1=LEFT\n",
        "[Engine]\nClock=free\n[Outputs]\n0= Left\n",
        "[Engine]\nClock=sometimes\n",
        "[Engine]\nBufferSize=8\n",
        "[Engine]\nScene=Missing\n",
        "[Engine]\nClock=free\n[In:Electrode 1]\nSources=Nowhere:0\n",
        "[Engine]\nClock=free\n[In:Reference Mic]\nCalibrator=always\n",
    };
    for (const std::string& ini : bad) {
        host.writeConfig(ini);
        // force=1 is kept on every attempt so that each pass runs a fresh init against the newly
        // written file.
        Reply r = host.cmd("command=init;driver=Simulation;output=0;samplerate=48000;force=1");
        EXPECT_EQ(r.rc, 0) << ini;
        // rfind with a start position of 0 can only match at index 0, so this is a prefix test on
        // the reply.
        EXPECT_EQ(r.text.rfind("error=MurvaneVX.ini: ", 0), 0u) << r.text;
        // While the file is faulty, other commands are expected to answer with the exact error
        // text init gave, and initialized stays 0. Stop is still expected to return rc 1.
        EXPECT_EQ(host.cmd("command=getdrivers").text, r.text);
        EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0");
        EXPECT_EQ(host.cmd("command=stop").rc, 1);
    }
    // Once a valid file is written, init is expected to succeed without force. The channel names
    // then come from the [Outputs] and [Inputs] sections, and BufferSize=100 is reported as
    // bufsize.
    host.writeConfig("[Engine]\nClock=free\nBufferSize=100\n[Outputs]\n0=Out A\n[Inputs]\n3=Mic B\n[In:Mic B]\n"
                     "Role=microphone\nSources=Out A:0\n");
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=0;samplerate=48000").rc, 1);
    EXPECT_EQ(host.cmd("command=getchannels").text, "input=Mic B;output=Out A");
    EXPECT_EQ(host.cmd("command=getproperties").text, "bufsize=100");
}

TEST(EngineConfig, SceneOverridesApplyAtTheNextInit)
{
    EngineHost host("[Engine]\nClock=free\n[Scene Short]\nWorld.DeviceLatency=10\nEngine.BufferSize=256\n");
    const std::string init = "command=init;driver=Simulation;output=0;input=0;samplerate=48000;copyout2in=1;force=1" +
                             EngineHost::procs();
    // The first pass runs with no scene and the second with "Short". The scene is chosen before
    // init, and state is expected to name it only after the init that applies it.
    for (const std::string scene : {"", "Short"}) {
        if (!scene.empty()) {
            ASSERT_EQ(host.sim("command=scene;name=" + scene).rc, 1);
        }
        EngineHost::clearRecording();
        ASSERT_EQ(host.cmd(init).rc, 1);
        EXPECT_EQ(valueOf(host.sim("command=state").text, "scene"), scene);
        // An impulse of 0.5 at sample 100, looped back by copyout2in=1. The recorded peak is
        // expected at 164 by default, 64 samples late, and at 110 under the scene's
        // World.DeviceLatency=10.
        std::vector<double> x(101, 0.0);
        x[100] = 0.5;
        ASSERT_EQ(host.loadMem(0, x).rc, 1);
        ASSERT_EQ(host.cmd("command=start;length=1024").rc, 1);
        ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
        Recording r = EngineHost::recording();
        auto peak = std::max_element(r.recPre[0].begin(), r.recPre[0].end()) - r.recPre[0].begin();
        EXPECT_EQ(peak, scene.empty() ? 164 : 110);
        // doneFrames is expected to follow the buffer size: 512 by default, and 256 from the
        // scene's Engine.BufferSize=256.
        EXPECT_EQ(r.doneFrames, scene.empty() ? 512 : 256);
    }
}

TEST(EngineConfig, DeviceFaultsShowInTheirBlocks)
{
    struct Case {
        std::string fault;
        std::function<void(const Recording&)> check;
    };
    // Each fault runs on a fresh host with three outputs and two inputs. The host plays 600
    // samples of 0.5 on track 2 and runs 2048 frames, which is four blocks of 512, so
    // block-indexed checks step by 512.
    const Case cases[] = {
        {"droprec=1-2",
         [](const Recording& r) {
             // With droprec=1-2, two of the four blocks are expected to reach done and recpost,
             // while recpre still sees all four.
             EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "done"), 2);
             EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "recpost"), 2);
             EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "recpre"), 4);
         }},
        {"clipin=1",
         [](const Recording& r) {
             // clipin=1 is expected to force the first sample of each of the four blocks on input
             // 1 to 1.0 and to leave input 0 at 0.0.
             for (std::size_t k = 0; k < 4; ++k) {
                 EXPECT_EQ(r.recPre[1][k * 512], 1.0f);
             }
             EXPECT_EQ(r.recPre[0][1024], 0.0f);
         }},
        {"clipout=1",
         [](const Recording& r) {
             EXPECT_EQ(r.post[1][512], 1.5f);
             EXPECT_EQ(r.pre[1][512], 0.0f);
         }},
        {"zeroin=0",
         [](const Recording& r) {
             // zeroin=0 is expected to silence input 0 for the whole run while input 1 still
             // carries signal.
             EXPECT_TRUE(std::all_of(r.recPre[0].begin(), r.recPre[0].end(), [](float v) { return v == 0.0f; }));
             EXPECT_FALSE(std::all_of(r.recPre[1].begin(), r.recPre[1].end(), [](float v) { return v == 0.0f; }));
         }},
        {"trigoff=1",
         [](const Recording& r) {
             EXPECT_TRUE(std::all_of(r.recPre[0].begin(), r.recPre[0].end(), [](float v) { return v == 0.0f; }));
         }},
    };
    for (const Case& c : cases) {
        EngineHost host;
        ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0,1,2;input=0,1;samplerate=48000" +
                           EngineHost::procs()).rc, 1);
        ASSERT_EQ(host.sim("command=fault;" + c.fault).rc, 1) << c.fault;
        ASSERT_EQ(host.loadMem(2, std::vector<double>(600, 0.5)).rc, 1);
        ASSERT_EQ(host.cmd("command=start;length=2048").rc, 1);
        ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
        SCOPED_TRACE(c.fault);
        c.check(EngineHost::recording());
    }
    EngineHost host;
    // Each malformed fault request is expected to be refused with rc 0: an out-of-range jitter, a
    // reversed range, an unknown key, an empty list entry and a clear with a value.
    for (const char* bad : {"command=fault;trigjitter=1000", "command=fault;droprec=5-2", "command=fault;bogus=1",
                            "command=fault;xrun=1,,2", "command=fault;clear=2"}) {
        EXPECT_EQ(host.sim(bad).rc, 0) << bad;
    }
}

TEST(EngineSimControl, StateLogDataAndTaps)
{
    EngineHost host;
    // Before any init, state reports -1 for clock and block, no xruns and an empty scene.
    EXPECT_EQ(host.sim("command=state").text, "clock=-1;block=-1;started=0;paused=0;xruns=0;dry=0;scene=");
    ASSERT_EQ(host.sim("command=logclear").rc, 1);
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0,1;input=5;samplerate=48000" + EngineHost::procs())
                  .rc, 1);
    const std::string dir = EngineHost::tempDir();
    ASSERT_EQ(host.sim("command=tap;output=Speaker Left;file=" + dir + "/out.f32").rc, 1);
    ASSERT_EQ(host.sim("command=tap;input=Reference Mic;file=" + dir + "/in.f32").rc, 1);
    EXPECT_EQ(host.sim("command=tap;input=Probe Left;file=" + dir + "/x.f32").rc, 0);  // not in the set-up
    std::vector<double> data = {0.0, 0.5, -0.25, 0.0};
    ASSERT_EQ(host.loadMem(0, data, ";gain=2").rc, 1);
    // Three identical non-blocking waits are expected to fold into a single log line ending "x3".
    for (int i = 0; i < 3; ++i) {
        host.cmd("command=wait;timeout=0");
    }
    ASSERT_EQ(host.cmd("command=start;length=1024").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    // After 1024 frames in blocks of 512, clock is expected at 1024 and block at 2, with started
    // back at 0 after the natural end.
    EXPECT_EQ(host.sim("command=state").text, "clock=1024;block=2;started=0;paused=0;xruns=0;dry=1;scene=");
    ASSERT_EQ(host.sim("command=tap;output=Speaker Left;on=0").rc, 1);
    ASSERT_EQ(host.sim("command=tap;input=Reference Mic;on=0").rc, 1);

    std::string log = host.sim("command=log").text;
    // nz=1-2 is the range of non-zero samples in data, indices 1 and 2.
    EXPECT_NE(log.find("loadmem track=0 #n=4 #peak=0.500000 #nz=1-2 #hash="), std::string::npos) << log;
    EXPECT_NE(log.find("| wait;timeout=0 x3"), std::string::npos) << log;
    EXPECT_NE(log.find("| start"), std::string::npos);
    EXPECT_NE(log.find("| natural end"), std::string::npos);
    EXPECT_NE(log.find("| dry track=0"), std::string::npos);
    // A log entry begins with its sequence number, which runs up to the first space. The number is
    // therefore cut from the start of the loadmem line, and when no newline precedes that line it
    // starts at index 0.
    std::size_t at = log.find("loadmem track=0");
    std::size_t lineStart = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    std::string seq = log.substr(lineStart, log.find(' ', lineStart) - lineStart);
    // logdata writes the entry's samples as raw doubles. Four samples give 32 bytes, and these
    // must equal the unscaled data byte for byte.
    ASSERT_EQ(host.sim("command=logdata;seq=" + seq + ";file=" + dir + "/data.f64").rc, 1);
    std::vector<char> bytes = readFile(dir + "/data.f64");
    ASSERT_EQ(bytes.size(), sizeof(double) * 4);
    EXPECT_EQ(std::memcmp(bytes.data(), data.data(), bytes.size()), 0);
    // Entry 1 is expected to carry no data, so logdata refuses it.
    EXPECT_EQ(host.sim("command=logdata;seq=1;file=" + dir + "/none.f64").rc, 0);
    // With max=1 exactly one entry is returned, and it is expected to have no newline.
    EXPECT_EQ(host.sim("command=log;from=1;max=1").text.find('\n'), std::string::npos);

    std::vector<char> out = readFile(dir + "/out.f32");
    // Each tap file holds one float32 per frame, so 1024 frames make 4096 bytes.
    ASSERT_EQ(out.size(), 1024 * sizeof(float));
    std::vector<float> y(1024);
    std::memcpy(y.data(), out.data(), out.size());
    EXPECT_EQ(y[1], 1.0f);
    EXPECT_EQ(y[2], -0.5f);
    std::vector<char> in = readFile(dir + "/in.f32");
    ASSERT_EQ(in.size(), 1024 * sizeof(float));
    std::vector<float> x(1024);
    std::memcpy(x.data(), in.data(), in.size());
    // The input tap is expected to match the recorded pre-processing input of channel 0 sample for
    // sample.
    EXPECT_EQ(x, EngineHost::recording().recPre[0]);
}

}  // namespace
}  // namespace vorlix::soundengine::test
