// Plug-in hosting: the call sequence an effect sees, name mapping and the filter-function hand-over.
#include "soundengine/tests/EngineHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

namespace vorlix::soundengine::test {
namespace {

namespace fs = std::filesystem;

// Init for the plug-in tests: the simulated driver at 48 kHz, outputs 0 and 1, input 0 and the
// recording procedures.
const std::string kPluginInit =
    "command=init;driver=Simulation;output=0,1;input=0;samplerate=48000" + EngineHost::procs();

std::string plugin(const std::string& kind)
{
    return EngineHost::testPlugin(kind);
}

// Reads the probe plug-in's call log through functions it exports, and empties it when clear is
// set. RTLD_NOLOAD finds the library only if the engine already has it loaded, so a probe that
// isn't loaded gives a placeholder text instead of loading a fresh copy.
std::string probeLog(bool clear)
{
    void* probe = dlopen(plugin("probe").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!probe) {
        return "(probe not loaded)";
    }
    std::string log = reinterpret_cast<const char* (*)()>(dlsym(probe, "vorlixTestPluginLog"))();
    if (clear) {
        reinterpret_cast<void (*)()>(dlsym(probe, "vorlixTestPluginClear"))();
    }
    return log;
}

TEST(EnginePlugins, ProbeSeesTheHostingSequence)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kPluginInit).rc, 1);
    // Empties any entries an earlier test left in the log. Before the probe is loaded this only
    // returns the placeholder.
    probeLog(true);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("probe") + ";output=1;position=0").rc, 1);
    // The log below shows the parameter names asked for index by index (op=8), with OTHER matching
    // index 1, which is then set to 0.25.
    ASSERT_EQ(host.cmd("command=vstparam;parameter=OTHER;value=0.25;output=1;position=0").rc, 1);
    // An unknown name is refused after both names were asked for, which the log shows as a second
    // pair of op=8 lines.
    EXPECT_EQ(host.cmd("command=vstparam;parameter=missing;value=0.25;output=1;position=0").rc, 0);
    // Refused without any call into the plug-in: the log holds no line for it.
    EXPECT_EQ(host.cmd("command=vstparam;parameter=Gain;value=1.5;output=1;position=0").rc, 0);
    // The 23-character prefix plus 277 make 300 characters, and the op=4 line shows the long name
    // reaching the plug-in whole.
    const std::string name = "/settings/filters.ini##" + std::string(277, 'x');
    ASSERT_EQ(name.size(), 300u);
    ASSERT_EQ(host.cmd("command=vstprogramname;programname=" + name + ";input=1;position=0").rc, 1);
    // The request reaches the probe as the op=50 line of the log, and no filter function comes
    // back from it.
    EXPECT_EQ(host.cmd("command=vstprogram;position=0;input=1").text, "error=no filter function at position 0");
    ASSERT_EQ(host.loadMem(1, std::vector<double>(2000, 0.1)).rc, 1);
    // length=0 sets no end, so the run lasts until stop.
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    // Loading and parameter changes are refused while started, and they leave no trace in the log.
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("gain") + ";output=0;position=0").text,
              "error=not allowed while started");
    EXPECT_EQ(host.cmd("command=vstparam;parameter=Gain;value=0.5;output=1;position=0").text,
              "error=not allowed while started");
    // Polls until the probe has processed a block, so the stop below comes after at least one
    // process call.
    while (probeLog(false).find("process") == std::string::npos) {
        host.cmd("command=wait;timeout=1");
    }
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    ASSERT_EQ(host.cmd("command=exit").rc, 1);
    // The whole sequence the probe saw: the opening calls carrying 48000 and 512, the parameter
    // traffic above, the program name, the filter-function request, op=12 with value 1 before
    // processing and value 0 after stop, and op=1 at exit.
    const std::string expected = "entry version=2400\n"
                                 "op=0 index=0 value=0 opt=0.000000\n"
                                 "op=10 index=0 value=0 opt=48000.000000\n"
                                 "op=11 index=0 value=512 opt=0.000000\n"
                                 "op=8 index=0 value=0 opt=0.000000\n"
                                 "op=8 index=1 value=0 opt=0.000000\n"
                                 "setParameter index=1 value=0.250000\n"
                                 "op=8 index=0 value=0 opt=0.000000\n"
                                 "op=8 index=1 value=0 opt=0.000000\n"
                                 "op=4 index=0 value=0 opt=0.000000 name=" + name + "\n"
                                 "op=50 index=1234 value=0 opt=0.000000\n"
                                 "op=12 index=0 value=1 opt=0.000000\n"
                                 "process frames=512\n"
                                 "op=12 index=0 value=0 opt=0.000000\n"
                                 "op=1 index=0 value=0 opt=0.000000\n";
    EXPECT_EQ(probeLog(true), expected);
}

TEST(EnginePlugins, StartSuspendsEveryEffectBeforeResumingAny)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kPluginInit).rc, 1);
    // Both instances come from the same probe library, so one log holds the calls of both.
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("probe") + ";output=0;position=1").rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("probe") + ";input=0;position=1;type=input").rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=512").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");  // a natural end leaves both resumed
    // Clears the first run's calls so only the second start is compared.
    probeLog(true);
    ASSERT_EQ(host.cmd("command=start;length=512").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    // On the second start both effects get value 0 before either gets value 1.
    EXPECT_EQ(probeLog(true), "op=12 index=0 value=0 opt=0.000000\n"
                              "op=12 index=0 value=0 opt=0.000000\n"
                              "op=12 index=0 value=1 opt=0.000000\n"
                              "op=12 index=0 value=1 opt=0.000000\n");
}

TEST(EnginePlugins, NoControlCallWhileATimedOutStopLeavesProcessingRunning)
{
    // StopTimeoutMs=200 bounds how long stop and the other control calls wait for a callback to
    // return.
    EngineHost host("[Engine]\nClock=free\nStopTimeoutMs=200\n");
    ASSERT_EQ(host.cmd(kPluginInit).rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("probe") + ";output=0;position=1").rc, 1);
    void* probe = dlopen(plugin("probe").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(probe, nullptr);
    auto hold = reinterpret_cast<void (*)(int)>(dlsym(probe, "vorlixTestPluginHold"));
    auto held = reinterpret_cast<int (*)()>(dlsym(probe, "vorlixTestPluginHeld"));
    // From here the probe stays inside its processing call until it is released.
    hold(1);
    // Releases the hold on every way out of the test, a failed assertion included, so the engine
    // thread is not left stuck in the plug-in.
    std::unique_ptr<void, void (*)(void*)> release(probe, [](void* library) {
        reinterpret_cast<void (*)(int)>(dlsym(library, "vorlixTestPluginHold"))(0);
    });
    ASSERT_EQ(host.cmd("command=start;length=0").rc, 1);
    // Waits until the engine thread is inside the held call.
    while (!held()) {
        std::this_thread::yield();
    }
    // stop gives up after 200 ms with this error while processing goes on.
    EXPECT_EQ(host.cmd("command=stop").text, "error=stop: callback processReplacing has not returned after 200 ms");
    // Clears the log so that any call the refused commands below made into the plug-in would show.
    probeLog(true);
    const std::string late = "error=block lock: callback processReplacing has not returned after 200 ms";
    // Control commands wait for the block lock, fail with the same timeout, and make no call into
    // the plug-in.
    EXPECT_EQ(host.cmd("command=vstparam;parameter=Gain;value=0.5;output=0;position=1").text, late);
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("gain") + ";output=0;position=2").text, late);
    EXPECT_EQ(probeLog(true).find("op=8 "), std::string::npos);  // no effGetParamName during processing
    hold(0);
    // Waits until the processing call has returned.
    while (held()) {
        std::this_thread::yield();
    }
    // Once the call has returned, the same commands succeed and so does stop.
    EXPECT_EQ(host.cmd("command=vstparam;parameter=Gain;value=0.5;output=0;position=1").rc, 1);
    EXPECT_EQ(host.cmd("command=vstload;filename=" + plugin("gain") + ";output=0;position=2").rc, 1);
    EXPECT_EQ(host.cmd("command=stop").rc, 1);
}

TEST(EnginePlugins, NamesMapFromDllToSharedObjects)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kPluginInit).rc, 1);
    const std::string dir = EngineHost::tempDir();
    // Only this spelling exists on disk, while the names below differ in case and extension.
    fs::copy_file(plugin("gain"), dir + "/ZbVSTEqVX.so", fs::copy_options::overwrite_existing);
    struct Case {
        std::string name;
        int rc;
    };
    // A .dll name finds the .so beside it even with different letter case. A missing file fails,
    // and so does a name without its directory, bare or with ./.
    const Case cases[] = {
        {dir + "/ZbVstEqVX.dll", 1},
        {dir + "/ZbVSTEqVX.so", 1},
        {dir + "/Missing.dll", 0},
        {"ZbVSTEqVX.so", 0},
        {"./ZbVSTEqVX.so", 0},
    };
    // Each successful load moves to the next position, since a position already taken is refused.
    int position = 0;
    for (const Case& c : cases) {
        Reply r = host.cmd("command=vstload;filename=" + c.name + ";output=0;position=" + std::to_string(position));
        EXPECT_EQ(r.rc, c.rc) << c.name << " -> " << r.text;
        position += r.rc;
    }
    // With a second file that differs only in case, the .dll name matches two files and the load
    // fails.
    fs::copy_file(plugin("gain"), dir + "/ZBVSTEQVX.so", fs::copy_options::overwrite_existing);
    EXPECT_EQ(host.cmd("command=vstload;filename=" + dir + "/ZbVstEqVX.dll;output=0;position=5").rc, 0);
}

TEST(EnginePlugins, FilterFunctionMustLieInsideThePlugin)
{
    EngineHost host;
    ASSERT_EQ(host.cmd(kPluginInit).rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("gain") + ";input=0;position=1;type=input").rc, 1);
    ASSERT_EQ(host.cmd("command=vstload;filename=" + plugin("add") + ";output=1;position=3").rc, 1);
    // The reply carries the function's address in decimal under the key program.
    Reply good = host.cmd("command=vstprogram;userconfig=x;program=0;position=1;type=input;input=0");
    ASSERT_EQ(good.rc, 1) << good.text;
    void* gain = dlopen(plugin("gain").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(gain, nullptr);
    Dl_info info{};
    // dladdr must place that address inside a loaded library, and that library must be the gain
    // plug-in's own file.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(std::stoull(valueOf(good.text, "program"))), &info), 0);
    EXPECT_EQ(fs::path(info.dli_fname).filename(), "VorlixTestgain.so");
    // Position 3 holds the add plug-in, which yields no function, and position 2 holds nothing;
    // both give the same error.
    EXPECT_EQ(host.cmd("command=vstprogram;position=3;input=1").text, "error=no filter function at position 3");
    EXPECT_EQ(host.cmd("command=vstprogram;position=2;input=1").text, "error=no filter function at position 2");
}

TEST(EngineFileToFile, RunsSynchronouslyUntilEveryTrackIsExhausted)
{
    EngineHost host;
    // file2file=1 with blocks of 1024 frames.
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=2;file2file=1;f2fbufsize=1024;samplerate=48000" +
                       EngineHost::procs()).rc, 1);
    ASSERT_EQ(host.loadMem(0, std::vector<double>(5000, 0.25)).rc, 1);
    // Offsets count from the end of the entry before, so this single sample lands at 5000 + 48000
    // = 53000.
    ASSERT_EQ(host.loadMem(0, {1.0}, ";offset=48000").rc, 1);
    ASSERT_EQ(host.loadMem(1, std::vector<double>(3000, 0.5)).rc, 1);
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    // start returns only after the run is over, so the engine already reports not started.
    EXPECT_EQ(host.cmd("command=started").text, "value=0");
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    // The run lasts until sample 53000, the last one of any track: 52 blocks of 1024 reach 53248,
    // while 51 would stop at 52224.
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "pre"), 52);
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "post"), 52);
    EXPECT_EQ(r.events.size(), 104u);  // no input procedure
    ASSERT_EQ(r.post.size(), 2u);
    ASSERT_EQ(r.post[0].size(), 52u * 1024);
    EXPECT_EQ(r.post[0][4999], 0.25f);
    // Each track falls silent after its data.
    EXPECT_EQ(r.post[0][5000], 0.0f);
    EXPECT_EQ(r.post[0][53000], 1.0f);
    EXPECT_EQ(r.post[1][2999], 0.5f);
    EXPECT_EQ(r.post[1][3000], 0.0f);
}

}  // namespace
}  // namespace vorlix::soundengine::test
