// Windows BGR colour values and shape transparency.
#include "platform/chart/Colors.h"
#include "platform/chart/ShapeSeries.h"

#include <gtest/gtest.h>

namespace vorlix::platform::chart {
namespace {

TEST(Colors, BgrValuesBecomeRgb) {
    struct Case {
        std::uint32_t bgr;
        const char* rgb;
    };
    // Each value holds red in the low byte and blue in the high byte, so 0x4080FF splits into red
    // FF, green 80 and blue 40 and must read "#ff8040"; the named colours check the same byte
    // order.
    const Case cases[] = {
        {0x4080FF, "#ff8040"},         {0x8F3A21, "#213a8f"},          {0xFFE6D3, "#d3e6ff"},
        {colors::clLime, "#00ff00"},   {colors::clAqua, "#00ffff"},    {colors::clGreen, "#008000"},
        {colors::clRed, "#ff0000"},    {colors::clBlue, "#0000ff"},    {colors::clYellow, "#ffff00"},
        {colors::clGray, "#808080"},
    };
    for (const Case& c : cases) EXPECT_EQ(fromBgr(c.bgr).name(), c.rgb) << std::hex << c.bgr;
}

TEST(ShapeSeries, AlphaFromTransparencyPercent) {
    struct Case {
        int transparency;
        int alpha;
    };
    // The cases expect alpha as 255 × (100 − transparency) / 100 truncated: 68 gives 255 × 32 /
    // 100 = 81.6, so 81, and 86 gives 35.7, so 35. Values below 0 act as 0 and values above 100
    // act as 100.
    const Case cases[] = {{0, 255}, {68, 81}, {69, 79}, {86, 35}, {100, 0}, {-5, 255}, {120, 0}};
    for (const Case& c : cases) {
        ShapeSeries shape;
        shape.setTransparency(c.transparency);
        EXPECT_EQ(shape.alpha(), c.alpha) << c.transparency;
    }
}

}  // namespace
}  // namespace vorlix::platform::chart
