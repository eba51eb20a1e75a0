// The Simulation's trigger loop under the measurement's timing, checked as the epoch store checks it.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vorlix::soundengine::test {
namespace {

constexpr double kTriggerFs = 44100;
constexpr int kDivider = 2;
constexpr int kTriggerDistance = 7717;           // 0.35 s at 22050 Hz, truncated
constexpr int64_t kN = kTriggerDistance * kDivider;  // device samples per presentation
constexpr int kPulse = 4 * kDivider;                 // TS
constexpr int64_t kFirstTrigger = 2 * 44100;         // O_T without plug-ins

/// The epoch store's trigger checks on the recorded trigger column, block by block.
struct TriggerChecker {
    // Lengths and positions here count recorded samples, which are device samples divided by
    // kDivider; an epoch of 7000 ends before the next trigger, 7717 samples on.
    int64_t epochLength = 7000;
    // The half-amplitude pulse in the first buffer starts at 4 * kPulse = 32 device samples, which
    // is 16 recorded samples after the trigger.
    int checkOffset = 4 * kPulse / kDivider;
    int64_t total = 0;
    // -1 means the checker is searching for a trigger; otherwise it is the sample count already
    // written into the current epoch.
    int64_t writePosition = -1;
    int64_t lastTrigger = 0;
    int triggersIn = 0;
    // -1 is undecided, 0 means the half pulse was found, 1 means it was missing or fell outside
    // the block, and 2 means a notification arrived before any trigger.
    int firstTriggerError = -1;
    bool triggerError = false;
    std::vector<int64_t> onsets;
    std::vector<int64_t> distances;

    void block(const float* x, int64_t n, int stimulusCounter)
    {
        total += n;
        // This handles a first trigger whose check point fell past the end of the block where the
        // trigger was found. For example, lastTrigger 45032 with a previous total of 45040 checks
        // index 8 of this block.
        if (triggersIn == 1 && firstTriggerError < 0) {
            int64_t i = lastTrigger + checkOffset - (total - n);
            firstTriggerError = (i < 0 || i > n - 1 || x[i] < 0.2f) ? 1 : 0;
        }
        // stimulusCounter is the number of notifications seen before this block.
        if (stimulusCounter > 0 && triggersIn == 0 && firstTriggerError < 0) {
            firstTriggerError = 2;
        }
        int64_t p = 0;
        int64_t r = n;
        while (r > 0) {
            if (writePosition < 0) {
                // The search starts at p, so samples of an epoch that ended inside this block are
                // not searched again. On equal values the earliest maximum is taken as the onset.
                const float* peak = std::max_element(x + p, x + n);
                if (*peak < 0.2f) {
                    return;
                }
                int64_t at = peak - x;
                ++triggersIn;
                int64_t onset = total - n + at;
                if (triggersIn > 1) {
                    distances.push_back(onset - lastTrigger);
                    // Any distance more than 5 samples from kTriggerDistance sets triggerError,
                    // but the distance is still recorded.
                    if (std::llabs(onset - lastTrigger - kTriggerDistance) > 5) {
                        triggerError = true;
                    }
                }
                onsets.push_back(onset);
                lastTrigger = onset;
                // The new epoch starts at the trigger itself, so the loop writes from there.
                p = at;
                r = n - at;
                writePosition = 0;
                // The check is made here only when the half pulse lies inside this block;
                // otherwise the check at the top of the next block makes it.
                if (triggersIn == 1 && firstTriggerError < 0 && checkOffset < r) {
                    firstTriggerError = x[at + checkOffset] < 0.2f ? 1 : 0;
                }
            }
            int64_t k = std::min(epochLength - writePosition, r);
            writePosition += k;
            p += k;
            r -= k;
            // Once the epoch is full, the search resumes within the rest of the same block.
            if (writePosition == epochLength) {
                writePosition = -1;
            }
        }
    }
};

struct RunResult {
    TriggerChecker checker;
    std::string xruns;
    int notifications = 0;
};

RunResult runMeasurement(EngineHost& host, int presentations, const std::string& inputs)
{
    RunResult result;
    EXPECT_EQ(host.cmd("command=init;driver=Simulation;output=0,1,2,3;input=" + inputs +
                       ";ramplen=0;autocleardata=1;samplerate=44100;recdownsamplefactor=2;datanotifytrack=2;"
                       "force=1;recprocesseddata=1" + EngineHost::procs()).rc, 1);
    // The first buffer carries a full pulse and then the half pulse. Each other buffer carries
    // only the full pulse. The silence and last buffers stay all zero.
    std::vector<double> first(kN, 0.0), other(kN, 0.0), silence(2 * kN, 0.0), last(kN, 0.0);
    std::fill(first.begin(), first.begin() + kPulse, 1.0);
    std::fill(first.begin() + 4 * kPulse, first.begin() + 5 * kPulse, 0.5);
    std::fill(other.begin(), other.begin() + kPulse, 1.0);
    EXPECT_EQ(host.loadMem(2, first, ";offset=" + std::to_string(kFirstTrigger)).rc, 1);
    for (int k = 1; k < presentations; ++k) {
        EXPECT_EQ(host.loadMem(2, other).rc, 1);
    }
    EXPECT_EQ(host.loadMem(2, silence).rc, 1);
    EXPECT_EQ(host.loadMem(2, last).rc, 1);
    EXPECT_EQ(host.cmd("command=start").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    result.xruns = host.cmd("command=xrun").text;
    Recording r = EngineHost::recording();
    std::size_t block = 0;
    const std::size_t frames = static_cast<std::size_t>(r.doneFrames);
    // Events are replayed in recorded order, so each block is checked against the number of
    // notifications that came before it.
    for (const std::string& e : r.events) {
        if (e == "done") {
            // Channel 0 of the recording holds the blocks back to back, each doneFrames long.
            result.checker.block(r.done[0].data() + block * frames, static_cast<int64_t>(frames),
                                 result.notifications);
            ++block;
        } else if (e == "notify") {
            ++result.notifications;
        }
    }
    return result;
}

TEST(EngineTrigger, MeasurementTimingPassesTheEpochChecks)
{
    EngineHost host;
    RunResult run = runMeasurement(host, 100, "0,1,2,3,4");
    EXPECT_EQ(run.checker.triggersIn, 100);
    ASSERT_FALSE(run.checker.onsets.empty());
    // (88200 + 64 + 1) / 2 = 44132 in integer division.
    EXPECT_EQ(run.checker.onsets.front(), (kFirstTrigger + 64 + 1) / 2);
    for (int64_t d : run.checker.distances) {
        EXPECT_EQ(d, kTriggerDistance);
    }
    EXPECT_FALSE(run.checker.triggerError);
    EXPECT_EQ(run.checker.firstTriggerError, 0);
    EXPECT_EQ(run.notifications, 102);  // P presentations + the silence + the final silent buffer
    EXPECT_EQ(run.xruns, "xrunproc=0;server=0;late=0");
}

TEST(EngineTrigger, FaultsShowAsTheProgramWouldSeeThem)
{
    struct Case {
        std::string fault;
        std::vector<int64_t> distances;  // expected pattern, repeated
        bool triggerError;
        int firstTriggerError;
        std::string xruns;
    };
    // A jitter of 10 gives distances that are 5 samples off, which is still within the tolerance.
    // A jitter of 12 gives distances 6 samples off, which sets triggerError.
    const Case cases[] = {
        {"trigjitter=10", {7722, 7712}, false, 0, "xrunproc=0;server=0;late=0"},
        {"trigjitter=12", {7723, 7711}, true, 0, "xrunproc=0;server=0;late=0"},
        {"trigmisshalf=1", {7717}, false, 1, "xrunproc=0;server=0;late=0"},
        {"trigmissfirst=1", {7717}, false, 2, "xrunproc=0;server=0;late=0"},
        {"xrun=10,20", {7717}, false, 0, "xrunproc=2;server=2;late=0"},
    };
    for (const Case& c : cases) {
        // The latency also stands for the input filter's delay N = 2048, which puts the first
        // recorded pulse after the first notification as in a real run.
        EngineHost host("[Engine]\nClock=free\n[World]\nDeviceLatency=2112\n");
        ASSERT_EQ(host.sim("command=fault;" + c.fault).rc, 1) << c.fault;
        EngineHost::clearRecording();
        // Only input 0 is opened, and only six presentations are run for each fault.
        RunResult run = runMeasurement(host, 6, "0");
        ASSERT_FALSE(run.checker.distances.empty()) << c.fault;
        for (std::size_t i = 0; i < run.checker.distances.size(); ++i) {
            // The expected pattern repeats over all recorded distances through i modulo its
            // length.
            EXPECT_EQ(run.checker.distances[i], c.distances[i % c.distances.size()]) << c.fault << " " << i;
        }
        EXPECT_EQ(run.checker.triggerError, c.triggerError) << c.fault;
        EXPECT_EQ(run.checker.firstTriggerError, c.firstTriggerError) << c.fault;
        EXPECT_EQ(run.xruns, c.xruns) << c.fault;
    }
}

}  // namespace
}  // namespace vorlix::soundengine::test
