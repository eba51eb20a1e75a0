// Tests of filter sections: header and point rules, error texts and the interpolation onto FFT bins.
#include "plugin/eq/FilterSection.h"

#include "platform/core/VxError.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vorlix::plugin {
namespace {

using Lines = std::vector<std::string>;

// A range sink that ignores MinFreq and MaxFreq.
const RangeSink kNoRange = [](bool, float) {};

// The VxError text is returned, or "(no exception)", so a missing throw fails the comparison with
// a readable value.
std::string ParseError(const Lines& lines) {
    try {
        ParseFilterSection(lines, kNoRange);
    } catch (const platform::VxError& e) {
        return e.what();
    }
    return "(no exception)";
}

std::string LineError(const std::string& error, const std::string& line, int number) {
    // Line numbers count from 0 over the lines after the header and include skipped ones: in
    // {"0=1", "=", "100=x"} the bad line is number 2.
    return "Filter File: format 'frequency=gain' expected (error: '" + error + "' in line '" + line +
           "', linenumber " + std::to_string(number) + " of section 'Filter')";
}

TEST(FilterSection, ExampleInterpolatesInDbBetweenPointsAndHoldsTheEnds) {
    const FilterPoints points = ParseFilterSection({"Lin=1", "100=1", "200=0.5"}, kNoRange);
    const common::vaf gains = InterpolateGains(points, 44100.0f, 512);
    ASSERT_EQ(gains.size(), 256u);
    // gains[b] is evaluated at b * df: bins 0 and 1 (0 and 86 Hz) lie below 100 Hz and hold the
    // first gain.
    EXPECT_FLOAT_EQ(gains[0], 1.0f);
    EXPECT_FLOAT_EQ(gains[1], 1.0f);
    // Bin 2 at 172.27 Hz is 0.72266 of the way from 100 to 200 Hz, and 0.5 is -6.0206 dB.
    EXPECT_NEAR(gains[2], std::pow(10.0, -6.0206 * 0.72266 / 20.0), 1e-4);
    EXPECT_NEAR(gains[2], 0.606, 5e-4);
    // From bin 3 (258 Hz) on, the gain holds the last point's 0.5.
    for (std::size_t b = 3; b < gains.size(); ++b) {
        EXPECT_FLOAT_EQ(gains[b], 0.5f) << b;
    }
}

TEST(FilterSection, HeaderRules) {
    struct Case {
        Lines lines;
        float first;   // linear gain of the first point
        float second;  // linear gain of the second point
    };
    // Without "Lin=1", gains are dB values converted by DbToGain; keys match without case and are
    // trimmed; unknown header keys are ignored only before the first point; empty keys and lines
    // without "=" are skipped; "1e3" is read as a frequency.
    const Case cases[] = {
        {{"100=1", "200=0.5"}, DbToGain(1.0f), DbToGain(0.5f)},              // dB without "lin"
        {{"LIN = 1", "100=1", "200=0.5"}, 1.0f, 0.5f},                       // key without case, trimmed
        {{"Lin=0", "100=1", "200=0.5"}, DbToGain(1.0f), DbToGain(0.5f)},     // any other value: dB
        {{"HiPass=100", "Lin=1", "100=1", "200=0.5"}, 1.0f, 0.5f},          // unknown keys ignored
        {{"Lin=1", "=5", "100=1", "100", "200=0.5"}, 1.0f, 0.5f},           // empty keys skipped
        {{"Lin=1", "RMS@100dB=3", "0=1", "1e3=0.5"}, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        const FilterPoints points = ParseFilterSection(c.lines, kNoRange);
        ASSERT_EQ(points.gains.size(), 2u) << c.lines[0];
        EXPECT_FLOAT_EQ(points.gains[0], c.first) << c.lines[0];
        EXPECT_FLOAT_EQ(points.gains[1], c.second) << c.lines[0];
    }
}

TEST(FilterSection, RangeEndsArriveAsTheyAreReadAndStayOnLaterErrors) {
    std::vector<std::pair<bool, float>> seen;
    const RangeSink sink = [&](bool isMaximum, float f) { seen.emplace_back(isMaximum, f); };
    // MinFreq is reported before MaxFreq fails, and the sink is not told to undo it.
    EXPECT_THROW(ParseFilterSection({"MinFreq=20", "MaxFreq=x", "0=1", "1=1"}, sink), platform::VxError);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(false, 20.0f));
    seen.clear();
    // The spaces around " 16000 " are trimmed.
    ParseFilterSection({"Lin=1", "MinFreq=50", "MaxFreq= 16000 ", "0=1", "1=1"}, sink);
    EXPECT_EQ(seen, (std::vector<std::pair<bool, float>>{{false, 50.0f}, {true, 16000.0f}}));
}

TEST(FilterSection, ErrorTexts) {
    const std::pair<Lines, std::string> cases[] = {
        {{"MinFreq=abc", "0=1", "1=1"}, "Invalid MinFreq detected"},
        {{"MaxFreq=", "0=1", "1=1"}, "Invalid MaxFreq detected"},
        {{"Lin=1", "100=1"}, "At least two values needed in 'Filter' section"},
        {{"Lin=1"}, "At least two values needed in 'Filter' section"},
        {{"Lin=1", "100=1", "HiPass=100"}, LineError("non-float frequency detected: HiPass", "HiPass=100", 1)},
        {{"Lin=1", "100=1", "100=2"},
         LineError("frequencies must be sorted ascending (no duplicates)", "100=2", 1)},
        {{"Lin=1", "100=1", "50=2"}, LineError("frequencies must be sorted ascending (no duplicates)", "50=2", 1)},
        {{"-5=1", "100=2"}, LineError("Negative frequencies not allowed!", "-5=1", 0)},
        {{"0=1", "=", "100=x"}, LineError("non-float gain detected: x", "100=x", 2)},
        {{"0=1", "100=nan"}, LineError("non-float gain detected: nan", "100=nan", 1)},
    };
    for (const auto& [lines, message] : cases) {
        EXPECT_EQ(ParseError(lines), message) << lines.back();
    }
}

TEST(FilterSection, TooFewPointsAfterSkippedLinesAreRefusedByTheInterpolation) {
    // The line "200" is skipped, so the parser sees two point lines and accepts them while only
    // one point is parsed; the interpolation then refuses it.
    const FilterPoints points = ParseFilterSection({"Lin=1", "100=1", "200"}, kNoRange);
    try {
        InterpolateGains(points, 44100.0f, 512);
        ADD_FAILURE() << "no exception";
    } catch (const platform::VxError& e) {
        EXPECT_EQ(std::string(e.what()), "Filter contains less than 2 values!");
    }
}

TEST(FilterSection, ZeroGainIsMinus1000DbAndInterpolatesInDb) {
    const FilterPoints points = ParseFilterSection({"Lin=1", "0=0", "100=1"}, kNoRange);
    // df is about 10.77 Hz.
    const float df = 44100.0f / 4096.0f;
    const common::vaf gains = InterpolateGains(points, 44100.0f, 4096);
    // A linear gain of 0 becomes -1000 dB.
    EXPECT_EQ(gains[0], DbToGain(-1000.0f));
    for (unsigned b = 7; b < 10; ++b) {
        // For example, bin 7 at 75.37 Hz gives -1000 + 753.7 = -246.3 dB; the tolerance is
        // relative.
        const double db = -1000.0 + 1000.0 * (b * df) / 100.0;
        EXPECT_NEAR(gains[b], std::pow(10.0, db / 20.0), 1e-3 * std::pow(10.0, db / 20.0)) << b;
    }
    // Bin 10 at 107.7 Hz lies past 100 Hz and holds 1.
    EXPECT_FLOAT_EQ(gains[10], 1.0f);
    EXPECT_EQ(GainToDb(0.0f), -1000.0f);
    // Zero and negative gains both clamp to -1000 dB.
    EXPECT_EQ(GainToDb(-1.0f), -1000.0f);
}

TEST(FilterSection, PointsOnBinFrequenciesActBinForBin) {
    // The FFT editor labels point i with i * df and means bin i + 1.
    const unsigned fftlen = 256;
    // df is 187.5 Hz; the frequencies are summed in float and written with std::to_string's six
    // decimals.
    const float df = 48000.0f / fftlen;
    Lines lines{"Lin=1"};
    float f = 0.0f;
    for (unsigned i = 0; i < fftlen / 2; ++i) {
        lines.push_back(std::to_string(f) + "=" + std::to_string(0.001f * static_cast<float>(i + 1)));
        f += df;
    }
    const common::vaf gains = InterpolateGains(ParseFilterSection(lines, kNoRange), 48000.0f, fftlen);
    for (unsigned b = 0; b < fftlen / 2; ++b) {
        // Each bin must get exactly the value of its own point.
        EXPECT_NEAR(gains[b], 0.001f * static_cast<float>(b + 1), 1e-5f) << b;
    }
}

}  // namespace
}  // namespace vorlix::plugin
