// Fixed-point texts with halves rounded away from zero.
#include "windows/core/FixedFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace vorlix::windows {
namespace {

TEST(FixedFormatTest, Table) {
    struct Row {
        double value;
        int decimals;
        const char* text;
    };
    // Under a German numeric locale printf-style formatting would write a decimal comma. The rows
    // expect a point, so the text must not follow LC_NUMERIC. Halves round away from zero (0.125
    // gives 0.13, -62.25 gives -62.3), and -0.04 loses its sign as "0.0".
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const Row& r : {Row{62.25, 1, "62.3"}, Row{-62.25, 1, "-62.3"}, Row{2.5, 2, "2.50"}, Row{0.125, 2, "0.13"},
                         Row{116.666666, 2, "116.67"}, Row{1000, 1, "1000.0"}, Row{-0.04, 1, "0.0"},
                         Row{0.0, 2, "0.00"}}) {
        EXPECT_EQ(FixedFormat::Format(r.value, r.decimals), r.text) << r.value;
    }
    if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(FixedFormat::Format(1e300, 1).substr(0, 2), "10");
    EXPECT_EQ(FixedFormat::Format(std::nan(""), 2), "nan");
}

}  // namespace
}  // namespace vorlix::windows
