// Tests of the four plug-in libraries through a host that loads and drives them as the engine does.
#include "platform/testsupport/TempFolder.h"
#include "plugin/tests/TestHost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

#include <gtest/gtest.h>

namespace vorlix::plugin::test {
namespace {

const std::vector<std::string> kAllVariants = {"ZbVSTEqVX.so", "ZbVSTEqVisVX.so", "ZbVSTCalVX.so", "ZbVSTCalVisVX.so"};
const std::vector<std::string> kCalibrationVariants = {"ZbVSTCalVX.so", "ZbVSTCalVisVX.so"};

std::vector<float> Impulse(std::size_t length, std::size_t at) {
    std::vector<float> x(length, 0.0f);
    // `at` must be less than `length`.
    x[at] = 1.0f;
    return x;
}

std::vector<float> Sine(std::size_t length, double frequency, double rate) {
    std::vector<float> x(length);
    for (std::size_t t = 0; t < length; ++t) {
        x[t] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * frequency * double(t) / rate));
    }
    return x;
}

double Rms(const std::vector<float>& x, std::size_t from) {
    double sum = 0.0;
    for (std::size_t t = from; t < x.size(); ++t) {
        sum += double(x[t]) * x[t];
    }
    // Samples before `from` are skipped so the latency and start-up do not count; x.size() must
    // exceed `from`.
    return std::sqrt(sum / double(x.size() - from));
}

// Checks that the output holds the impulse at `at` and nothing else but, while filtering, the small
// smooth dip that removing bin 0 leaves (at most 4/N, N the FFT length).
void ExpectImpulseAt(const std::vector<float>& output, std::size_t at, std::size_t n, const std::string& label) {
    // n == 0 means the input passes unfiltered and must match almost exactly; for N = 512 the
    // allowed dip is 4 / 512 = 0.0078.
    const float dip = n == 0 ? 1e-6f : 4.0f / static_cast<float>(n);
    for (std::size_t t = 0; t < output.size(); ++t) {
        ASSERT_NEAR(output[t], t == at ? 1.0f : 0.0f, dip) << label << " t " << t;
    }
}

TEST(PluginHost, EveryVariantHasTheIdentityAndParameters) {
    for (const auto& variant : kAllVariants) {
        TestHost host(variant);
        const AEffect* e = host.Effect();
        EXPECT_EQ(e->magic, VX_EFFECT_MAGIC) << variant;
        EXPECT_EQ(e->numPrograms, 1) << variant;
        EXPECT_EQ(e->numParams, 3) << variant;
        EXPECT_EQ(e->numInputs, 1) << variant;
        EXPECT_EQ(e->numOutputs, 1) << variant;
        EXPECT_EQ(e->flags, VX_FLAG_CAN_REPLACING) << variant;
        EXPECT_EQ(e->uniqueID, 0x5A624145) << variant;
        EXPECT_NE(e->processReplacing, nullptr);
        EXPECT_EQ(host.Text(effGetEffectName), "VX-Equalizer");
        EXPECT_EQ(host.Text(effGetProductString), "ZbVSTEqVX");
        EXPECT_FALSE(host.Text(effGetVendorString).empty());
        EXPECT_EQ(host.Dispatch(effGetVendorVersion), 1000);
        EXPECT_EQ(host.Dispatch(effGetPlugCategory), 1);
        const char* names[] = {"fftlen", "visible", "enabled"};
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(host.Text(effGetParamName, i), names[i]) << variant;
            // Every parameter label is a single space.
            EXPECT_EQ(host.Text(effGetParamLabel, i), " ") << variant;
        }
        EXPECT_EQ(host.Text(effGetParamDisplay, 0), "512");
        EXPECT_EQ(host.Text(effGetParamDisplay, 1), "true");
        // The parameter name matches without case; 0.5 still reads as disabled, while 0.6 enables
        // the effect (see the suspended test).
        host.SetParameter("ENABLED", 0.5f);
        EXPECT_EQ(host.Text(effGetParamDisplay, 2), "false");
        EXPECT_EQ(host.GetParameter(2), 0.5f);
        // An index that does not exist reads 0.
        EXPECT_EQ(host.GetParameter(7), 0.0f);
    }
}

TEST(PluginHost, FftLenParameterMapsToPowersOfTwo) {
    // The length is 256 * 2^(8 * value), rounded down to a power of two and clamped: 0.3 gives
    // 2^2.4, which becomes 1024 and reads back as 0.25.
    const std::tuple<float, int, float> cases[] = {
        {0.0f, 256, 0.0f},     {0.125f, 512, 0.125f}, {0.3f, 1024, 0.25f},   {0.5f, 4096, 0.5f},
        {1.0f, 65536, 1.0f},   {-0.5f, 256, 0.0f},    {2.0f, 65536, 1.0f},   {0.375f, 2048, 0.375f},
    };
    TestHost host("ZbVSTEqVX.so");
    for (const auto& [value, length, readBack] : cases) {
        ASSERT_TRUE(host.SetParameter("fftlen", value));
        EXPECT_EQ(host.Text(effGetParamDisplay, 0), std::to_string(length)) << value;
        EXPECT_EQ(host.GetParameter(0), readBack) << value;
    }
}

TEST(PluginHost, ProgramNamesOfAnyLength) {
    TestHost host("ZbVSTEqVX.so");
    // Before any name is set the program name reads "(empty)".
    EXPECT_EQ(host.Text(effGetProgramName), "(empty)");
    const std::string name(60, 'n');
    host.SetProgramName(name);
    // The full 60 characters are stored; a 24-byte buffer receives 23 of them and a terminator.
    EXPECT_EQ(host.Text(effGetProgramName, 0, 24), std::string(23, 'n'));
}

TEST(PluginHost, ImpulseComesOutExactlyFftlenLaterForAnyCallLength) {
    struct Case {
        float fftlen;
        std::size_t latency;
        int32_t hostBlock;
        std::vector<int32_t> calls;
    };
    // fftlen 0.125 means a latency of 512, 0.25 means 1024, 0.5 means 4096 and 0 means 256; the
    // calls column sets the lengths of the process calls, independent of the host block.
    const Case cases[] = {
        {0.125f, 512, 512, {512}},     {0.125f, 512, 512, {64}},       {0.125f, 512, 512, {100}},
        {0.125f, 512, 512, {3000}},    {0.25f, 1024, 64, {64, 1, 5000}}, {0.5f, 4096, 1024, {1024}},
        {0.0f, 256, 2048, {2048, 77}},
    };
    for (const auto& variant : kAllVariants) {
        for (const auto& c : cases) {
            TestHost host(variant, 44100.0f, c.hostBlock);
            host.SetParameter("fftlen", c.fftlen);
            host.Resume();
            // For a latency of 512, the impulse sits at 1553, mid-block, and must come out at
            // 2065.
            const std::size_t at = 3 * c.latency + 17;
            ExpectImpulseAt(host.Process(Impulse(at + 2 * c.latency, at), c.calls), at + c.latency, c.latency,
                            variant + " fftlen " + std::to_string(c.latency));
        }
    }
}

TEST(PluginHost, BandOfHalfGainAttenuatesBySixDbAndPassesTheRest) {
    platform::test::TempFolder folder;
    // The gain is 0.5 from 2100 to 6000 Hz, with 100 Hz ramps to 1 on each side.
    const std::string ini = folder.Write("filters.ini", "[Speaker]\nLin=1\n0=1\n2000=1\n2100=0.5\n6000=0.5\n"
                                                         "6100=1\n22050=1\n");
    const double rate = 44100.0;
    const double df = rate / 512.0;
    struct Case {
        int bin;
        double db;
    };
    // Bin 46 (3962 Hz) lies in the half band, giving -6.02 dB, while bins 150 (12920 Hz) and 10
    // (861 Hz) pass; the sines sit exactly on bins.
    const Case cases[] = {{46, -6.0206}, {150, 0.0}, {10, 0.0}};
    for (const auto& c : cases) {
        TestHost host("ZbVSTEqVX.so");
        host.SetParameter("fftlen", 0.125f);
        host.SetProgramName(ini + "##Speaker");
        host.Resume();
        const std::vector<float> input = Sine(20 * 512, c.bin * df, rate);
        const std::vector<float> output = host.Process(input, {512});
        // The first 2048 samples are skipped to cover the 512 latency and start-up.
        const double db = 20.0 * std::log10(Rms(output, 4 * 512) / Rms(input, 4 * 512));
        EXPECT_NEAR(db, c.db, 0.5) << "bin " << c.bin;
    }
}

TEST(PluginHost, EnabledAndSuspendedEffectsPassTheInputUndelayed) {
    const std::vector<float> input = Impulse(3000, 700);
    TestHost host("ZbVSTCalVX.so");
    // Before Resume the effect is suspended and passes the input through with no delay.
    ExpectImpulseAt(host.Process(input, {512}), 700, 0, "suspended");
    host.Resume();
    host.SetParameter("enabled", 0.5f);
    ExpectImpulseAt(host.Process(input, {512}), 700, 0, "enabled 0.5");
    host.SetParameter("enabled", 0.6f);
    // Only values above 0.5 enable filtering, which adds 512 samples of latency.
    ExpectImpulseAt(host.Process(input, {512}), 700 + 512, 512, "enabled 0.6");
}

TEST(PluginHost, FftLenChangesOnlyWhileSuspendedAndResetsTheGains) {
    TestHost host("ZbVSTCalVX.so");
    host.SetParameter("fftlen", 0.125f);
    auto function = host.PublishedFilterFunction();
    ASSERT_NE(function, nullptr);
    std::vector<float> halves(256, 0.5f);
    std::size_t len = halves.size();
    // The gains are set to 0.5 while the effect is still suspended.
    ASSERT_EQ(function(0, halves.data(), halves.size(), &len, nullptr), 1);
    host.Resume();
    // A change while running is ignored: the display stays 512 and the halved gains still cut bin
    // 46 by 6.02 dB.
    host.SetParameter("fftlen", 0.25f);
    EXPECT_EQ(host.Text(effGetParamDisplay, 0), "512");
    const std::vector<float> sine = Sine(20 * 512, 46 * 44100.0 / 512, 44100.0);
    EXPECT_NEAR(20.0 * std::log10(Rms(host.Process(sine, {512}), 2048) / Rms(sine, 2048)), -6.02, 0.1);
    host.Suspend();
    // While suspended the change takes effect and resets the gains to 512 ones for the 1024-point
    // FFT.
    host.SetParameter("fftlen", 0.25f);
    EXPECT_EQ(host.Text(effGetParamDisplay, 0), "1024");
    std::vector<float> gains(1024, -1.0f);
    ASSERT_EQ(function(1, gains.data(), gains.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 512u);
    EXPECT_EQ(std::vector<float>(gains.begin(), gains.begin() + 512), std::vector<float>(512, 1.0f));
    host.Resume();
    // The latency is now 1024.
    ExpectImpulseAt(host.Process(Impulse(5000, 1500), {512}), 1500 + 1024, 1024, "after the change");
}

TEST(PluginHost, LegacyProcessReplacesLikeProcessReplacing) {
    const std::vector<float> input = Sine(4000, 1000.0, 44100.0);
    TestHost first("ZbVSTEqVX.so");
    TestHost second("ZbVSTEqVX.so");
    first.Resume();
    second.Resume();
    // The legacy call must give the same output as processReplacing for the same input.
    EXPECT_EQ(first.Process(input, {512}), second.ProcessLegacy(input));
}

TEST(PluginHost, VendorCallPublishesTheFilterFunctionOfItsOwnLibrary) {
    for (const auto& variant : kCalibrationVariants) {
        TestHost host(variant);
        std::string text;
        // A null text pointer still returns 1.
        EXPECT_EQ(host.Dispatch(effVendorSpecific, 1234, 0, nullptr), 1);
        EXPECT_EQ(host.VendorCall(1233, text), 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(host.VendorCall(1234, text), 1);
        // The address is written in decimal, which takes at most 20 digits for a 64-bit value.
        EXPECT_TRUE(!text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos)
            << text;
        Dl_info info{};
        ASSERT_NE(dladdr(reinterpret_cast<void*>(host.PublishedFilterFunction()), &info), 0);
        // dladdr shows that the published function lies in the variant's own library.
        EXPECT_TRUE(std::string_view(info.dli_fname).ends_with("/" + variant)) << info.dli_fname;
    }
    for (const auto& variant : {"ZbVSTEqVX.so", "ZbVSTEqVisVX.so"}) {
        TestHost host(variant);
        std::string text;
        // The plain variants refuse the call and leave the text empty.
        EXPECT_EQ(host.VendorCall(1234, text), 0) << variant;
        EXPECT_EQ(text, "") << variant;
    }
}

TEST(PluginHost, FilterFunctionSetsAndReadsTheRunningEffect) {
    TestHost host("ZbVSTCalVisVX.so");
    host.SetParameter("fftlen", 0.125f);
    auto function = host.PublishedFilterFunction();
    ASSERT_NE(function, nullptr);
    std::vector<float> range(2, -1.0f);
    std::size_t len = 0;
    ASSERT_EQ(function(3, range.data(), range.size(), &len, nullptr), 1);
    // Before Resume the range is the default 100 Hz to 0.375 * 44100 Hz.
    EXPECT_EQ(range, (std::vector<float>{100.0f, 16537.5f}));
    host.Resume();
    std::vector<float> halves(256, 0.5f);
    len = halves.size();
    ASSERT_EQ(function(0, halves.data(), halves.size(), &len, nullptr), 1);
    const std::vector<float> input = Impulse(3000, 1000);
    const std::vector<float> output = host.Process(input, {512});
    // Every bin but bin 0 halved: the impulse comes out at half height.
    std::vector<float> halfImpulse(output.size());
    // The output is doubled so the halved impulse can be checked against 1 with the bin-0 dip
    // allowed at N = 512.
    std::transform(output.begin(), output.end(), halfImpulse.begin(), [](float x) { return 2.0f * x; });
    ExpectImpulseAt(halfImpulse, 1512, 512, "halved");
    std::vector<float> back(256);
    ASSERT_EQ(function(1, back.data(), back.size(), &len, nullptr), 1);
    EXPECT_EQ(back, halves);
    host.Close();
    // After Close there is no current effect, so the read returns 0.
    EXPECT_EQ(function(1, back.data(), back.size(), &len, nullptr), 0);
}

TEST(PluginHost, EachLibraryKeepsItsOwnCurrentEffect) {
    TestHost cal("ZbVSTCalVX.so");
    TestHost calVis("ZbVSTCalVisVX.so");
    cal.SetParameter("fftlen", 0.25f);
    auto calFunction = cal.PublishedFilterFunction();
    auto calVisFunction = calVis.PublishedFilterFunction();
    ASSERT_TRUE(calFunction != nullptr && calVisFunction != nullptr);
    // Each library publishes its own function and keeps its own current effect: cal's 1024-point
    // FFT gives 512 gains, while calVis's default 512 gives 256.
    EXPECT_NE(calFunction, calVisFunction);
    std::vector<float> gains(1024);
    std::size_t len = 0;
    ASSERT_EQ(calFunction(1, gains.data(), gains.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 512u);
    ASSERT_EQ(calVisFunction(1, gains.data(), gains.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 256u);
}

TEST(PluginHost, FilterLoadErrorsGoOutWithTheirTexts) {
    platform::test::TempFolder folder;
    const std::string ini = folder.Write("filters.ini", "[Neg]\n-1=1\n5=1\n[Gain]\n0=1\n5=loud\n[Min]\nMinFreq=low\n"
                                                         "0=1\n1=1\n");
    struct Case {
        std::string section, message;
    };
    const Case cases[] = {
        {"Neg", "Filter File: format 'frequency=gain' expected (error: 'Negative frequencies not allowed!' in line "
                "'-1=1', linenumber 0 of section 'Filter')"},
        {"Gain", "Filter File: format 'frequency=gain' expected (error: 'non-float gain detected: loud' in line "
                 "'5=loud', linenumber 1 of section 'Filter')"},
        {"Min", "Invalid MinFreq detected"},
    };
    for (const auto& c : cases) {
        TestHost host("ZbVSTEqVX.so");
        // Without a box handler in this host, each load error goes to stderr as one line.
        testing::internal::CaptureStderr();
        host.SetProgramName(ini + "##" + c.section);
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output, "Error loading filter '" + c.section + "' from file '" + ini + "': " + c.message + "\n");
    }
    TestHost host("ZbVSTEqVX.so");
    testing::internal::CaptureStderr();
    host.SetProgramName(ini + "##Missing");
    host.SetProgramName(folder.Path() + "none.ini##Neg");
    // A missing section or a missing file writes nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PluginHost, BothEntriesRefuseAHostWithoutVersion) {
    // RTLD_LOCAL keeps this copy's symbols apart from other loaded copies.
    void* library = dlopen(PluginPath("ZbVSTEqVX.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    for (const char* name : {"VSTPluginMain", "main"}) {
        const auto entry = reinterpret_cast<VxPluginEntry>(dlsym(library, name));
        ASSERT_NE(entry, nullptr) << name;
        // A host that answers 0 to the version query is refused, and so is a null callback.
        EXPECT_EQ(entry([](AEffect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; }), nullptr);
        EXPECT_EQ(entry(nullptr), nullptr);
        AEffect* effect = entry(&HostCallback);
        ASSERT_NE(effect, nullptr) << name;
        // effClose releases each effect that was accepted.
        effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
}

}  // namespace
}  // namespace vorlix::plugin::test
