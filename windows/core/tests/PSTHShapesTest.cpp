// Drawing and editing the PSTH window's signal and noise shapes.
#include "windows/core/PSTHShapes.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

// Left presses edit Signal and right presses edit Noise; Middle and Other make every mouse call
// return false and leave both ranges as they were.
TEST(PSTHShapesTest, LeftDrawsTheSignalRightTheNoiseAndOtherButtonsNothing) {
    PSTHShapes shapes;
    ASSERT_TRUE(shapes.MouseDown(MouseButton::Left, 120.0));
    EXPECT_TRUE(shapes.MouseMove(MouseButton::Left, 30.0));
    // During a left drag, a move reported with the right button is refused, so X1 stays at 30 and
    // does not become 99.
    EXPECT_FALSE(shapes.MouseMove(MouseButton::Right, 99.0));
    EXPECT_TRUE(shapes.MouseUp(MouseButton::Left));
    // X0 keeps the press position and X1 the last move, unsorted: 120 then 30.
    EXPECT_EQ(shapes.Signal.X0, 120.0) << "a right-to-left drag leaves X0 > X1";
    EXPECT_EQ(shapes.Signal.X1, 30.0);
    EXPECT_TRUE(shapes.Signal.Active);
    EXPECT_FALSE(shapes.Noise.Active);

    ASSERT_TRUE(shapes.MouseDown(MouseButton::Right, 130.0));
    EXPECT_TRUE(shapes.MouseMove(MouseButton::Right, 150.0));
    EXPECT_TRUE(shapes.MouseUp(MouseButton::Right));
    EXPECT_EQ(shapes.Noise.X1, 150.0);

    const PSTHShapes before = shapes;
    for (MouseButton other : {MouseButton::Middle, MouseButton::Other}) {
        EXPECT_FALSE(shapes.MouseDown(other, 5.0));
        EXPECT_FALSE(shapes.MouseMove(other, 6.0));
        EXPECT_FALSE(shapes.MouseUp(other));
    }
    EXPECT_EQ(shapes.Signal.X0, before.Signal.X0);
    EXPECT_EQ(shapes.Noise.X0, before.Noise.X0);
}

TEST(PSTHShapesTest, AClickWithoutMovingReportsAChangeOnlyWhenTheRangeWasDifferent) {
    PSTHShapes shapes;
    ASSERT_TRUE(shapes.MouseDown(MouseButton::Left, 40.0));
    // The default Signal range is 0..0, so a click at 40 without a move changes it to 40..40 and
    // reports true.
    EXPECT_TRUE(shapes.MouseUp(MouseButton::Left)) << "0..0 became 40..40";
    EXPECT_TRUE(shapes.Signal.Active);
    EXPECT_EQ(shapes.Signal.X0, shapes.Signal.X1);
    ASSERT_TRUE(shapes.MouseDown(MouseButton::Left, 40.0));
    EXPECT_FALSE(shapes.MouseUp(MouseButton::Left)) << "the shape had exactly that range";
    // A release with no press before it reports false.
    EXPECT_FALSE(shapes.MouseUp(MouseButton::Left)) << "no drag in progress";
}

TEST(PSTHShapesTest, CancelOfNumericEntryRestoresRangeAndActive) {
    PSTHShapes shapes;
    // BeginEntry(true) works on Noise; CancelEntry(true) puts back the X0 of 0 and the inactive
    // state held before BeginEntry, undoing the edit of X0 to 3.
    shapes.BeginEntry(true);
    EXPECT_TRUE(shapes.Noise.Active) << "shown while the dialog is open";
    shapes.Noise.X0 = 3.0;
    shapes.CancelEntry(true);
    EXPECT_FALSE(shapes.Noise.Active);
    EXPECT_EQ(shapes.Noise.X0, 0.0);
}

TEST(PSTHShapesTest, EachChannelShowsItsOwnWindows) {
    PSTHSelections selections;
    selections.Init(2);
    // The braces give X0, X1 and Active; false stores a signal window on channel 0, true a noise
    // window on channel 1.
    selections.Store(0, false, {25.0, 125.0, true});
    selections.Store(1, true, {130.0, 150.0, true});
    PSTHShapes shapes;
    shapes.Load(selections, 0);
    EXPECT_TRUE(shapes.Signal.Active);
    EXPECT_FALSE(shapes.Noise.Active);
    // Loading channel 1 replaces both shapes, so channel 0's signal window does not carry over.
    shapes.Load(selections, 1);
    EXPECT_FALSE(shapes.Signal.Active);
    EXPECT_EQ(shapes.Noise.X1, 150.0);
}

}  // namespace
}  // namespace vorlix::windows
