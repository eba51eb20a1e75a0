// The Simulation's acoustics and model neurons, and its determinism across clocks and set-ups.
#include "soundengine/tests/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <cstring>
#include <algorithm>

namespace vorlix::soundengine::test {
namespace {

// The sample rate that every helper assumes; each init in this file asks for samplerate=48000 to
// match.
constexpr double kSimulationFs = 48000;

// Returns the mean power of x over [from, to) in dB, computed as 10·log10 of the mean square. A
// sine of amplitude 1 gives about -3.01 dB, and an all-zero range gives minus infinity.
double rmsDb(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(x[i]) * x[i];
    }
    return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

// The amplitude is √2·rms, so rms 0.1 gives a peak of about 0.1414, which is -20 dBFS RMS.
std::vector<double> tone(double hz, double rms, std::size_t n)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::numbers::sqrt2 * rms * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kSimulationFs);
    }
    return x;
}

/// Gaussian noise of unit variance from a seeded generator.
std::vector<double> gaussianNoise(unsigned seed, std::size_t n)
{
    // mt19937 is fully specified, but normal_distribution may differ between standard libraries.
    // The same seed therefore repeats the noise only within one library.
    std::mt19937 gen(seed);
    std::normal_distribution<double> normal;
    std::vector<double> x(n);
    for (double& v : x) {
        v = normal(gen);
    }
    return x;
}

/// The gain that gives the last `tail` samples of x an RMS of `db` dB.
double gainForRmsDb(const std::vector<double>& x, std::size_t tail, double db)
{
    double sum = 0;
    for (std::size_t i = x.size() - tail; i < x.size(); ++i) {
        sum += x[i] * x[i];
    }
    // The target RMS 10^(db/20) is divided by the measured RMS of the tail. For example, db = -20
    // gives a target of 0.1, and a tail RMS of 1.0 then gives a gain of 0.1.
    return std::pow(10.0, db / 20.0) / std::sqrt(sum / static_cast<double>(tail));
}

/// Magnitude of an Audio-EQ-Cookbook peak or shelf filter at f.
double cookbookMagnitude(const std::string& kind, double f0, double gainDb, double q, double f)
{
    // a is the square root of the linear gain, 10^(gain/40), as the cookbook defines it; w0 is the
    // centre frequency as an angle per sample.
    const double a = std::pow(10.0, gainDb / 40.0), w0 = 2 * std::numbers::pi * f0 / kSimulationFs;
    const double c = std::cos(w0), alpha = std::sin(w0) / (2 * q), sa = 2 * std::sqrt(a) * alpha;
    double b0, b1, b2, a0, a1, a2;
    // Any kind other than "peak" or "highshelf" falls through to the low-shelf formulas.
    if (kind == "peak") {
        b0 = 1 + alpha * a, b1 = -2 * c, b2 = 1 - alpha * a, a0 = 1 + alpha / a, a1 = -2 * c, a2 = 1 - alpha / a;
    } else if (kind == "highshelf") {
        b0 = a * ((a + 1) + (a - 1) * c + sa), b1 = -2 * a * ((a - 1) + (a + 1) * c), b2 = a * ((a + 1) + (a - 1) * c - sa);
        a0 = (a + 1) - (a - 1) * c + sa, a1 = 2 * ((a - 1) - (a + 1) * c), a2 = (a + 1) - (a - 1) * c - sa;
    } else {
        b0 = a * ((a + 1) - (a - 1) * c + sa), b1 = 2 * a * ((a - 1) - (a + 1) * c), b2 = a * ((a + 1) - (a - 1) * c - sa);
        a0 = (a + 1) + (a - 1) * c + sa, a1 = -2 * ((a - 1) + (a + 1) * c), a2 = (a + 1) + (a - 1) * c - sa;
    }
    // z is e^(-jω) at f, so the coefficients form polynomials in z⁻¹, and the ratio is the
    // filter's frequency response on the unit circle.
    const std::complex<double> z = std::polar(1.0, -2 * std::numbers::pi * f / kSimulationFs);
    return std::abs((b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z));
}

TEST(EngineAcoustics, CalibratorAndNoiseLevels)
{
    EngineHost host;
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=5;samplerate=48000" + EngineHost::procs()).rc,
              1);
    ASSERT_EQ(host.sim("command=calibrator;input=Reference Mic;on=1").rc, 1);
    ASSERT_EQ(host.cmd("command=start;length=49152").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    // The window skips the first 1024 samples and then spans 48·900 samples, which is 900 ms. The
    // calibrator is expected at -26 dBFS.
    EXPECT_NEAR(rmsDb(r.recPre[0], 1024, 1024 + 48 * 900), -26.0, 0.02);
    ASSERT_EQ(host.cmd("command=stop").rc, 1);
    ASSERT_EQ(host.sim("command=calibrator;input=Reference Mic;on=0").rc, 1);

    // Noise is scaled to x dB over its last second and played at volume 0.1. The meter is then
    // expected at 90 + x dB SPL and the reference microphone at x - 30 dBFS: 70 and -50 for -20,
    // and 80 and -40 for -10.
    for (double x : {-20.0, -10.0}) {
        EngineHost::clearRecording();
        // 96256 samples is two seconds plus 256. The gain is fitted on the final 48000 because the
        // meter reads the last second.
        const std::vector<double> noise = gaussianNoise(7, 96256);
        const double scale = gainForRmsDb(noise, 48000, x);
        ASSERT_EQ(host.cmd("command=volume;channel=0;value=0.1").rc, 1);
        ASSERT_EQ(host.loadMem(0, noise, ";gain=" + std::to_string(scale)).rc, 1);
        ASSERT_EQ(host.cmd("command=start;length=96256").rc, 1);
        ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
        Reply meter = host.sim("command=meter;output=Speaker Left");
        ASSERT_EQ(meter.rc, 1);
        EXPECT_NEAR(std::stod(valueOf(meter.text, "spl")), 90 + x, 0.05) << x;
        r = EngineHost::recording();
        std::size_t end = r.recPre[0].size();
        // The window drops the first 64 samples of the last second, the default round-trip delay
        // seen in the scene test.
        EXPECT_NEAR(rmsDb(r.recPre[0], end - 48000 + 64, end), x - 30, 0.05) << x;
        ASSERT_EQ(host.cmd("command=stop").rc, 1);
    }
}

// "Calibrator=whensilent" is the user who holds the calibrator to the reference microphone while the
// program asks for it: it sounds while every output plays silence and gives way as soon as one sounds.
// The sound level meter reads the speaker's pressure over the last second whether a microphone or
// electrode of the set-up hears it or not, after any acoustic delay and through a response with a state.
TEST(EngineAcoustics, MeterReadsTheSpeakerWhetherOrNotAnInputHearsIt)
{
    struct Case {
        const char* name;
        const char* ini;  // added to the free clock's configuration
        const char* inputs;
    };
    const Case cases[] = {
        {"heard by the reference microphone", "", "5"},
        {"heard by no input", "", "0"},
        {"delayed, heard by no input", "[Out:Speaker Left]\nAcousticDelay=100\n", "0"},
        {"with a 0 dB peak response, heard by no input", "[Out:Speaker Left]\nResponse=peak:1000:0:1\n", "0"},
    };
    const std::vector<double> noise = gaussianNoise(11, 96256);
    // The gain is fitted over the last 48100 samples, which is the last second plus 100. The level
    // in the meter's window therefore stays at -20 even when AcousticDelay=100 shifts it.
    const double scale = gainForRmsDb(noise, 48100, -20.0);
    EngineHost host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.writeConfig(std::string("[Engine]\nClock=free\n") + c.ini);
        ASSERT_EQ(host.cmd(std::string("command=init;driver=Simulation;output=0;input=") + c.inputs +
                           ";samplerate=48000;force=1" + EngineHost::procs()).rc, 1);
        // Before anything plays, the meter reads the floor value -999.0000. Speaker Right, which
        // never plays, is expected to stay there after the run.
        EXPECT_EQ(valueOf(host.sim("command=meter;output=Speaker Left").text, "spl"), "-999.0000");
        ASSERT_EQ(host.cmd("command=volume;channel=0;value=0.1").rc, 1);
        ASSERT_EQ(host.loadMem(0, noise, ";gain=" + std::to_string(scale)).rc, 1);
        ASSERT_EQ(host.cmd("command=start;length=96256").rc, 1);
        ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
        const Reply meter = host.sim("command=meter;output=Speaker Left");
        ASSERT_EQ(meter.rc, 1);
        // 70 dB SPL is 90 + (-20) for every case, whether the speaker is delayed, filtered by a 0
        // dB peak, or heard by no input.
        EXPECT_NEAR(std::stod(valueOf(meter.text, "spl")), 70.0, 0.05);
        EXPECT_EQ(valueOf(host.sim("command=meter;output=Speaker Right").text, "spl"), "-999.0000");
        ASSERT_EQ(host.cmd("command=stop").rc, 1);
    }
}

TEST(EngineAcoustics, CalibratorWhenSilentSoundsOnlyWhileTheOutputsAreSilent)
{
    struct Case {
        const char* name;
        const char* control;  // SimControl call before the start, or null
        double silentDb;
        double tolerance;
    };
    const Case cases[] = {
        {"from MurvaneVX.ini", nullptr, -26.0, 0.02},
        {"taken off by SimControl", "command=calibrator;input=Reference Mic;on=0", -100.0, 0.5},
    };
    EngineHost host("[Engine]\nClock=free\n[In:Reference Mic]\nCalibrator=whensilent\n");
    // Silence, a 500 Hz tone at 90 dB SPL (-30 dBFS at the microphone), silence; the tone starts on a block.
    constexpr std::size_t kSilence = 48 * 512;
    constexpr std::size_t kTone = 48000;
    constexpr std::size_t kSettle = 2048;  // a block and the device latency after each change
    std::vector<double> signal(kSilence, 0.0);
    const std::vector<double> played = tone(500, 0.1, kTone);
    signal.insert(signal.end(), played.begin(), played.end());
    signal.resize(signal.size() + kSilence, 0.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHost::clearRecording();
        ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=5;samplerate=48000;force=1" +
                           EngineHost::procs()).rc, 1);
        if (c.control != nullptr) {
            ASSERT_EQ(host.sim(c.control).rc, 1);
        }
        ASSERT_EQ(host.loadMem(0, signal).rc, 1);
        ASSERT_EQ(host.cmd("command=start").rc, 1);
        ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
        const std::vector<float> mic = EngineHost::recording().recPre[0];
        ASSERT_GE(mic.size(), signal.size());
        // Each window starts kSettle after a change. Silence reads the calibrator's -26 dBFS, or
        // about -100 once SimControl has switched it off. The tone window is expected at -30 with
        // the calibrator silent, because an output is sounding.
        EXPECT_NEAR(rmsDb(mic, kSettle, kSilence), c.silentDb, c.tolerance);
        EXPECT_NEAR(rmsDb(mic, kSilence + kSettle, kSilence + kTone), -30.0, 0.05);
        EXPECT_NEAR(rmsDb(mic, kSilence + kTone + kSettle, signal.size()), c.silentDb, c.tolerance);
        ASSERT_EQ(host.cmd("command=stop").rc, 1);
    }
}

TEST(EngineAcoustics, ProbeOverReferenceFollowsTheProbeResponse)
{
    EngineHost host;
    ASSERT_EQ(host.cmd("command=init;driver=Simulation;output=0;input=5,6;samplerate=48000" + EngineHost::procs()).rc,
              1);
    constexpr std::size_t kSegment = 9600;
    std::vector<double> frequencies;
    for (int i = 0; i < 20; ++i) {
        // Twenty frequencies spaced logarithmically as 200·60^(i/19): i = 0 gives 200 Hz and i =
        // 19 gives 12000 Hz.
        frequencies.push_back(200.0 * std::pow(12000.0 / 200.0, i / 19.0));
    }
    for (double f : frequencies) {
        // Each loadMem call appends a 9600-sample (200 ms) segment, and the analysis below indexes
        // them back to back as i·kSegment.
        ASSERT_EQ(host.loadMem(0, tone(f, 0.1, kSegment)).rc, 1);
    }
    ASSERT_EQ(host.cmd("command=start").rc, 1);
    ASSERT_EQ(host.cmd("command=wait").text, "ended=1");
    Recording r = EngineHost::recording();
    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        const double f = frequencies[i];
        // Only the second half of each segment is measured, which keeps filter settling out of the
        // level.
        std::size_t from = i * kSegment + kSegment / 2, to = (i + 1) * kSegment;
        double measured = rmsDb(r.recPre[1], from, to) - rmsDb(r.recPre[0], from, to);
        // The probe-to-reference level difference is expected to be -10 dB plus the cookbook
        // response of a +8 dB peak at 2500 Hz (Q 2) in series with a -6 dB high shelf at 8000 Hz
        // (Q 0.7), within 0.2 dB.
        double expected = -10 + 20 * std::log10(cookbookMagnitude("peak", 2500, 8, 2, f) *
                                                cookbookMagnitude("highshelf", 8000, -6, 0.7, f));
        EXPECT_NEAR(measured, expected, 0.2) << f;
    }
}

/// One stimulus script: silence, then tones on one output with a fixed period.
struct Script {
    std::string output;  // hardware output index
    double hz;
    double splDb;
    // speakerDb is the SPL that an RMS of 1.0 produces, so the tone's RMS is 10^((splDb -
    // speakerDb)/20). For example, 70 and 110 give 0.01.
    double speakerDb;
    int presentations;
    std::size_t period = 14400;  // 300 ms
    // The tone lasts 7200 samples (150 ms), and lead is one second of silence before the first
    // tone.
    std::size_t toneLength = 7200;
    std::size_t lead = 48000;
};

// Reads the file as raw int64 sample times. Trailing bytes that do not fill an int64 are dropped,
// and a missing file yields an empty vector.
std::vector<int64_t> readSpikes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int64_t> out(bytes.size() / sizeof(int64_t));
    if (!out.empty()) {
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(int64_t));
    }
    return out;
}

/// Runs a script with electrodes 1 and 4 recorded; returns ground-truth spikes per input name.
std::vector<int64_t> runScript(EngineHost& host, const Script& s, const std::string& electrode)
{
    EngineHost::clearRecording();
    EXPECT_EQ(host.cmd("command=init;driver=Simulation;output=0,1;input=1,4;samplerate=48000;force=1" +
                       EngineHost::procs()).rc, 1);
    // One period is built as the tone padded with zeros to s.period.
    std::vector<double> stimulus = tone(s.hz, std::pow(10.0, (s.splDb - s.speakerDb) / 20.0), s.toneLength);
    stimulus.resize(s.period, 0.0);
    // Output "0" uses track 0; any other output string uses track 1.
    int track = s.output == "0" ? 0 : 1;
    for (int k = 0; k < s.presentations; ++k) {
        // Only the first presentation carries offset=lead. Later ones follow back to back, so
        // presentation k starts at lead + k·period, and analyse relies on that layout.
        EXPECT_EQ(host.loadMem(track, stimulus, k == 0 ? ";offset=" + std::to_string(s.lead) : "").rc, 1);
    }
    EXPECT_EQ(host.cmd("command=start").rc, 1);
    EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
    std::string file = EngineHost::tempDir() + "/spikes.bin";
    // The same file path is overwritten on every call, so it must be read before the next run.
    EXPECT_EQ(host.sim("command=spikes;input=" + electrode + ";file=" + file).rc, 1);
    return readSpikes(file);
}

struct Presentations {
    std::vector<int> counts;
    double vectorStrength = 0;
};

// Each spike is placed in presentation k = (t - lead) / period. Spikes before the lead or past the
// last presentation are ignored. Vector strength is the length of the mean unit phasor of spike
// phases at s.hz: 1 means perfect locking, near 0 means none, and it is 0 when there are no
// spikes.
Presentations analyse(const Script& s, const std::vector<int64_t>& spikes)
{
    Presentations p;
    p.counts.assign(static_cast<std::size_t>(s.presentations), 0);
    std::complex<double> sum;
    int n = 0;
    for (int64_t t : spikes) {
        int64_t rel = t - static_cast<int64_t>(s.lead);
        if (rel < 0) {
            continue;
        }
        auto k = static_cast<std::size_t>(rel) / s.period;
        if (k < p.counts.size()) {
            ++p.counts[k];
            // The phase is taken within the period. A 14400-sample period at 1000 Hz holds exactly
            // 300 cycles, so the phase stays continuous across presentations.
            double phase = 2 * std::numbers::pi * s.hz * static_cast<double>(rel % s.period) / kSimulationFs;
            sum += std::polar(1.0, phase);
            ++n;
        }
    }
    p.vectorStrength = n ? std::abs(sum) / n : 0;
    return p;
}

TEST(EngineNeurons, RateFollowsLevelAndPhaseLocksBelowTheLimit)
{
    EngineHost host;
    std::vector<int> counts;
    for (double level : {70.0, 60.0, 50.0, 25.0}) {
        // 70 dB gets 20 presentations for the statistics below; the quieter levels need only 3.
        Script s{"0", 1000, level, 110, level == 70 ? 20 : 3};
        std::vector<int64_t> spikes = runScript(host, s, "Electrode 1");
        Recording r = EngineHost::recording();
        Presentations p = analyse(s, spikes);
        // The model is deterministic, so every presentation at one level is expected to produce
        // the same spike count.
        for (int c : p.counts) {
            EXPECT_EQ(c, p.counts.front()) << level;
        }
        counts.push_back(p.counts.front());
        if (level == 70) {
            EXPECT_GE(p.counts.front(), 25);
            EXPECT_LE(p.counts.front(), 32);
            EXPECT_GE(p.vectorStrength, 0.9);
            // Spike peaks on the recorded electrode; noise in the silent lead.
            std::vector<float> peaks;
            // The peak is taken over the 15 samples starting at each spike time on the electrode's
            // recorded signal.
            for (int64_t t : spikes) {
                auto from = static_cast<std::size_t>(t);
                peaks.push_back(*std::max_element(r.done[0].begin() + static_cast<std::ptrdiff_t>(from),
                                                  r.done[0].begin() + static_cast<std::ptrdiff_t>(from + 15)));
            }
            std::sort(peaks.begin(), peaks.end());
            // The 5th and 95th percentile peaks are expected to lie between 0.75 and 0.85.
            EXPECT_GE(peaks[peaks.size() / 20], 0.75f);
            EXPECT_LE(peaks[peaks.size() * 19 / 20], 0.85f);
            // The first 48000 samples are the silent lead, so their RMS is the electrode noise,
            // expected as 0.02 linear.
            EXPECT_NEAR(std::pow(10.0, rmsDb(r.done[0], 0, 48000) / 20), 0.02, 0.0005);
        }
    }
    // Counts are expected to fall strictly with level, reaching none at 25 dB.
    EXPECT_GT(counts[0], counts[1]);
    EXPECT_GT(counts[1], counts[2]);
    EXPECT_GT(counts[2], counts[3]);
    EXPECT_EQ(counts[3], 0);

    // An 8000 Hz tone on output 1, recorded on Electrode 4 at speakerDb 104, is expected to still
    // fire but to show little phase locking.
    Script high{"1", 8000, 70, 104, 20};
    Presentations p = analyse(high, runScript(host, high, "Electrode 4"));
    EXPECT_GT(p.counts.front(), 10);
    EXPECT_LE(p.vectorStrength, 0.3);
}

// Computes FNV-1a over the raw bytes of every channel in order, so a change in any sample bit or
// any channel length changes the hash.
uint64_t fnv(const std::vector<std::vector<float>>& channels)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const auto& c : channels) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.data());
        for (std::size_t i = 0; i < c.size() * sizeof(float); ++i) {
            h = (h ^ bytes[i]) * 0x100000001b3ULL;
        }
    }
    return h;
}

TEST(EngineNeurons, ResultsAreIdenticalUnderEveryClock)
{
    EngineHost host;
    Script s{"0", 1000, 65, 110, 3, 14400, 7200, 4800};
    std::vector<uint64_t> hashes;
    std::vector<std::vector<int64_t>> spikes;
    // Each pass switches the clock and then re-inits through runScript with force=1. The recorded
    // signals and spike lists are expected to be bit-identical for all four clocks.
    for (const char* clock : {"mode=realtime", "mode=fast;speed=20", "mode=free", "mode=lockstep"}) {
        ASSERT_EQ(host.sim(std::string("command=clock;") + clock).rc, 1);
        spikes.push_back(runScript(host, s, "Electrode 1"));
        hashes.push_back(fnv(EngineHost::recording().done));
    }
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
    EXPECT_EQ(hashes[0], hashes[3]);
    EXPECT_EQ(spikes[0], spikes[1]);
    EXPECT_EQ(spikes[0], spikes[2]);
    EXPECT_EQ(spikes[0], spikes[3]);
    EXPECT_FALSE(spikes[0].empty());
}

// An electrode's signal and spikes are the ones it has alone, whichever electrodes share the world with it:
// electrodes alike in every setting, alike but for one setting each, and alike but drawing their own delays,
// spontaneous spikes and noise.
TEST(EngineNeurons, AnElectrodeGivesTheSameSignalWhicheverElectrodesShareTheWorld)
{
    // Pairs 0/1 and 10/11 are identical settings. The others each differ from CF=1000 in one key.
    const std::vector<std::string> settings = {
        "CF=1000",
        "CF=1000",
        "CF=1000\nLatency=3",
        "CF=1000\nSpikeAmplitude=0.5",
        "CF=1000\nRefractory=6",
        "CF=1000\nThresholdDb=45",
        "CF=1000\nSpontRate=40",
        "CF=1000\nNoiseRms=0",
        "CF=1000\nQ=4",
        "CF=1000\nSources=Speaker Left:-10",
        "CF=4000",
        "CF=4000",
    };
    std::string ini = "[Engine]\nClock=free\n[Inputs]\n";
    for (std::size_t k = 0; k < settings.size(); ++k) {
        ini += std::to_string(k) + "=Electrode " + std::to_string(k + 1) + "\n";
    }
    for (std::size_t k = 0; k < settings.size(); ++k) {
        // An electrode that names its own Sources does not get the default Speaker Left:0 line, so
        // the key is not written twice.
        const bool ownSources = settings[k].find("Sources=") != std::string::npos;
        ini += "[In:Electrode " + std::to_string(k + 1) + "]\nRole=electrode\n" +
               (ownSources ? "" : "Sources=Speaker Left:0\n") + settings[k] + "\n";
    }
    EngineHost host(ini);
    std::vector<double> stimulus;
    // The stimulus is 1000, 4000 and 1000 Hz tones of 4800 samples each at 70 dB SPL through a 110
    // dB speaker, each followed by 2400 zeros.
    for (const double hz : {1000.0, 4000.0, 1000.0}) {
        std::vector<double> t = tone(hz, std::pow(10.0, (70.0 - 110.0) / 20.0), 4800);
        stimulus.insert(stimulus.end(), t.begin(), t.end());
        stimulus.resize(stimulus.size() + 2400, 0.0);
    }
    struct Run {
        std::vector<std::vector<float>> signals;
        std::vector<std::vector<int64_t>> spikes;
    };
    // Input indices are zero-based, while the electrode names used for spikes are one-based (e +
    // 1).
    const auto run = [&](const std::vector<std::size_t>& electrodes) {
        EngineHost::clearRecording();
        std::string inputs;
        for (const std::size_t e : electrodes) {
            if (!inputs.empty()) {
                inputs += ',';
            }
            inputs += std::to_string(e);
        }
        const Reply init = host.cmd("command=init;driver=Simulation;output=0;input=" + inputs +
                                    ";samplerate=48000;force=1" + EngineHost::procs());
        EXPECT_EQ(init.rc, 1) << init.text;
        EXPECT_EQ(host.loadMem(0, stimulus).rc, 1);
        EXPECT_EQ(host.cmd("command=start").rc, 1);
        EXPECT_EQ(host.cmd("command=wait").text, "ended=1");
        Run r;
        r.signals = EngineHost::recording().done;
        const std::string file = EngineHost::tempDir() + "/spikes.bin";
        for (const std::size_t e : electrodes) {
            EXPECT_EQ(host.sim("command=spikes;input=Electrode " + std::to_string(e + 1) + ";file=" + file).rc, 1);
            r.spikes.push_back(readSpikes(file));
        }
        return r;
    };
    std::vector<std::size_t> all(settings.size());
    for (std::size_t k = 0; k < all.size(); ++k) {
        all[k] = k;
    }
    // All twelve electrodes run once together, and then each runs alone. Signals and spike lists
    // must match exactly, not just approximately.
    const Run together = run(all);
    ASSERT_EQ(together.signals.size(), settings.size());
    for (std::size_t k = 0; k < settings.size(); ++k) {
        SCOPED_TRACE(settings[k]);
        const Run alone = run({k});
        ASSERT_EQ(alone.signals.size(), 1u);
        EXPECT_FALSE(alone.spikes[0].empty());
        EXPECT_EQ(together.spikes[k], alone.spikes[0]);
        EXPECT_TRUE(together.signals[k] == alone.signals[0]);
    }
}

}  // namespace
}  // namespace vorlix::soundengine::test
