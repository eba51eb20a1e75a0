// Wire format, refusals and the set-up life cycle of the engine's command channel.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vorlix::soundengine::test {
namespace {

// Four outputs and five inputs of the Simulation driver, so track 4, channel 9 and input 9 are out
// of range below.
const std::string kFourChannelInit = "command=init;driver=Simulation;output=0,1,2,3;input=0,1,2,3,4;samplerate=48000";

// The program's commands hold a few dozen items; the engine refuses more than this many.
constexpr int ParsedCommandLimit = 256;

// ";k0=0;k1=0;..." with n distinct keys.
std::string manyItems(int n)
{
    // manyItems(2) gives ";k0=0;k1=0".
    std::string items;
    for (int i = 0; i < n; ++i) {
        items += ";k" + std::to_string(i) + "=0";
    }
    return items;
}

TEST(EngineCommands, ParserTable)
{
    EngineHost host;
    struct Case {
        std::string text;
        int rc;
        std::string reply;  // exact reply, or a prefix ending in '*'
    };
    // Command names and keys match regardless of case, so "DRIVER" repeats "driver"; empty items
    // such as ";;" are skipped.
    const Case cases[] = {
        {"command=INITIALIZED", 1, "initialized=0"},
        {"command=debugsave;value=1;", 1, ""},
        {"command=showmixer;topmost=1", 1, ""},
        {"COMMAND=getdrivers;;", 1, "driver=Simulation,JACK"},
        {"command=getdrivers;extra", 0, "error=item without '='*"},
        {"command=getchannels;driver=x;DRIVER=y", 0, "error=repeated key 'driver'"},
        {"command=showmixer;colour=1", 0, "error=unknown key 'colour'*"},
        {"command=nosuch", 0, "error=unknown command 'nosuch'"},
        {"", 0, "error=command text must start*"},
        {"driver=Simulation", 0, "error=command text must start*"},
        {"command=getdrivers;bad key=1", 0, "error=invalid key*"},
        // The item limit: at it the keys are still read (and refused as unknown), past it the text is refused.
        {"command=getdrivers" + manyItems(ParsedCommandLimit), 0, "error=unknown key 'k0' for command 'getdrivers'"},
        {"command=getdrivers" + manyItems(ParsedCommandLimit + 1), 0, "error=too many items (more than 256)"},
        {"command=getdrivers" + manyItems(80000), 0, "error=too many items (more than 256)"},
    };
    for (const Case& c : cases) {
        Reply r = host.cmd(c.text);
        EXPECT_EQ(r.rc, c.rc) << c.text;
        if (!c.reply.empty() && c.reply.back() == '*') {
            // rfind with position 0 succeeds only at the start, a starts-with test for the prefix
            // before '*'.
            EXPECT_EQ(r.text.rfind(c.reply.substr(0, c.reply.size() - 1), 0), 0u) << c.text << " -> " << r.text;
        } else {
            EXPECT_EQ(r.text, c.reply) << c.text;
        }
    }
}

TEST(EngineCommands, ValuesAreCheckedStrictly)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kFourChannelInit).rc, 1);
    // Four samples of 1.0 whose address EngineHost::addr writes into the "data" values below.
    std::vector<double> data(4, 1.0);
    struct Case {
        std::string text;
        int rc;
    };
    // Refused are a decimal comma, a leading space, inf, nan and negatives, a value count unlike
    // the channel count, an empty list entry, 2^64 as an address, a null address with samples, and
    // the largest 64-bit offset; data=0 passes only with samples=0.
    const Case cases[] = {
        {"command=volume;value=0,5", 0},
        {"command=volume;value=1E-5;;", 1},
        {"command=volume;value=0.5", 1},
        {"command=volume;value=inf", 0},
        {"command=volume;value=nan", 0},
        {"command=volume;value=-1", 0},
        {"command=volume;value= 1", 0},
        {"command=volume;channel=0,1;value=0.5,0.25", 1},
        {"command=volume;channel=0,1;value=0.5", 0},
        {"command=volume;channel=0,,1;value=0.5,0.5", 0},
        {"command=volume;channel=9;value=1", 0},
        {"command=loadmem;track=0;data=18446744073709551616;samples=1;channels=1", 0},
        {"command=loadmem;track=0;data=-5;samples=1;channels=1", 0},
        {"command=loadmem;track=0;data=0;samples=1;channels=1", 0},
        {"command=loadmem;track=0;data=0;samples=0;channels=1", 1},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=100000001;channels=1", 0},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=2", 0},
        {"command=loadmem;track=4;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=1", 0},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=1;offset=-1", 0},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=1;gain=-1", 0},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) +
             ";samples=4;channels=1;offset=9223372036854775807", 0},
        {"command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=1;loopcount=2", 1},
        {"command=channelmute;value=0,1,0", 0},
        {"command=channelmute;value=0,1,0,2", 0},
        {"command=channelmute;value=0,1,0,1", 1},
        {"command=iostatus;input=9;track=0", 0},
        {"command=iostatus;input=1;track=0", 1},
        {"command=iostatus;input=1;track=-1", 1},
        {"command=pause;value=2", 0},
        {"command=start;length=-1", 0},
        {"command=wait;timeout=-1", 0},
    };
    for (const Case& c : cases) {
        Reply r = host.cmd(c.text);
        EXPECT_EQ(r.rc, c.rc) << c.text << " -> " << r.text;
        if (c.rc == 0) {
            EXPECT_EQ(r.text.rfind("error=", 0), 0u) << c.text;
        }
    }
    // Track 0 holds the two accepted loads: the empty one with samples=0 and the one with
    // loopcount=2, each counted once.
    EXPECT_EQ(valueOf(host.cmd("command=trackload").text, "value"), "2,0,0,0");
}

TEST(EngineCommands, GainsMustBeFiniteAndAtMostAMillion)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kFourChannelInit).rc, 1);
    std::vector<double> data(4, 1.0);
    const std::string load = "command=loadmem;track=0;data=" + EngineHost::addr(data.data()) + ";samples=4;channels=1";
    struct Case {
        std::string text;
        std::string reply;
    };
    // The limit of a million is inclusive; 1e308 still parses and is refused as too large, while
    // 1e309 and 1e400 overflow a double and are refused as invalid values.
    const Case cases[] = {
        {"command=volume;value=1000000", ""},
        {"command=volume;value=1000000.5", "error=volume above 1000000: '1000000.5'"},
        {"command=volume;value=1e308", "error=volume above 1000000: '1e308'"},
        {"command=volume;value=1e309", "error=invalid value for 'value': '1e309'"},
        {"command=volume;channel=0,1;value=1,1e6", ""},
        {"command=volume;channel=0,1;value=1,2e6", "error=volume above 1000000 for track 1"},
        {load + ";gain=1e308", "error='gain' above 1000000: '1e308'"},
        {load + ";gain=1000001", "error='gain' above 1000000: '1000001'"},
        {load + ";gain=inf", "error=invalid value for 'gain': 'inf'"},
        {load + ";gain=1e400", "error=invalid value for 'gain': '1e400'"},
        {load + ";gain=1e6", ""},
    };
    for (const Case& c : cases) {
        Reply r = host.cmd(c.text);
        EXPECT_EQ(r.rc, c.reply.empty() ? 1 : 0) << c.text;
        EXPECT_EQ(r.text, c.reply) << c.text;
    }
    EXPECT_EQ(valueOf(host.cmd("command=trackload").text, "value"), "1,0,0,0");  // only the accepted "loadmem"
}

TEST(EngineCommands, ReplyBufferLimits)
{
    EngineHost host;
    // A reply of 8 bytes keeps 7 characters and the NUL; rc 0 reports that the reply did not fit.
    Reply small = host.cmd("command=getchannels;driver=Simulation", 8);
    EXPECT_EQ(small.rc, 0);
    EXPECT_EQ(small.text.size(), 7u);  // NUL-terminated inside the 8 bytes
    // A one-byte buffer has room only for the NUL.
    EXPECT_EQ(host.cmd("command=getdrivers", 1).rc, 0);
    // An error text with ';' arrives with ',' instead.
    Reply r = host.cmd("command=getchannels;driver=a=b");
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.text.find(';'), std::string::npos);
}

TEST(EngineCommands, InitRefusalsAndLifeCycle)
{
    EngineHost host;
    // The driver name matches regardless of case.
    Reply channels = host.cmd("command=getchannels;driver=simulation");
    ASSERT_EQ(channels.rc, 1);
    EXPECT_EQ(valueOf(channels.text, "output"), "Speaker Left,Speaker Right,Trigger Out,Monitor");
    EXPECT_EQ(valueOf(channels.text, "input"),
              "Trigger In,Electrode 1,Electrode 2,Electrode 3,Electrode 4,Reference Mic,Probe Left,Probe Right");
    const std::string base = "command=init;driver=Simulation;samplerate=48000";
    // Refused: outputs out of order, repeated or out of range, a downsampling factor of 0, a list
    // or 7999 as sample rate, an unknown driver, no outputs, and the other combinations below.
    const std::string refused[] = {
        base + ";output=1,0",
        base + ";output=0,0",
        base + ";output=4",
        base + ";output=0;recdownsamplefactor=0",
        "command=init;driver=Simulation;output=0;samplerate=44100,5",
        "command=init;driver=Simulation;output=0;samplerate=7999",
        "command=init;driver=Nothing;output=0;samplerate=48000",
        base,
        base + ";output=2;file2file=1;input=0",
        base + ";output=0;datanotifytrack=1",
        base + ";output=0;f2fbufsize=8",
        base + ";output=0;logfile=a;logfile=b",
    };
    for (const std::string& text : refused) {
        Reply r = host.cmd(text);
        EXPECT_EQ(r.rc, 0) << text;
        // Every refused "init" leaves the engine without a set-up.
        EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0") << text;
    }
    EXPECT_EQ(host.cmd("command=getproperties").text, "error=not initialized");
    ASSERT_EQ(host.cmd(base + ";output=0;recdownsamplefactor=3").rc, 1);
    // bufsize follows the downsampling factor: 513 with 3 and 512 with 2, each a multiple of its
    // factor.
    EXPECT_EQ(host.cmd("command=getproperties").text, "bufsize=513");
    // Without force a second "init" is refused and the first set-up stays.
    EXPECT_EQ(host.cmd(base + ";output=0").text, "error=already initialized");
    ASSERT_EQ(host.cmd(base + ";output=0;recdownsamplefactor=2;force=1").rc, 1);
    EXPECT_EQ(host.cmd("command=getproperties").text, "bufsize=512");
    EXPECT_EQ(host.cmd("command=initialized").text, "initialized=1");
    // A forced "init" ends the old set-up first: when it is refused, none remains.
    for (const std::string& text : {base + ";output=1,0;force=1", base + ";output=0;force=1;colour=1"}) {
        // Each round first builds a fresh set-up, so the check below shows the refused forced
        // "init" removing it.
        ASSERT_EQ(host.cmd(base + ";output=0;force=1").rc, 1);
        EXPECT_EQ(host.cmd(text).rc, 0) << text;
        EXPECT_EQ(host.cmd("command=initialized").text, "initialized=0") << text;
    }
    EXPECT_EQ(host.cmd("command=exit").rc, 1);
    // A second "exit" succeeds too, and "wait" then reports the engine as ended.
    EXPECT_EQ(host.cmd("command=exit").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
}

}  // namespace
}  // namespace vorlix::soundengine::test
