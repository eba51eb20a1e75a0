// Tests of number reading and writing, each under the C locale and a comma-decimal locale.
#include "common/text/Numbers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/text/tests/LocaleFixture.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

using NumbersTest = testing::LocaleTest;

TEST_P(NumbersTest, ReadsOnlyCompleteFiniteDecimalNumbers) {
  struct Case {
    const char* text;
    bool isNumber;
    double delivered;
  };
  // Leading and trailing whitespace is accepted, and so are a bare leading or trailing decimal
  // point. On refusal, the delivered value is the leading number read so far: "12abc" gives 12,
  // "2,5" gives 2, and "1e+" gives 1. Nothing readable, nan, infinity, an out-of-range exponent
  // and hexadecimal forms all deliver 0.
  const Case cases[] = {
      {"2.5", true, 2.5},          {"  2.5  ", true, 2.5},   {"\t2.5\r\n", true, 2.5},
      {"-3", true, -3},            {"+3", true, 3},          {".5", true, 0.5},
      {"5.", true, 5},             {"1E-5", true, 1e-5},     {"2.5e+3", true, 2500},
      {"", false, 0},              {"   ", false, 0},        {"2,5", false, 2},
      {"2.5.1", false, 2.5},       {"12abc", false, 12},     {"1 2", false, 1},
      {"1e", false, 1},            {"1e+", false, 1},        {"- 5", false, 0},
      {".", false, 0},             {"e5", false, 0},         {"\xC2\xA0" "2", false, 0},
      {"nan", false, 0},           {"NaN", false, 0},        {"inf", false, 0},
      {"-infinity", false, 0},     {"1e999", false, 0},      {"-1e999", false, 0},
      {"0x1p3", false, 0},         {"0X10", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // -99 matches no delivered value, so each case also checks that TryStrToDouble writes its
    // output even when it refuses the text.
    double value = -99;
    EXPECT_EQ(TryStrToDouble(c.text, value), c.isNumber);
    EXPECT_EQ(value, c.delivered);
    EXPECT_EQ(IsDouble(c.text), c.isNumber);
    if (c.isNumber) {
      EXPECT_EQ(StrToDouble(c.text), c.delivered);
    } else {
      // For every refused text StrToDouble throws a VxError with the same message, "not a double",
      // whatever the input was.
      try {
        StrToDouble(c.text);
        ADD_FAILURE() << "no exception";
      } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "not a double");
      }
    }
  }
}

TEST_P(NumbersTest, WritesUpToFifteenDigitsWithCompactExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // Up to 15 significant digits are written and trailing zeros are dropped. Exponent form with
  // 'E', no '+' and no leading exponent zeros is used when the exponent is below -4 or at least
  // 15. So 1e-4 stays "0.0001" but 1e-5 becomes "1E-5", and 1e14 stays plain but 1e15 becomes
  // "1E15". 0.1 + 0.2 prints "0.3" because its error lies beyond the 15th digit.
  const Case cases[] = {
      {0.5, "0.5"},
      {std::pow(10.0, -12.0 / 20.0), "0.251188643150958"},
      {1e-4, "0.0001"},
      {1e-5, "1E-5"},
      {1.5e20, "1.5E20"},
      {static_cast<double>(0.3f), "0.300000011920929"},
      {0.1 + 0.2, "0.3"},
      {0.0, "0"},
      {-2.5, "-2.5"},
      {-1.5e-7, "-1.5E-7"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {1e100, "1E100"},
      {123456789012345678.0, "1.23456789012346E17"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {std::numeric_limits<double>::infinity(), "INF"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DoubleToStr(c.value), c.text);
  }
}

TEST_P(NumbersTest, WrittenNumbersReadBack) {
  for (double value : {0.5, -1.25e-9, 44100.0, 3.0e300, 1.0 / 3.0}) {
    SCOPED_TRACE(value);
    const double back = StrToDouble(DoubleToStr(value));
    // The tolerance is relative, 1e-14 of the value, because 15 digits cannot carry every bit of a
    // double such as 1/3.
    EXPECT_NEAR(back, value, std::fabs(value) * 1e-14);
  }
}

TEST_P(NumbersTest, FormatsWithPrintfFormats) {
  struct Case {
    double value;
    const char* format;
    const char* text;
  };
  // A null format gives six decimals as "%f" does. The format may hold literal text, "%%", a width
  // and the "l" modifier. The point stays '.' under the comma locale too.
  const Case cases[] = {
      {1.5, nullptr, "1.500000"},
      {3.14159, "%.2f", "3.14"},
      {1e-5, "%g", "1e-05"},
      {3.14159, "x=%6.2lf%%", "x=  3.14%"},
      {44100.0, "%f", "44100.000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatDouble(c.value, c.format), c.text);
  }
}

TEST_P(NumbersTest, RefusesFormatsThatDoNotTakeOneDouble) {
  // Any format other than exactly one double conversion throws VxError. This includes a
  // non-floating conversion, two conversions, none, the "L" modifier, a '*' width or precision,
  // "%n" and a lone '%'.
  for (const char* format : {"%s", "%d", "%f %f", "no conversion", "%Lf", "%*f", "%n", "%.*f", "%"}) {
    SCOPED_TRACE(format);
    EXPECT_THROW(FormatDouble(1.0, format), platform::VxError);
  }
}

TEST_P(NumbersTest, ReadsIntegersWithRunTimeLibraryRules) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  // "$", "0x" and "0X" all mark hexadecimal, and a sign may precede "$". The whole int32 range is
  // accepted, and one step past either end fails; "$80000000" fails because it is above the
  // positive limit. Leading blanks are skipped, but trailing text, even a single blank, fails.
  const Case cases[] = {
      {"12", true, 12},
      {"  12", true, 12},
      {"+7", true, 7},
      {"-7", true, -7},
      {"$1F", true, 31},
      {"0x1f", true, 31},
      {"0X1F", true, 31},
      {"-$10", true, -16},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$80000000", false, 0},
      {"99999999999999999999", false, 0},
      {"12 ", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"1.0", false, 0},
      {"abc", false, 0},
      {"$1G", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

TEST_P(NumbersTest, ConvertsMillisecondsToSamplesRoundingUp) {
  // The count is milliseconds times rate / 1000, rounded up. 1 ms at 44100 Hz is 44.1 samples,
  // giving 45. -1 ms is -44.1, which rounds up toward zero to -44.
  EXPECT_EQ(MsToSamples(1.0, 44100.0), 45);
  EXPECT_EQ(MsToSamples(1000.0, 44100.0), 44100);
  EXPECT_EQ(MsToSamples(0.0, 44100.0), 0);
  EXPECT_EQ(MsToSamples(-1.0, 44100.0), -44);
  // Products that miss a whole count only by the binary rounding of the time count as that count.
  EXPECT_EQ(MsToSamples(2.2, 25000.0), 55);
  // In decimal these products are whole counts: 2.2 * 25 = 55, 0.96 * 25 = 24, and 0.35 * 44100 =
  // 15435. Any excess that the doubles carry stays within the tolerance.
  EXPECT_EQ(MsToSamples(0.96, 25000.0), 24);
  EXPECT_EQ(MsToSamples(350.0, 44100.0), 15435);
  // A true fraction, however small above the tolerance, still rounds up.
  EXPECT_EQ(MsToSamples(2.2 + 1e-6, 25000.0), 56);
  // The 1e-6 ms added above is 0.025 of a sample at 25000 Hz, which is beyond the tolerance. A NaN
  // time or an infinite rate throws VxError instead of giving a count.
  EXPECT_THROW(MsToSamples(std::numeric_limits<double>::quiet_NaN(), 44100.0), platform::VxError);
  EXPECT_THROW(MsToSamples(1.0, std::numeric_limits<double>::infinity()), platform::VxError);
}

INSTANTIATE_TEST_SUITE_P(Locales, NumbersTest, testing::NumberLocales(), testing::LocaleName);

}  // namespace
}  // namespace vorlix::common
