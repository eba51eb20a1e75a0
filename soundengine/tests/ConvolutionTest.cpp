// The convolution plug-in hosted by the engine: its delay and its accuracy against the direct sum.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vorlix::soundengine::test {
namespace {

// Writes `h` as a mono 32-bit float WAV at `rate` in this test's temporary folder and returns its
// path. A failed open is only recorded as a test failure, so the caller always gets the path back.
std::string writeResponse(const std::string& name, const std::vector<float>& h, int rate = 48000)
{
    std::string path = EngineHost::tempDir() + "/" + name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr);
    sf_writef_float(file, h.data(), static_cast<sf_count_t>(h.size()));
    sf_close(file);
    return path;
}

/// Plays x through ZbVSTConv with the given program name in file-to-file mode; returns the output.
std::vector<float> convolve(EngineHost& host, const std::vector<double>& x, const std::string& program, int block)
{
    // The recording is process-wide and `record` appends to it, so without clearing it `post`
    // would still hold the blocks of the previous case ahead of this one.
    EngineHost::clearRecording();
    // The Simulation driver in file-to-file mode with `f2fbufsize` set to `block` lets each case
    // choose its own block size. `procs()` hooks the recording callbacks in, which fill `post`.
    EXPECT_EQ(host.cmd("command=init;driver=Simulation;output=1;file2file=1;samplerate=48000;force=1;f2fbufsize=" +
                       std::to_string(block) + EngineHost::procs()).rc, 1);
    EXPECT_EQ(host.cmd("command=vstload;filename=" + EngineHost::programDir() + "/ZbVSTConv.dll;input=0;position=3")
                  .rc, 1);
    // With an empty program the plug-in keeps its default program; the first case expects that to
    // pass the impulse through unchanged.
    if (!program.empty()) {
        EXPECT_EQ(host.cmd("command=vstprogramname;programname=" + program + ";input=0;position=3").rc, 1);
    }
    EXPECT_EQ(host.loadMem(0, x).rc, 1);
    EXPECT_EQ(host.cmd("command=start").rc, 1);
    // Channel 0 of every post block, concatenated in order; an empty vector means no post callback
    // arrived.
    Recording r = EngineHost::recording();
    return r.post.empty() ? std::vector<float>() : r.post[0];
}

// Requires `at < length`; all samples are zero except a single 1.0 at `at`.
std::vector<double> impulseAt(std::size_t at, std::size_t length)
{
    std::vector<double> x(length, 0.0);
    x[at] = 1.0;
    return x;
}

TEST(EngineConvolution, ResponseDelaysExactlyByItsOwnDelay)
{
    EngineHost host;
    const std::string settings = EngineHost::tempDir() + "/filters.ini##";
    struct Case {
        std::string program;
        int block;
        std::size_t peak;
    };
    // The expected peak is the input impulse at 5000 plus the index of the response's one tap:
    // {0,0,1} gives 5002 and {1} gives 5000. Block sizes 1000 and 512 vary the split into blocks,
    // and a missing file is expected to leave the impulse where it was.
    const Case cases[] = {
        {"", 1024, 5000},
        {settings + writeResponse("delta.wav", {1.0f}), 1000, 5000},
        {settings + writeResponse("two.wav", {0.0f, 0.0f, 1.0f}), 1000, 5002},
        {writeResponse("plain.wav", {0.0f, 0.0f, 1.0f}), 512, 5002},
        {settings + writeResponse("other_rate.wav", {0.0f, 1.0f}, 44100), 1024, 5000},
        {settings + EngineHost::tempDir() + "/missing.wav", 1024, 5000},
    };
    for (const Case& c : cases) {
        std::vector<float> y = convolve(host, impulseAt(5000, 10000), c.program, c.block);
        ASSERT_FALSE(y.empty()) << c.program;
        // `max_element` returns the first largest sample, so an exact delay shows as exactly one
        // index.
        auto peak = static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
        EXPECT_EQ(peak, c.peak) << c.program;
        // The tap is 1.0, so the peak must come out at unit gain as well as at the right place.
        EXPECT_FLOAT_EQ(y[peak], 1.0f) << c.program;
    }
}

TEST(EngineConvolution, LongResponseMatchesTheDirectSum)
{
    EngineHost host;
    // The fixed seed makes the response and the input the same on every run.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> uni(-1.0f, 1.0f);
    std::vector<float> h(2000);
    for (float& v : h) {
        v = uni(gen) * 0.05f;
    }
    std::vector<double> x(20000);
    for (double& v : x) {
        v = uni(gen);
    }
    // A block of 700 divides neither the 2000-tap response nor the 20000-sample input, so block
    // edges fall at arbitrary points in both.
    std::vector<float> y = convolve(host, x, "filters.ini##" + writeResponse("long.wav", h), 700);
    ASSERT_GE(y.size(), x.size());
    double peak = 0, worst = 0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        double sum = 0;
        // This is the direct sum y[n] = Σ h[k]·x[n−k], cut off at k ≤ n because samples before the
        // input are taken as zero.
        for (std::size_t k = 0; k < h.size() && k <= n; ++k) {
            // Each input is rounded to float before the product, so rounding of the input is kept
            // out of the error being measured.
            sum += static_cast<double>(h[k]) * static_cast<float>(x[n - k]);
        }
        peak = std::max(peak, std::fabs(sum));
        worst = std::max(worst, std::fabs(sum - y[n]));
    }
    // The worst absolute error is judged relative to the largest reference magnitude, so the limit
    // does not depend on the overall level.
    EXPECT_LE(worst / peak, 1e-6);
}

}  // namespace
}  // namespace vorlix::soundengine::test
