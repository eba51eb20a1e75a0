// Which two stimulus parameters can choose the stimulus of a search.
#include "app/core/SearchPairRule.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlix::app {
namespace {

// Stimuli with the values (frequency, level, index) each.
std::vector<common::TQDStimulus> Stimuli(const std::vector<std::vector<double>>& values) {
    // Each stimulus uses the same name and file, the given parameter values, and one empty text
    // per value.
    std::vector<common::TQDStimulus> stimuli;
    for (const std::vector<double>& v : values) {
        stimuli.emplace_back("s", "s.wav", 0, v, std::vector<std::string>(v.size()));
    }
    return stimuli;
}

// The case table below shows a pair (x, y) is usable exactly when no two stimuli share the same x
// value and the same y value. A value repeating along one axis is fine.
TEST(SearchPairRuleTest, EveryValuePairMustNameOneStimulus) {
    constexpr int kFrequency = 0;
    constexpr int kLevel = 1;
    constexpr int kIndex = 2;
    // Three tones expanded over two level rows, the level row slowest: each tone has its index at both levels.
    const std::vector<std::vector<double>> grid = {{500, 40, 1}, {1000, 40, 2}, {2000, 40, 3},
                                                   {500, 60, 1}, {1000, 60, 2}, {2000, 60, 3}};
    std::vector<std::vector<double>> twice = grid;
    twice.push_back({1000, 60, 4});
    std::vector<std::vector<double>> nearly = grid;
    // The values are compared exactly: a level differing by 1e-9 makes another pair, so no
    // tolerance applies.
    nearly.push_back({1000, 60 + 1e-9, 4});
    struct Row {
        const char* what;
        std::vector<std::vector<double>> values;
        int x;
        int y;
        bool usable;
    };
    // In the frequency x index grid, (500, 1) occurs at both levels, so that pair is unusable. The
    // same parameter on both axes works only when its values are distinct. A single stimulus is
    // always usable.
    const Row rows[] = {
        {"frequency x level grid, each parameter repeating", grid, kFrequency, kLevel, true},
        {"the same grid with the axes swapped", grid, kLevel, kFrequency, true},
        {"level x index grid", grid, kLevel, kIndex, true},
        {"one tone at one level twice", twice, kFrequency, kLevel, false},
        {"a pair that differs in the last bit is another pair", nearly, kFrequency, kLevel, true},
        {"frequency x index does not tell the level rows apart", grid, kFrequency, kIndex, false},
        {"one parameter on both axes repeats its pairs with its values", grid, kFrequency, kFrequency, false},
        {"one parameter of distinct values on both axes", {{500, 40, 1}, {1000, 40, 2}}, kFrequency, kFrequency, true},
        {"a single stimulus", {{500, 40, 1}}, kFrequency, kLevel, true},
    };
    // The row's text is printed with any failure so the failing case can be told apart.
    for (const Row& row : rows) {
        EXPECT_EQ(IsSearchPairUsable(Stimuli(row.values), row.x, row.y), row.usable) << row.what;
    }
}

}  // namespace
}  // namespace vorlix::app
