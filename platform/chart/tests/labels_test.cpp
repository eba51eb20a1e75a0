// Label sets of logarithmic axes: frequency decades and decimal steps.
#include "platform/chart/LogLabels.h"

#include <vector>

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

TEST(FrequencyLabels, DecadesUpTo22050) {
    const std::vector<AxisLabel> labels = LogLabels::frequencyLabels(22050);
    std::vector<AxisLabel> expected;
    const auto add = [&](long long v, bool text) { expected.push_back({double(v), text ? QString::number(v) : QString()}); };
    add(10, true);
    for (long long decade : {10LL, 100LL, 1000LL, 10000LL}) {
        for (long long m = 2; m <= 9; ++m) add(m * decade, m == 2 || m == 5);
        add(10 * decade, decade != 10000);
    }
    // 20000 is labelled, 30000 is the bare tick that passes the maximum; nothing later.
    expected.resize(expected.size() - 7);
    ASSERT_EQ(labels.back().value, 30000);
    EXPECT_EQ(labels, expected);
}

TEST(FrequencyLabels, FirstTickBeyondTheMaximumIsAdded) {
    EXPECT_EQ(LogLabels::frequencyLabels(5), (std::vector<AxisLabel>{{10, "10"}, {20, "20"}}));
    EXPECT_EQ(LogLabels::frequencyLabels(20).back(), (AxisLabel{30, ""}));
    EXPECT_EQ(LogLabels::frequencyLabels(100).back(), (AxisLabel{200, "200"}));
}

struct DecimalCase {
    double minimum, maximum;
    std::vector<double> expected;
};

TEST(DecimalLabels, StepIsOneDecadeBelowTheRangeAndAtLeastOne) {
    const DecimalCase cases[] = {
        {0.5, 1.2, {1}},                  // a step below 1 would never advance
        {1, 2, {1, 2}},                   // range 1
        {15, 55, {10, 20, 30, 40, 50}},   // step 10 from trunc(15) / 10 x 10
        {1, 1000, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {20, 120, {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},  // range 100: step 10
        {-5, 5, {1, 2, 3, 4, 5}},         // nothing at or below 0 on a log axis
        {100, 20000, {10000, 20000}},     // step 10000 from 0; 0 itself is left out
        {5, 5, {}},
        {7, 3, {}},
    };
    for (const DecimalCase& c : cases) {
        const std::vector<AxisLabel> labels = LogLabels::decimalLabels(c.minimum, c.maximum);
        std::vector<double> got;
        for (const AxisLabel& l : labels) {
            got.push_back(l.value);
            EXPECT_EQ(l.text, QString::number(static_cast<long long>(l.value)));
        }
        EXPECT_EQ(got, c.expected) << c.minimum << " .. " << c.maximum;
    }
}

TEST(DecimalLabels, TheEndsOfTheRangeGetALabelOfTheirOwn) {
    struct EndCase {
        double minimum, maximum;
        std::vector<AxisLabel> expected;
    };
    const EndCase cases[] = {
        {500, 4000, {{500, "500"}, {1000, "1000"}, {2000, "2000"}, {3000, "3000"}, {4000, "4000"}}},
        {15, 55, {{10, "10"}, {15, "15"}, {20, "20"}, {30, "30"}, {40, "40"}, {50, "50"}, {55, "55"}}},
        {0.5, 1.2, {{0.5, "0.5"}, {1, "1"}, {1.2, "1.2"}}},
        {-5, 2, {{1, "1"}, {2, "2"}}},  // nothing at or below 0 on a log axis
    };
    for (const EndCase& c : cases) {
        EXPECT_EQ(LogLabels::withEnds(LogLabels::decimalLabels(c.minimum, c.maximum), c.minimum, c.maximum), c.expected)
            << c.minimum << " .. " << c.maximum;
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
