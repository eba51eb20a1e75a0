// Test fixture that runs a number test once in the C locale and once in a comma-decimal locale.
#pragma once

#include <cctype>
#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace vorlix::common::testing {

// Sets the process locale named by the parameter for the test and restores "C" afterwards.
class LocaleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
        << "locale " << GetParam() << " missing (scripts/install-deps.sh installs it)";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// The locales every number test runs under: the classic one and one with ',' as decimal separator.
inline auto NumberLocales() { return ::testing::Values("C", "de_DE.UTF-8"); }

// Name of a locale parameter usable as a test name.
inline std::string LocaleName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name;
  for (const char* c = info.param; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

}  // namespace vorlix::common::testing
