// Tests of the channel model: roles, their invariants, raw flags, the reference microphone and sorting.
#include <gtest/gtest.h>

#include "engine/QDRNVHWChannels.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {
namespace {

using platform::VxError;

// Four inputs and four outputs named like the Simulation driver's first channels.
QDRNVHWChannels MakeSet() {
    // MakeSet fixes the columns the tests rely on: input 0 is "Trigger In", 1 and 2 the
    // electrodes, 3 "Reference Mic"; output 2 is "Trigger Out", 3 "Monitor".
    QDRNVHWChannels set;
    for (const char* name : {"Trigger In", "Electrode 1", "Electrode 2", "Reference Mic"}) {
        set.AddChannelName(name, RowInputs);
    }
    for (const char* name : {"Speaker Left", "Speaker Right", "Trigger Out", "Monitor"}) {
        set.AddChannelName(name, RowOutputs);
    }
    return set;
}

// A channel added by name takes its position as hardware index and starts with no role (ctNone);
// with four inputs, column 4 is one past the end and must throw, as must -1.
TEST(QDRNVHWChannels, AddChannelNameNumbersByPositionAndFindIsCaseSensitive) {
    const QDRNVHWChannels set = MakeSet();
    EXPECT_EQ(set.GetCount(RowInputs), 4);
    EXPECT_EQ(set.GetChannel(2, RowOutputs).HWIndex, 2);
    EXPECT_EQ(set.GetChannelType(2, RowOutputs), ctNone);
    EXPECT_EQ(set.FindChannel("Monitor", RowOutputs), 3);
    EXPECT_EQ(set.FindChannel("monitor", RowOutputs), -1);
    EXPECT_EQ(set.GetChannelName(1, RowInputs), "Electrode 1");
    EXPECT_THROW(set.GetChannelName(4, RowInputs), VxError);
    EXPECT_THROW(set.GetChannelName(-1, RowInputs), VxError);
}

TEST(QDRNVHWChannels, GetChannelTypeOutOfRangePrintsColumnUnsigned) {
    const QDRNVHWChannels set = MakeSet();
    try {
        set.GetChannelType(-1, RowOutputs);
        FAIL() << "no exception";
    } catch (const VxError& e) {
        // The column -1 shows up as 4294967295 because the message prints it as a 32-bit unsigned
        // value.
        EXPECT_STREQ(e.what(), "invalid index passed to QDRNVHWChannels::GetChannelType (4294967295:4)");
    }
    EXPECT_THROW(set.GetChannelType(4, RowInputs), VxError);
}

// Trigger and monitor are single roles: giving one to a new column clears the old column's type,
// while SetElectrodes adds to earlier electrodes, so {1} then {2} yields {1, 2}.
TEST(QDRNVHWChannels, SingleRolesMoveWhileElectrodesAndOutputsAccumulate) {
    QDRNVHWChannels set = MakeSet();
    set.SetTriggerChannel(2, RowOutputs);
    set.SetTriggerChannel(3, RowOutputs);
    EXPECT_EQ(set.GetChannelType(2, RowOutputs), ctNone);
    EXPECT_EQ(set.GetTriggerChannel(RowOutputs), 3);
    set.SetMonitorChannel(1);
    set.SetMonitorChannel(0);
    EXPECT_EQ(set.GetMonitorChannel(), 0);
    EXPECT_EQ(set.GetChannelType(1, RowOutputs), ctNone);

    set.SetElectrodes({1});
    set.SetElectrodes({2});
    EXPECT_EQ(set.GetElectrodeIndices(), (std::vector<int>{1, 2}));

    set.SetTriggerChannel(0, RowInputs);
    // Passing -1 removes the input trigger entirely, and column 0 falls back to ctNone.
    set.SetTriggerChannel(-1, RowInputs);
    EXPECT_EQ(set.GetTriggerChannel(RowInputs), -1);
    EXPECT_EQ(set.GetChannelType(0, RowInputs), ctNone);
    // Column 4 lies past the four inputs, so SetChannelType must throw.
    EXPECT_THROW(set.SetChannelType(4, ctElectrode, RowInputs), VxError);
}

TEST(QDRNVHWChannels, RawFlagsBelongToStimulusOutputs) {
    QDRNVHWChannels set = MakeSet();
    set.SetOutputs({0, 1});
    set.SetRaw(0, true);
    // SetRawOutputs replaces every earlier flag, so the raw flag set on column 0 above is gone
    // afterwards.
    set.SetRawOutputs({1, 3});
    EXPECT_FALSE(set.IsRaw(0));
    EXPECT_TRUE(set.IsRaw(1));
    EXPECT_TRUE(set.IsRaw(3));  // listed, whatever its type
    EXPECT_FALSE(set.IsRaw(4));
    EXPECT_FALSE(set.IsRaw(-1));
    // An out-of-range SetRaw must not throw; the test only passes if the call returns.
    set.SetRaw(9, true);  // out of range: nothing
}

TEST(QDRNVHWChannels, ReferenceMicrophoneDropsTheRoleAndIgnoresColumnsBeyondTheRow) {
    QDRNVHWChannels set = MakeSet();
    set.SetElectrodes({3});
    // Making electrode column 3 the reference microphone strips its electrode role; a column
    // beyond the row, such as 7, leaves the choice unchanged, and -1 clears it.
    set.SetReferenceMicChannel(3);
    EXPECT_EQ(set.GetReferenceMicChannel(), 3);
    EXPECT_EQ(set.GetChannelType(3, RowInputs), ctNone);
    set.SetReferenceMicChannel(7);
    EXPECT_EQ(set.GetReferenceMicChannel(), 3);
    set.SetReferenceMicChannel(-1);
    EXPECT_EQ(set.GetReferenceMicChannel(), -1);
}

TEST(QDRNVHWChannels, RoleAccessorsGiveColumnsAndHardwareIndices) {
    QDRNVHWChannels set;
    // AddChannel keeps the hardware index it is given, so role lists come in column order: probe
    // columns 0 and 2 give hardware indices 7 then 6, unsorted.
    set.AddChannel(QDRNVHWChannel{"Probe B", 7, ctProbeMic, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"Electrode", 2, ctElectrode, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"Probe A", 6, ctProbeMic, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"Out", 5, ctStimulusOutput, false}, RowOutputs);
    EXPECT_EQ(set.GetProbeMicIndices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(set.GetProbeMicHWIndices(), (std::vector<int>{7, 6}));
    EXPECT_EQ(set.GetElectrodeHWIndices(), (std::vector<int>{2}));
    EXPECT_EQ(set.GetOutputHWIndices(), (std::vector<int>{5}));
    EXPECT_TRUE(set.IsProbeMic(2));
    EXPECT_TRUE(set.IsElectrode(1));
    EXPECT_TRUE(set.IsOutput(0));
}

TEST(QDRNVHWChannels, SortingKeepsTheReferenceMicrophoneOnItsPhysicalChannel) {
    QDRNVHWChannels set;
    set.AddChannel(QDRNVHWChannel{"Mic", 5, ctNone, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"Trigger", 0, ctTrigger, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"E2", 3, ctElectrode, false}, RowInputs);
    set.AddChannel(QDRNVHWChannel{"E1", 1, ctElectrode, false}, RowInputs);
    // The reference microphone is chosen by column before sorting: column 0 holds hardware index
    // 5.
    set.SetReferenceMicChannel(0);
    // After the sort, hardware order 0, 1, 3, 5 puts "Mic" at column 3, the reference follows it
    // there, and E1 and E2 become electrode columns 1 and 2.
    set.SortByHardwareIndex(RowInputs);
    EXPECT_EQ(set.GetChannelName(0, RowInputs), "Trigger");
    EXPECT_EQ(set.GetChannelName(1, RowInputs), "E1");
    EXPECT_EQ(set.GetChannelName(3, RowInputs), "Mic");
    EXPECT_EQ(set.GetReferenceMicChannel(), 3);
    EXPECT_EQ(set.GetElectrodeIndices(), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vorlix::engine
