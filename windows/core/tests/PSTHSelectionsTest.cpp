// Per-channel PSTH windows: ordering, seconds and bounds.
#include "windows/core/PSTHSelections.h"

#include <gtest/gtest.h>

namespace vorlix::windows {
namespace {

TEST(PSTHSelectionsTest, WindowsAreKeptPerChannelAndGivenAsMinMaxInSeconds) {
    PSTHSelections selections;
    selections.Init(2);
    // The second argument picks the signal (false) or the noise (true) window. Values are in
    // milliseconds and kept as stored, so X0 stays 125.
    selections.Store(0, false, {125.0, 25.0, true});  // dragged from right to left
    selections.Store(0, true, {130.0, 150.0, true});
    selections.Store(1, false, {10.0, 20.0, false});
    // GetSelections orders each window as min, max and divides by 1000: 25..125 ms becomes
    // 0.025..0.125 s.
    const PSTHWindowsSeconds first = selections.GetSelections(0);
    EXPECT_EQ(selections.Signal(0).X0, 125.0);
    EXPECT_DOUBLE_EQ(first.SignalStart, 0.025);
    EXPECT_DOUBLE_EQ(first.SignalEnd, 0.125);
    EXPECT_DOUBLE_EQ(first.NoiseStart, 0.13);
    EXPECT_DOUBLE_EQ(first.NoiseEnd, 0.15);
    EXPECT_TRUE(first.SignalActive && first.NoiseActive);
    const PSTHWindowsSeconds second = selections.GetSelections(1);
    EXPECT_FALSE(second.SignalActive);
    EXPECT_FALSE(second.NoiseActive);
    EXPECT_DOUBLE_EQ(second.SignalEnd, 0.02);
}

TEST(PSTHSelectionsTest, ChannelsOutsideTheListsGiveInactiveWindowsAndStoreNothing) {
    PSTHSelections selections;
    selections.Init(4);
    selections.Store(3, false, {1.0, 2.0, true});
    // Init(2) shrinks both lists to two channels, so the window stored for channel 3 is gone.
    selections.Init(2);  // a 2-electrode free search after a 4-electrode template
    for (int channel : {-1, 2, 3}) {
        // Stores outside the lists are ignored, and reads there give inactive windows.
        selections.Store(channel, false, {5.0, 6.0, true});
        EXPECT_FALSE(selections.GetSelections(channel).SignalActive) << channel;
        EXPECT_FALSE(selections.Noise(channel).Active) << channel;
    }
    EXPECT_EQ(selections.Channels.size(), 2u);
    EXPECT_FALSE(selections.Signal(1).Active);
}

}  // namespace
}  // namespace vorlix::windows
