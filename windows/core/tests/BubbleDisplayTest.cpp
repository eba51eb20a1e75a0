// Title texts, captions, bubble radii and the nearest bubble of the parameter windows.
#include "windows/core/BubbleDisplay.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

// Trace of the first row: 30 spikes over a 0.05 s window is 30 / 0.05 = 600/s, and per repetition
// 30 / 10 = 3.0 and 3.0 / 0.05 = 60.0/s. Zero repetitions leave the per-repetition value blank,
// and a zero width drops both rates.
TEST(BubbleDisplayTest, TitleLines) {
    struct Row {
        double m;
        int repetitions;
        double width;
        const char* sum;
        const char* perRepetition;
    };
    // The fourth row shows the rounding: 7 / 3 = 2.33 appears as 2.3 and 2.33 / 0.1 as 23.3/s,
    // while the sum rate 7 / 0.1 is a whole 70.
    for (const Row& r : {Row{30, 10, 0.05, "Maximum Bubble (sum): 30 (600/s)",
                             "Maximum Bubble (per repetition): 3.0 (60.0/s)"},
                         Row{30, 0, 0.05, "Maximum Bubble (sum): 30", "Maximum Bubble (per repetition): "},
                         Row{30, 10, 0.0, "Maximum Bubble (sum): 30", "Maximum Bubble (per repetition): 3.0"},
                         Row{7, 3, 0.1, "Maximum Bubble (sum): 7 (70/s)",
                             "Maximum Bubble (per repetition): 2.3 (23.3/s)"},
                         Row{0, 5, 0.1, "Maximum Bubble (sum): 0 (0/s)",
                             "Maximum Bubble (per repetition): 0.0 (0.0/s)"}}) {
        const BubbleTitle title = BubbleDisplay::Title(r.m, r.repetitions, r.width);
        EXPECT_EQ(title.Sum, r.sum);
        EXPECT_EQ(title.PerRepetition, r.perRepetition);
    }
    // MaxAbsValue compares magnitudes, so -7 wins over 5; an empty list gives 0.
    EXPECT_EQ(BubbleDisplay::MaxAbsValue({3, -7, 5}), 7);
    EXPECT_EQ(BubbleDisplay::MaxAbsValue({}), 0);
}

TEST(BubbleDisplayTest, CaptionsAndTexts) {
    // Channel numbers are zero-based in the calls and shown one higher in the texts.
    EXPECT_EQ(BubbleDisplay::Caption(0), "Parameters - Channel 1");
    EXPECT_EQ(BubbleDisplay::ClickText(1, 2000, "Hz", 62.5, "dB"), "Channel 2: 2000 Hz - 62.5 dB");
    EXPECT_EQ(BubbleDisplay::VectorStrengthTitle(0, 70, "dB"), "Channel 1: 70 dB");
    // Both hover values come out rounded down here: 1234.9 shows as 1234 and -0.5 as -1.
    EXPECT_EQ(BubbleDisplay::HoverText(1234.9, "Hz", -0.5, "dB"), "1234 Hz, -1 dB");
    EXPECT_EQ(BubbleDisplay::PeriodText(0.639245, 0.013033), "VS=0.64, p=0.013");
}

// Only a String parameter (Name, registered with the last flag set) turns a label equal to one of
// its values into the text at the same position; a label with no such text, or on a numeric
// parameter, comes back unchanged.
TEST(BubbleDisplayTest, StringParameterLabels) {
    common::QDStimParameters parameters;
    parameters.RegisterParameter("Name", "", false, true);
    parameters.RegisterParameter("Level_1", "dB", false, false);
    parameters.Values = {{0, 1}, {40}};
    parameters.TextValues = {{"tone", "noise"}, {""}};
    EXPECT_EQ(BubbleDisplay::StringAxisLabel(parameters, 0, "1"), "noise");
    EXPECT_EQ(BubbleDisplay::StringAxisLabel(parameters, 0, "0"), "tone");
    EXPECT_EQ(BubbleDisplay::StringAxisLabel(parameters, 0, "0.5"), "0.5");
    EXPECT_EQ(BubbleDisplay::StringAxisLabel(parameters, 0, "2"), "2") << "no such text";
    EXPECT_EQ(BubbleDisplay::StringAxisLabel(parameters, 1, "1"), "1") << "not a String parameter";
}

// Normal mode scales by magnitude, so -30 gets the same radius as 30, and fills only positive
// values; in the search mode (last two flags set), values at or below zero are hidden instead.
TEST(BubbleDisplayTest, CircleRadiiAndFills) {
    const std::vector<double> values{10, 30, 0, -30, -5};
    const std::vector<BubbleCircle> normal = BubbleDisplay::Circles(values, 400, 300, false, false);
    ASSERT_EQ(normal.size(), values.size());
    EXPECT_EQ(normal[0].Radius, 5);  // unit 15, scale 0.5
    EXPECT_EQ(normal[1].Radius, 15);
    EXPECT_EQ(normal[3].Radius, 15);
    EXPECT_TRUE(normal[0].Filled);
    EXPECT_FALSE(normal[2].Filled);
    EXPECT_FALSE(normal[3].Filled) << "values <= 0 are white";
    for (const BubbleCircle& c : normal) EXPECT_TRUE(c.Visible);

    const std::vector<BubbleCircle> search = BubbleDisplay::Circles(values, 400, 300, true, true);
    EXPECT_EQ(search[0].Radius, 2);  // 10 x 0.25 truncated
    EXPECT_TRUE(search[1].Visible);
    EXPECT_FALSE(search[2].Visible);
    EXPECT_FALSE(search[3].Visible);

    // A 19-pixel width and an all-zero list both give an empty result rather than circles of
    // radius zero.
    EXPECT_TRUE(BubbleDisplay::Circles(values, 19, 300, false, false).empty()) << "no bubble unit";
    EXPECT_TRUE(BubbleDisplay::Circles({0, 0}, 400, 300, false, false).empty()) << "largest value 0";
}

// The point (20, 10) lies 10 pixels from both bubble 0 and bubble 1, and the lower index wins; an
// empty list gives -1.
TEST(BubbleDisplayTest, NearestBubbleTakesTheFirstOfEqualDistances) {
    const std::vector<PixelPoint> bubbles{{10, 10}, {30, 10}, {20, 40}};
    EXPECT_EQ(BubbleDisplay::Nearest(bubbles, {20, 10}), 0);
    EXPECT_EQ(BubbleDisplay::Nearest(bubbles, {29, 12}), 1);
    EXPECT_EQ(BubbleDisplay::Nearest(bubbles, {20, 35}), 2);
    EXPECT_EQ(BubbleDisplay::Nearest({}, {0, 0}), -1);
}

}  // namespace
}  // namespace vorlix::windows
