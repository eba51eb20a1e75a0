// Tests of reading numbers from ini files.
#include "common/text/IniNumbers.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/text/tests/LocaleFixture.h"
#include "platform/core/IniFile.h"

namespace vorlix::common {
namespace {

using IniNumbersTest = testing::LocaleTest;

// Each locale writes its own file, named after the locale. Every key is read with -1 as the
// default, so an expected -1 means the value was refused or the key is absent.
TEST_P(IniNumbersTest, ReadsNumbersOrTheDefault) {
  const std::filesystem::path file =
      std::filesystem::path(::testing::TempDir()) / ("ini_numbers_" + testing::LocaleName({GetParam(), 0}) + ".ini");
  {
    std::ofstream out(file);
    out << "[Settings]\nLatency=2.5\nComma=2,5\nEmpty=\nPadded= 1e-3 \nNan=nan\nQuoted=\"0.25\"\n";
  }
  platform::IniFile ini(file.string());
  struct Case {
    const char* key;
    double value;
  };
  // The lower-case "latency" still finds Latency, so keys match without case. A comma decimal, an
  // empty value and nan give the default under both locales. A blank-padded or double-quoted
  // number is still read.
  const Case cases[] = {{"Latency", 2.5}, {"latency", 2.5}, {"Comma", -1},  {"Empty", -1},
                        {"Padded", 1e-3}, {"Nan", -1},      {"Quoted", 0.25}, {"Missing", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ReadIniDouble(ini, "Settings", c.key, -1), c.value);
  }
  std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(Locales, IniNumbersTest, testing::NumberLocales(), testing::LocaleName);

}  // namespace
}  // namespace vorlix::common
