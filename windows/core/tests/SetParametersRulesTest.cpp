// Placement of the parameter dialog, unit labels of axis titles and the Ok rule of its edits.
#include "windows/core/SetParametersRules.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

TEST(SetParametersRulesTest, PlaceOverCentresOnTheCallingFormOrTheMainWindow) {
    const DialogRect mainWindow{100, 50, 800, 600};
    // Without a calling form: centred on the main window.
    const auto alone = SetParametersRules::PlaceOver(std::nullopt, 200, 100, mainWindow);
    EXPECT_EQ(alone.x, 100 + 300);
    EXPECT_EQ(alone.y, 50 + 250);
    // A top-level form, odd differences divided as integers.
    const auto free = SetParametersRules::PlaceOver(CallingForm{{10, 20, 301, 151}, std::nullopt}, 200, 100, mainWindow);
    EXPECT_EQ(free.x, 10 + 50);
    EXPECT_EQ(free.y, 20 + 25);
    // A docked form: its position is relative to the container, whose screen origin is added.
    const auto docked =
        SetParametersRules::PlaceOver(CallingForm{{10, 20, 300, 150}, DialogPoint{500, 400}}, 200, 100, mainWindow);
    EXPECT_EQ(docked.x, 500 + 10 + 50);
    EXPECT_EQ(docked.y, 400 + 20 + 25);
    // A form smaller than the dialog: the dialog reaches over its top-left corner.
    const auto small = SetParametersRules::PlaceOver(CallingForm{{0, 0, 100, 51}, std::nullopt}, 200, 100, mainWindow);
    EXPECT_EQ(small.x, -50);
    EXPECT_EQ(small.y, -24);
}

TEST(SetParametersRulesTest, UnitLabelIsTheTitleFromItsFirstBracket) {
    EXPECT_EQ(SetParametersRules::UnitLabel("Spiketime [ms]"), "[ms]");
    EXPECT_EQ(SetParametersRules::UnitLabel("Level [dB] [re 1]"), "[dB] [re 1]");
    EXPECT_EQ(SetParametersRules::UnitLabel("Spikes"), "Spikes");
    EXPECT_EQ(SetParametersRules::UnitLabel(""), "");
}

TEST(SetParametersRulesTest, OkNeedsNumbersAndAStrictlyIncreasingRange) {
    struct Row {
        RangeEntry entry;
        bool ok;
        const char* what;
    };
    const Row rows[] = {
        {{"5", "", false}, true, "one value"},
        {{"", "", false}, false, "empty value"},
        {{"-", "", false}, false, "minus alone"},
        {{"1e999", "", false}, false, "overflowing value"},
        {{"5", "5", true}, false, "equal range ends"},
        {{"4", "5", true}, true, "increasing range"},
        {{"6", "5", true}, false, "decreasing range"},
        {{"4", "nan", true}, false, "second end not a number"},
        {{"4", "0x1p3", true}, false, "second end a hex float"},
        {{"4", "junk", false}, true, "second edit hidden"},
        {{"1", "1e39", true, false}, true, "double range beyond float"},
        {{"1", "1e39", true, true}, false, "float range beyond float"},
        {{"0", "10", true, false, true}, false, "logarithmic axis from 0"},
        {{"-1", "10", true, false, true}, false, "logarithmic axis from below 0"},
        {{"0.1", "10", true, false, true}, true, "logarithmic axis from above 0"},
        {{"0", "10", true, false, false}, true, "linear axis from 0"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SetParametersRules::OkEnabled(row.entry), row.ok) << row.what;
    }
    // A band ends at most at its maximum.
    EXPECT_TRUE(SetParametersRules::OkEnabled({"100", "22050", true, false, true}, 22050.0));
    EXPECT_FALSE(SetParametersRules::OkEnabled({"100", "22051", true, false, true}, 22050.0));
    EXPECT_FALSE(SetParametersRules::OkEnabled({"0", "16000", true, false, true}, 22050.0));
}

}  // namespace
}  // namespace vorlix::windows
