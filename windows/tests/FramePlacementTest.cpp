// Tests of fitting a window's frame into the screen's available area.
#include "windows/FramePlacement.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

TEST(FramePlacementTest, AFrameIsMovedIntoTheAreaAndShrunkOnlyWhereItIsLarger) {
    const QRect screen(0, 0, 1600, 1000);
    const QRect belowPanel(0, 30, 1600, 970);  // a panel holds the top 30 pixels
    struct Case {
        const char* what;
        QRect frame;
        QRect area;
        QRect expected;
    };
    // Frames are moved before they are shrunk. Past the edges, x 1400 + 600 = 2000 is 400 too far,
    // giving x 1000; y 900 + 400 = 1300 gives 600. Taller below the panel, 1025 exceeds 970, so
    // the height becomes 970 at y 30, while the width 800 fits and x 50 stays.
    const Case cases[] = {
        {"inside stays", QRect(100, 50, 600, 400), screen, QRect(100, 50, 600, 400)},
        {"touching every edge stays", screen, screen, screen},
        {"title bar above the screen", QRect(-1, -20, 1000, 800), screen, QRect(0, 0, 1000, 800)},
        {"under the panel", QRect(200, 10, 600, 400), belowPanel, QRect(200, 30, 600, 400)},
        {"past the right and bottom edges", QRect(1400, 900, 600, 400), screen, QRect(1000, 600, 600, 400)},
        {"wider and taller than the area", QRect(-1, -20, 1922, 1025), screen, screen},
        {"taller than the area below the panel", QRect(50, 0, 800, 1025), belowPanel, QRect(50, 30, 800, 970)},
    };
    for (const Case& c : cases) {
        // Labels any failure with the case's text, so the failing row is named.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitFrame(c.frame, c.area), c.expected);
    }
}

}  // namespace
}  // namespace vorlix::windows
