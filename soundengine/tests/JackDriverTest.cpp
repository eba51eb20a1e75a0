// The "JACK" driver against a private JACK server: channels, set-up and its refusals, blocks through the server.
#include "platform/testsupport/JackServer.h"
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace vorlix::soundengine::test {
namespace {

// 48000 matches the rate the private server is started with; a different rate is refused, as the
// refusal cases show.
const std::string kInit = "command=init;driver=jack;samplerate=48000";

class JackDriverTest : public ::testing::Test {
protected:
    // One server is shared by the whole suite. The tests below expect 8 capture ports, 4 playback
    // ports and a 256-frame period from it.
    static void SetUpTestSuite() { server = std::make_unique<platform::test::JackServer>("driver", 48000, 256, 8, 4); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override
    {
        // An empty message means the server is up. Otherwise `Required()` decides whether its
        // absence fails the test or skips it.
        if (const std::string problem = server->EnsureRunning(); !problem.empty()) {
            if (platform::test::JackServer::Required()) {
                FAIL() << problem;
            }
            GTEST_SKIP() << problem;
        }
        // The recording and the hook are process-wide, so each test starts with neither left over
        // from an earlier one.
        EngineHost::clearRecording();
        EngineHost::setHook(nullptr);
    }

    /// Connections of a port, as a client outside the engine sees them.
    static std::vector<std::string> connections(const std::string& port)
    {
        // This opens a separate client, as an outside observer would.
        std::vector<std::string> out;
        jack_status_t status{};
        // `JackNoStartServer` makes the observer fail rather than start a server of its own.
        jack_client_t* client = jack_client_open("vorlix-observer", JackNoStartServer, &status);
        // A failed open yields an empty list.
        if (!client) {
            return out;
        }
        if (jack_port_t* p = jack_port_by_name(client, port.c_str())) {
            if (const char** names = jack_port_get_all_connections(client, p)) {
                for (const char** n = names; *n; ++n) {
                    out.emplace_back(*n);
                }
                // The array from `jack_port_get_all_connections` must be released with
                // `jack_free`.
                jack_free(static_cast<void*>(names));
            }
        } else {
            // A missing port yields the marker "(no port)", which tells it apart from a port with
            // no connections.
            out.emplace_back("(no port)");
        }
        jack_client_close(client);
        return out;
    }

    static std::unique_ptr<platform::test::JackServer> server;
};

std::unique_ptr<platform::test::JackServer> JackDriverTest::server;

TEST_F(JackDriverTest, ServerPortsAreTheChannelsAndInitConnectsTheChosenOnes)
{
    EngineHost host;
    // JACK is listed as a driver even before any init.
    EXPECT_EQ(host.cmd("command=getdrivers").text, "driver=Simulation,JACK");
    const std::string ports =
        "input=system:capture_1,system:capture_2,system:capture_3,system:capture_4,system:capture_5,"
        "system:capture_6,system:capture_7,system:capture_8;"
        "output=system:playback_1,system:playback_2,system:playback_3,system:playback_4";
    EXPECT_EQ(host.cmd("command=getchannels;driver=JACK").text, ports);

    // Indices are zero-based hardware positions. output=1,3 gives out_1→playback_2 and
    // out_2→playback_4. input=0,6 gives in_2→capture_7.
    ASSERT_EQ(host.cmd(kInit + ";output=1,3;input=0,6;clientname=VorlixTest").rc, 1);
    // The block size reported is the server's period of 256 frames.
    EXPECT_EQ(host.cmd("command=getproperties").text, "bufsize=256");
    EXPECT_EQ(host.cmd("command=getchannels").text, ports);
    EXPECT_EQ(connections("VorlixTest:out_1"), std::vector<std::string>{"system:playback_2"});
    EXPECT_EQ(connections("VorlixTest:out_2"), std::vector<std::string>{"system:playback_4"});
    EXPECT_EQ(connections("VorlixTest:in_2"), std::vector<std::string>{"system:capture_7"});
    ASSERT_EQ(host.cmd("command=exit").rc, 1);
    // After `exit` the client and its ports are gone from the server.
    EXPECT_EQ(connections("VorlixTest:out_1"), std::vector<std::string>{"(no port)"});
}

TEST_F(JackDriverTest, RefusedInitsLeaveNoClientBehind)
{
    struct Case {
        std::string items;
        std::string error;
    };
    // Each refusal is checked in turn. 44100 does not match the server rate. Index 4 is out of
    // range with 4 playback ports, and index 8 with 8 capture ports. 256 is not a multiple of 3.
    // `copyout2in` is refused for JACK.
    const Case cases[] = {
        {"command=init;driver=JACK;samplerate=44100;output=0", "error=JACK runs at 48000 Hz, not 44100 Hz"},
        {kInit + ";output=4", "error='output' must list ascending, distinct hardware indices below 4"},
        {kInit + ";output=0;input=8", "error='input' must list ascending, distinct hardware indices below 8"},
        {kInit + ";output=0;recdownsamplefactor=3",
         "error=JACK period of 256 frames does not suit recdownsamplefactor 3"},
        {kInit + ";output=0;copyout2in=1", "error='copyout2in' needs the Simulation driver"},
    };
    EngineHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        EXPECT_EQ(host.cmd(c.items).text, c.error);
        EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0");
        // "Vorlix" is the client name used when init gives none; no port of it may remain after a
        // refusal.
        EXPECT_EQ(connections("Vorlix:out_1"), std::vector<std::string>{"(no port)"});
    }
}

// The engine's first output is looped back into its first input inside the server: a pulse queued at a known
// sample comes back whole, a whole number of periods later, and every block keeps the callback order.
TEST_F(JackDriverTest, BlocksTravelThroughTheServerInOrder)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kInit + ";output=0;input=0;datanotifytrack=0" + EngineHost::procs()).rc, 1);
    jack_status_t status{};
    // The patch client connects the engine's output to its own input and closes. The test relies
    // on that connection outlasting the patch client.
    jack_client_t* patch = jack_client_open("vorlix-patch", JackNoStartServer, &status);
    ASSERT_NE(patch, nullptr);
    ASSERT_EQ(jack_connect(patch, "Vorlix:out_1", "Vorlix:in_1"), 0);
    jack_client_close(patch);

    std::vector<double> pulse(20, 0.5);
    // The pulse starts at sample 3000. The 4000 zeros after it make the run at least 7020 samples,
    // enough for the pulse to come back.
    ASSERT_EQ(host.loadMem(0, pulse, ";offset=3000").rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(4000, 0.0)).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");

    const Recording r = EngineHost::recording();
    std::size_t blocks = 0;
    std::size_t i = 0;
    // The output side of a block may run ahead of the input side of earlier ones; each side keeps its order.
    std::vector<std::string> outputs, inputs;
    for (const std::string& e : r.events) {
        (e == "pre" || e == "post" ? outputs : inputs).push_back(e);
    }
    // The output side must strictly alternate pre, post; a trailing lone "pre" is tolerated.
    for (i = 0; i + 1 < outputs.size(); i += 2) {
        ASSERT_EQ(outputs[i], "pre");
        ASSERT_EQ(outputs[i + 1], "post");
    }
    // Each input block must be recpre, recpost, done, followed by any number of notify events.
    // `blocks` counts these triples.
    for (i = 0; i < inputs.size(); ++blocks) {
        ASSERT_EQ(inputs[i++], "recpre");
        ASSERT_EQ(inputs[i++], "recpost");
        ASSERT_EQ(inputs[i++], "done");
        while (i < inputs.size() && inputs[i] == "notify") {
            ++i;
        }
    }
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "notify"), 2);
    // Each done block carries exactly one 256-frame period.
    EXPECT_EQ(blocks * 256, r.done[0].size());
    EXPECT_GE(r.done[0].size(), 7000u);
    // Every callback must run on the same thread as the first one.
    EXPECT_TRUE(std::all_of(r.threads.begin(), r.threads.end(), [&](auto id) { return id == r.threads.front(); }));

    // The pulse must return a whole number of periods late, at most two (512 frames), and with all
    // 20 samples intact.
    const auto first = std::find(r.done[0].begin(), r.done[0].end(), 0.5f) - r.done[0].begin();
    const auto delay = first - 3000;
    EXPECT_EQ(delay % 256, 0) << first;
    EXPECT_GE(delay, 0);
    EXPECT_LE(delay, 2 * 256);
    EXPECT_EQ(std::count(r.done[0].begin(), r.done[0].end(), 0.5f), 20);
    ASSERT_EQ(host.cmd("command=exit").rc, 1);
}

// A pause makes no callbacks while the device keeps running; the run goes on after it. After "stop" no callback
// follows. The process callback's own time is there to read.
TEST_F(JackDriverTest, PauseAndStopHoldTheCallbacks)
{
    EngineHost host;
    // Before init, the load query reports that there is no set-up.
    EXPECT_EQ(host.sim("command=load").text, "error=no JACK set-up");
    ASSERT_EQ(host.cmd(kInit + ";output=0;input=0" + EngineHost::procs()).rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(100, 0.25), ";loopcount=0").rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    auto doneBlocks = [] {
        const Recording r = EngineHost::recording();
        return r.done.empty() ? std::size_t{0} : r.done[0].size() / 256;
    };
    // `wait` with a timeout answers "ended=0" while the run goes on. The loop stops once enough
    // blocks are done or the run has ended, and reports which.
    auto waitFor = [&](std::size_t blocks) {
        while (doneBlocks() < blocks && host.cmd("command=wait;timeout=5").text == "ended=0") {
        }
        return doneBlocks() >= blocks;
    };
    ASSERT_TRUE(waitFor(10));
    ASSERT_EQ(host.cmd("command=pause;value=1").rc, 1);
    const std::size_t paused = doneBlocks();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No done block may arrive during 100 ms of pause.
    EXPECT_EQ(doneBlocks(), paused);
    // A paused run still counts as started.
    EXPECT_EQ(host.cmd("command=started").text, "value=1");
    ASSERT_EQ(host.cmd("command=pause;value=0").rc, 1);
    ASSERT_TRUE(waitFor(paused + 10));
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    const std::size_t events = EngineHost::recording().events.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // No callback of any kind may follow `stop`.
    EXPECT_EQ(EngineHost::recording().events.size(), events);
    const Reply load = host.sim("command=load");
    // At least the 20 blocks waited for above must be counted as periods.
    EXPECT_GE(std::stoll(valueOf(load.text, "periods")), 20) << load.text;
    EXPECT_LT(std::stod(valueOf(load.text, "p99")), 1.0) << load.text;
    ASSERT_EQ(host.cmd("command=exit").rc, 1);
}

// A callback that holds the engine thread for longer than the run-ahead makes the device wait for one block:
// one under-run, however many periods the device played silence.
TEST_F(JackDriverTest, ALateBlockCountsOnce)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kInit + ";output=0;input=0" + EngineHost::procs()).rc, 1);
    // 60 periods of data keep the run going well past the held block.
    ASSERT_EQ(host.loadMem(0, std::vector<double>(256 * 60, 0.1)).rc, 1);
    std::atomic<int> posts{0};
    // At 256 frames and 48000 Hz a period lasts about 5.3 ms, so holding the 20th post for 150 ms
    // spans about 28 periods. The test expects this to count as one late block.
    EngineHost::setHook([&](const std::string& key, const RNVBuffers*) {
        if (key == "post" && ++posts == 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
    });
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    EngineHost::setHook(nullptr);
    // Xruns that an overloaded machine makes the server report come on top, counted apart.
    EXPECT_EQ(valueOf(host.sim("command=load").text, "late"), "1");
    const std::string xruns = host.cmd("command=xrun").text;
    EXPECT_EQ(valueOf(xruns, "late"), "1") << xruns;
    // `xrunproc` is expected to equal the one late block plus every xrun the server reported.
    EXPECT_EQ(std::stoll(valueOf(xruns, "xrunproc")), 1 + std::stoll(valueOf(xruns, "server"))) << xruns;
    ASSERT_EQ(host.cmd("command=exit").rc, 1);
}

TEST_F(JackDriverTest, MissingServerGivesItsMessage)
{
    EngineHost host;
    ::setenv("JACK_DEFAULT_SERVER", "vorlix-nobody-here", 1);
    const Reply channels = host.cmd("command=getchannels;driver=JACK");
    const Reply init = host.cmd(kInit + ";output=0");
    ::setenv("JACK_DEFAULT_SERVER", server->Name().c_str(), 1);
    EXPECT_EQ(channels.rc, 0);
    EXPECT_EQ(channels.text, "error=JACK server not running");
    EXPECT_EQ(init.text, "error=JACK server not running");
    // JACK stays listed, and nothing is initialised, when the server cannot be reached.
    EXPECT_EQ(host.cmd("command=getdrivers").text, "driver=Simulation,JACK");
    EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0");
}

}  // namespace
}  // namespace vorlix::soundengine::test
