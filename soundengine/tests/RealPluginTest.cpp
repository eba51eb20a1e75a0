// Hosting the program's own filter plug-ins from the program folder: delay, program names, filter function.
#include "soundengine/tests/EngineHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace vorlix::soundengine::test {
namespace {

bool present(const std::string& name)
{
    return std::filesystem::exists(EngineHost::programDir() + "/" + name);
}

// Runs a unit impulse through `count` equalisers in a file-to-file simulation and returns the
// first recorded post channel, or an empty vector if none was recorded.
std::vector<float> throughEqualisers(EngineHost& host, int count)
{
    // Cleared first so the returned channel holds only this run, as one host is used for several
    // counts.
    EngineHost::clearRecording();
    EXPECT_EQ(host.cmd("command=init;driver=Simulation;output=1;file2file=1;f2fbufsize=1024;samplerate=48000;"
                       "force=1" + EngineHost::procs()).rc, 1);
    for (int i = 0; i < count; ++i) {
        // Equalisers sit at odd positions: for count 2, positions 1 and 3.
        const std::string position = std::to_string(1 + 2 * i);
        EXPECT_EQ(host.cmd("command=vstload;filename=" + EngineHost::programDir() + "/ZbVstEqVX.dll;input=0;position=" +
                           position).rc, 1);
        EXPECT_EQ(host.cmd("command=vstparam;parameter=fftlen;value=0.4;input=0;position=" + position).rc, 1);
    }
    std::vector<double> x(12000, 0.0);
    // The impulse at sample 5000 makes the output's peak index equal to 5000 plus the total delay.
    x[5000] = 1.0;
    EXPECT_EQ(host.loadMem(0, x).rc, 1);
    EXPECT_EQ(host.cmd("command=start").rc, 1);
    Recording r = EngineHost::recording();
    return r.post.empty() ? std::vector<float>() : r.post[0];
}

TEST(EngineRealPlugins, EqualiserDelaysByItsFftLength)
{
    if (!present("ZbVSTEqVX.so")) {
        GTEST_SKIP() << "ZbVSTEqVX.so not built";
    }
    EngineHost host;
    for (int count : {1, 2}) {
        std::vector<float> y = throughEqualisers(host, count);
        ASSERT_FALSE(y.empty());
        // Compares by magnitude, so a negative peak is found too.
        auto peak = std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        // Each equaliser is expected to add 2048 samples: count 1 gives 7048, count 2 gives 9096.
        EXPECT_EQ(peak - y.begin(), 5000 + 2048 * count) << count;
    }
}

TEST(EngineRealPlugins, CalibrationPluginPublishesItsFilterFunction)
{
    if (!present("ZbVSTCalVX.so")) {
        GTEST_SKIP() << "ZbVSTCalVX.so not built";
    }
    EngineHost host;
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=5;samplerate=48000" + EngineHost::procs()).rc, 1);
    const std::string dir = EngineHost::tempDir();
    std::ofstream(dir + "/filters.ini") << "[Reference Mic - BANDPASS]\n100=0\n10000=0\n";
    ASSERT_EQ(host.cmd("command=vstload;filename=" + EngineHost::programDir() +
                       "/ZbVstCalVX.dll;input=0;type=input;position=1").rc, 1);
    // The program name joins the file path and the section name with "##".
    ASSERT_EQ(host.cmd("command=vstprogramname;programname=" + dir +
                       "/filters.ini##Reference Mic - BANDPASS;input=0;type=input;position=1").rc, 1);
    Reply r = host.cmd("command=vstprogram;userconfig=;program=0;position=1;type=input;input=0");
    ASSERT_EQ(r.rc, 1) << r.text;
    Dl_info info{};
    // The reply's "program" value is parsed as a decimal address; dladdr succeeds only if it lies
    // inside a loaded object, whose file must be the calibration plug-in.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(std::stoull(valueOf(r.text, "program"))), &info), 0);
    EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), "ZbVSTCalVX.so");
}

}  // namespace
}  // namespace vorlix::soundengine::test
