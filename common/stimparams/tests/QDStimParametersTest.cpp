// Tests of the stimulus parameter registry.
#include "common/stimparams/QDStimParameters.h"

#include <gtest/gtest.h>

#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

// Only ASCII letters are compared without case. Bytes outside a to z must match exactly, as the
// two non-ASCII lookups below show.
TEST(QDStimParametersTest, FindsNamesWithoutAsciiCase) {
  QDStimParameters parameters;
  EXPECT_EQ(parameters.Count(), 0);
  EXPECT_EQ(parameters.IndexOf("Freq"), -1);
  parameters.RegisterParameter("Freq", "Hz", true, false);
  parameters.RegisterParameter("\xC3\x84nderung", "", false, true);
  EXPECT_EQ(parameters.IndexOf("FREQ"), 0);
  EXPECT_EQ(parameters.IndexOf("freq"), 0);
  EXPECT_EQ(parameters.IndexOf("\xC3\x84NDERUNG"), 1);
  // The second byte differs and is not an ASCII letter, so nothing is found.
  EXPECT_EQ(parameters.IndexOf("\xC3\xA4nderung"), -1);
  try {
    parameters.RegisterParameter("freq", "", false, false);
    ADD_FAILURE() << "no exception";
  } catch (const platform::VxError& e) {
    // The message carries the name as passed, not as first registered.
    EXPECT_STREQ(e.what(), "parameter 'freq' already registered!");
  }
  // This name differs from the registered one in a non-ASCII byte, so it is new, and the count
  // becomes 3.
  parameters.RegisterParameter("\xC3\xA4nderung", "", false, false);
  EXPECT_EQ(parameters.Count(), 3);
}

TEST(QDStimParametersTest, KeepsSixParallelLists) {
  QDStimParameters parameters;
  parameters.RegisterParameter("Freq", "Hz", true, false);
  parameters.RegisterParameter("File", "", false, true);
  // Callers fill Values and TextValues in step: "" stands beside the numeric 1000.
  parameters.Values[0].push_back(1000);
  parameters.TextValues[0].push_back("");
  EXPECT_EQ(parameters.Names, (std::vector<std::string>{"Freq", "File"}));
  EXPECT_EQ(parameters.Units, (std::vector<std::string>{"Hz", ""}));
  EXPECT_EQ(parameters.Log, (std::vector<bool>{true, false}));
  EXPECT_EQ(parameters.IsText, (std::vector<bool>{false, true}));
  ASSERT_EQ(parameters.Values.size(), 2u);
  ASSERT_EQ(parameters.TextValues.size(), 2u);
  EXPECT_TRUE(parameters.Values[1].empty());
  EXPECT_TRUE(parameters.TextValues[1].empty());

  parameters.Clear();
  EXPECT_EQ(parameters.Count(), 0);
  EXPECT_TRUE(parameters.Units.empty() && parameters.Log.empty() && parameters.IsText.empty() &&
              parameters.Values.empty() && parameters.TextValues.empty());
  // After Clear, numbering starts again at index 0.
  parameters.RegisterParameter("Level_1", "dB", false, false);
  EXPECT_EQ(parameters.IndexOf("Level_1"), 0);
}

}  // namespace
}  // namespace vorlix::common
