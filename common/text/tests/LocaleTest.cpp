// Tests that the number layer neither depends on nor changes the process or thread locale.
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/tests/LocaleFixture.h"

namespace vorlix::common {
namespace {

// printf of 0.5 with the locale that is active for the calling thread.
std::string PrintfHalf() {
  char buffer[32];
  std::snprintf(buffer, sizeof(buffer), "%.1f", 0.5);
  return buffer;
}

class CommaLocaleTest : public testing::LocaleTest {};

TEST_P(CommaLocaleTest, NumberLayerIgnoresAndKeepsTheCommaLocale) {
  ASSERT_EQ(PrintfHalf(), "0,5") << "the test locale does not use a decimal comma";
  EXPECT_EQ(DoubleToStr(0.5), "0.5");
  EXPECT_EQ(FormatDouble(0.5, "%.1f"), "0.5");
  EXPECT_TRUE(IsDouble("0.5"));
  EXPECT_FALSE(IsDouble("0,5"));
  EXPECT_EQ(ParseMatrix("[0.5 1.5]", "Level"), (vved{{0.5}, {1.5}}));
  // The calls leave the process's and the thread's locale as they were.
  EXPECT_EQ(PrintfHalf(), "0,5");
  std::string fromThread;
  std::thread([&] { fromThread = PrintfHalf(); }).join();
  EXPECT_EQ(fromThread, "0,5");
}

INSTANTIATE_TEST_SUITE_P(Locales, CommaLocaleTest, ::testing::Values("de_DE.UTF-8"), testing::LocaleName);

}  // namespace
}  // namespace vorlix::common
