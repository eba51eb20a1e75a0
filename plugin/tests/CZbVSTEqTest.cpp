// Tests of the equaliser effect's filter loading, filter-function commands and current instance.
#include "plugin/eq/CZbVSTEq.h"

#include "platform/core/DebugOutput.h"
#include "platform/core/ProgramDir.h"
#include "plugin/eq/FilterFunction.h"
#include "plugin/eq/MessageReporter.h"
#include "platform/testsupport/TempFolder.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

// The host answers only audioMasterVersion, with 2400, and returns 0 for every other opcode, which
// is enough for the effect to be built in-process.
intptr_t Host(AEffect*, int32_t op, int32_t, intptr_t, void*, float) { return op == audioMasterVersion ? 2400 : 0; }

// Collects the boxes the reporter would show.
class Boxes {
public:
    Boxes() {
        // Each box is recorded as "caption|text", so one string compare checks both parts;
        // returning true marks it as shown, while a handler returning false sends the text to the
        // debug output instead.
        MessageReporter::SetBoxHandler([this](const std::string& caption, const std::string& text) {
            shown.push_back(caption + "|" + text);
            return true;
        });
    }
    // The handler captures `this`, so it is cleared here; otherwise a later report would write
    // into a destroyed vector.
    ~Boxes() { MessageReporter::SetBoxHandler({}); }
    std::vector<std::string> shown;
};

// The gains pass through dB and back, so a constant comes back within float rounding.
void ExpectAllNear(const common::vaf& gains, float value) {
    ASSERT_EQ(gains.size(), 256u);
    for (std::size_t b = 0; b < gains.size(); ++b) {
        // The tolerance scales with the value, for example 2.5e-7 for 0.25.
        ASSERT_NEAR(gains[b], value, 1e-6f * value) << b;
    }
}

class CZbVSTEqTest : public testing::Test {
protected:
    std::unique_ptr<CZbVSTEq> Make(bool calibration = false) {
        // The second EqVariant field picks the calibration variant, the only kind that becomes the
        // current effect for FilterFunction and answers the vendor call.
        auto eq = std::make_unique<CZbVSTEq>(&Host, EqVariant{false, calibration});
        // The sample rate must be set before use; the default range maximum is 0.375 * 44100 =
        // 16537.5, and the 256 gains come from the default FFT length of 512.
        eq->Effect()->dispatcher(eq->Effect(), effSetSampleRate, 0, 0, nullptr, 44100.0f);
        return eq;
    }
    std::string Ini(const std::string& name, const std::string& content) { return folder_.Write(name, content); }

    platform::test::TempFolder folder_;
    Boxes boxes_;
};

TEST_F(CZbVSTEqTest, ProgramNameSelectsFileAndSection) {
    // The section is chosen without regard to case, so "speaker - hipass" loads "[Speaker -
    // HIPASS]" and skips "[Other]".
    const std::string file = Ini("filters.ini", "[Other]\nLin=1\n0=1\n1=1\n[Speaker - HIPASS]\nLin=1\n100=1\n200=0.5\n");
    auto eq = Make();
    eq->setProgramName((file + "##speaker - hipass").c_str());
    const common::vaf gains = eq->Gains();
    ASSERT_EQ(gains.size(), 256u);
    // Bin 2 sits at 2 * 86.13 = 172.27 Hz, 0.72266 of the way from 100 to 200 Hz, so 0.72266 *
    // -6.0206 = -4.35 dB gives 0.606; bin 255 lies past 200 Hz and holds 0.5.
    EXPECT_NEAR(gains[2], 0.606f, 5e-4f);
    EXPECT_FLOAT_EQ(gains[255], 0.5f);
    // The name reads back exactly as it was set, not in the section's case.
    EXPECT_EQ(eq->getProgramName(), file + "##speaker - hipass");
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CZbVSTEqTest, NameWithoutSeparatorReadsFiltersIniBesideTheProgram) {
    // Without "##" the name is a section of filters.ini in the program directory, which the
    // override points at the temp folder.
    platform::SetProgramDirOverride(folder_.Path());
    auto eq = Make();
    eq->setProgramName("Left");
    // While the file is still missing the gains stay at unity and no box appears, as checked at
    // the end of the test.
    EXPECT_EQ(eq->Gains(), common::vaf(256, 1.0f));
    Ini("filters.ini", "[Left]\nLin=1\n0=0.25\n100000=0.25\n");
    eq->setProgramName("Left");
    // The override is cleared before the assertions so that a failure cannot leave it set for
    // later tests.
    platform::SetProgramDirOverride("");
    ExpectAllNear(eq->Gains(), 0.25f);
    EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(CZbVSTEqTest, LoadErrorsShowOneBoxAndKeepTheGains) {
    const std::string file = Ini("bad.ini", "[Good]\nLin=1\n0=0.5\n1=0.5\n"
                                            "[Dup]\nMinFreq=20\nMaxFreq=18000\nLin=1\n100=1\n100=2\n"
                                            "[One]\nLin=1\n100=1\n");
    auto eq = Make();
    eq->setProgramName((file + "##Good").c_str());
    // "Dup" fails on its second frequency 100 after MinFreq and MaxFreq were already read, and
    // "One" fails with a single point; a missing section and a missing file show no box at all.
    eq->setProgramName((file + "##Dup").c_str());
    eq->setProgramName((file + "##One").c_str());
    eq->setProgramName((file + "##Missing").c_str());
    eq->setProgramName((folder_.Path() + "none.ini##Good").c_str());
    const std::vector<std::string> expected = {
        "Error|Error loading filter 'Dup' from file '" + file +
            "': Filter File: format 'frequency=gain' expected (error: 'frequencies must be sorted ascending (no "
            "duplicates)' in line '100=2', linenumber 1 of section 'Filter')",
        "Error|Error loading filter 'One' from file '" + file + "': At least two values needed in 'Filter' section",
    };
    EXPECT_EQ(boxes_.shown, expected);
    // The failed loads leave the gains from "Good" in place.
    ExpectAllNear(eq->Gains(), 0.5f);
    // The range ends read from "Dup" stay even though that section failed, because they are passed
    // on as they are parsed.
    EXPECT_EQ(eq->Range(), (std::vector<float>{20.0f, 18000.0f}));
}

TEST_F(CZbVSTEqTest, WithoutABoxHandlerTheMessageGoesToTheDebugOutput) {
    // This handler refuses every box, so the reporter writes to the debug output; the Boxes
    // destructor still clears it afterwards.
    MessageReporter::SetBoxHandler([](const std::string&, const std::string&) { return false; });
    platform::DebugCapture capture;
    const std::string file = Ini("f.ini", "[S]\nLin=1\n");
    auto eq = Make();
    eq->setProgramName((file + "##S").c_str());
    // The debug line carries only the text, without the "Error|" caption.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"Error loading filter 'S' from file '" + file +
                                                        "': At least two values needed in 'Filter' section"});
}

TEST_F(CZbVSTEqTest, FilterFunctionCommandsActOnTheCurrentEffect) {
    auto eq = Make(true);
    std::size_t len = 0;
    std::vector<float> buf(512, -1.0f);

    // Command 3 writes the two range ends, 100 Hz and 0.375 * 44100 = 16537.5 Hz, and sets len to
    // 2.
    ASSERT_EQ(FilterFunction(3, buf.data(), buf.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(buf[0], 100.0f);
    EXPECT_EQ(buf[1], 0.375f * 44100.0f);

    std::vector<float> halves(256, 0.5f);
    len = halves.size();
    // Command 0 sets the gains; len must equal the bin count, 256 here.
    EXPECT_EQ(FilterFunction(0, halves.data(), halves.size(), &len, nullptr), 1);
    len = 0;
    // Command 1 reads the gains back, setting len to 256.
    EXPECT_EQ(FilterFunction(1, buf.data(), buf.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(std::vector<float>(buf.begin(), buf.begin() + 256), halves);

    // Too little room: only the count comes back.
    std::vector<float> small(4, -1.0f);
    // When the buffer is too small, len still reports 256 and the result is 1, but no value is
    // written.
    EXPECT_EQ(FilterFunction(1, small.data(), small.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(small, std::vector<float>(4, -1.0f));

    std::vector<float> range = {30.0f, 12000.0f};
    len = 2;
    // Command 2 takes the two range ends from the buffer.
    EXPECT_EQ(FilterFunction(2, range.data(), range.size(), &len, nullptr), 1);
    EXPECT_EQ(eq->Range(), range);

    const std::string flt = Ini("eq.flt", "\n[Filter]\nLin=1\nMinFreq=40\nMaxFreq=9000\n0=0.25\n20000=0.25\n");
    // Command 4 loads the [Filter] section of the file named by the last argument, applying its
    // gains and MinFreq/MaxFreq; the leading blank line is accepted.
    EXPECT_EQ(FilterFunction(4, nullptr, 0, nullptr, flt.c_str()), 1);
    ExpectAllNear(eq->Gains(), 0.25f);
    EXPECT_EQ(eq->Range(), (std::vector<float>{40.0f, 9000.0f}));
    // An unknown command returns 0.
    EXPECT_EQ(FilterFunction(7, buf.data(), buf.size(), &len, nullptr), 0);
}

TEST_F(CZbVSTEqTest, WrongLengthsAreRefused) {
    platform::DebugCapture capture;
    auto eq = Make(true);
    std::vector<float> values(255, 0.5f);
    std::size_t len = values.size();
    // 255 gains are refused because the count must be exactly 256.
    EXPECT_EQ(FilterFunction(0, values.data(), values.size(), &len, nullptr), 0);
    len = 1;
    // A range needs two values, so len 1 is refused.
    EXPECT_EQ(FilterFunction(2, values.data(), values.size(), &len, nullptr), 0);
    // A null len pointer is refused too.
    EXPECT_EQ(FilterFunction(0, values.data(), values.size(), nullptr, nullptr), 0);
    EXPECT_EQ(eq->Gains(), common::vaf(256, 1.0f));
    EXPECT_EQ(eq->Range(), (std::vector<float>{100.0f, 16537.5f}));
    // Only two of the three refusals write a debug line containing this text.
    EXPECT_EQ(capture.Count("FilterFunction: command"), 2);
}

TEST_F(CZbVSTEqTest, FilterFileErrorIsShownAfterTheCommand) {
    auto eq = Make(true);
    const std::string flt = Ini("bad.flt", "[Filter]\nLin=1\n0=1\nx=1\n");
    // The command reports 1 even though the file fails to load; the error still reaches the box
    // handler.
    EXPECT_EQ(FilterFunction(4, nullptr, 0, nullptr, flt.c_str()), 1);
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0], "Error|Error loading filter 'Filter' from file '" + flt +
                                   "': Filter File: format 'frequency=gain' expected (error: 'non-float frequency "
                                   "detected: x' in line 'x=1', linenumber 1 of section 'Filter')");
}

TEST_F(CZbVSTEqTest, CurrentInstanceIsTheLastCreatedUntilAnyIsDestroyed) {
    std::size_t len = 0;
    std::vector<float> buf(512);
    // With no calibration effect created yet, there is no current effect and the command returns
    // 0.
    EXPECT_EQ(FilterFunction(1, buf.data(), buf.size(), &len, nullptr), 0);
    auto first = Make(true);
    auto second = Make(true);
    // Parameter 0 at 0.25 selects FFT length 1024 on the second effect only, so reading back 512
    // gains shows that the last created effect is current (the first still has 256).
    second->setParameter(0, 0.25f);
    EXPECT_EQ(FilterFunction(1, buf.data(), buf.size(), &len, nullptr), 1);
    EXPECT_EQ(len, 512u);
    // Destroying the first effect, which is not the current one, still clears the current effect,
    // so the call returns 0 and leaves len untouched.
    first.reset();
    len = 0;
    EXPECT_EQ(FilterFunction(1, buf.data(), buf.size(), &len, nullptr), 0);
    EXPECT_EQ(len, 0u);
    // A plain variant does not become current.
    auto plain = Make(false);
    EXPECT_EQ(FilterFunction(1, buf.data(), buf.size(), &len, nullptr), 0);
}

TEST_F(CZbVSTEqTest, VendorCallWritesTheFullAddressInCalibrationVariantsOnly) {
    auto cal = Make(true);
    char text[32] = {};
    // Opcode 1234 writes the decimal address of FilterFunction into the text buffer.
    EXPECT_EQ(cal->vendorSpecific(1234, 0, text, 0.0f), 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%" PRIuPTR, reinterpret_cast<uintptr_t>(&FilterFunction));
    EXPECT_STREQ(text, expected);
    // A null buffer still returns 1, while any other opcode returns 0.
    EXPECT_EQ(cal->vendorSpecific(1234, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(cal->vendorSpecific(1233, 0, text, 0.0f), 0);
    auto plain = Make(false);
    char untouched[32] = {};
    // The plain variant refuses the call and writes nothing.
    EXPECT_EQ(plain->vendorSpecific(1234, 0, untouched, 0.0f), 0);
    EXPECT_STREQ(untouched, "");
}

}  // namespace
}  // namespace vorlix::plugin
