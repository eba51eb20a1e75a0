// Clip flags: recorded tracks mapped to electrodes by channel type, pending flags OR-ed until taken.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/ClipFlags.h"

namespace vorlix::app {
namespace {

// Inputs in the order of the used set: trigger, electrode, probe microphone, electrode.
engine::QDRNVHWChannels UsedInputs(int extraElectrodes = 0) {
    engine::QDRNVHWChannels used;
    const int types[] = {engine::ctTrigger, engine::ctElectrode, engine::ctProbeMic, engine::ctElectrode};
    for (int type : types) {
        used.AddChannel({"in", used.GetCount(engine::RowInputs), type, false}, engine::RowInputs);
    }
    for (int i = 0; i < extraElectrodes; ++i) {
        used.AddChannel({"in", used.GetCount(engine::RowInputs), engine::ctElectrode, false}, engine::RowInputs);
    }
    return used;
}

// One block with every track quiet except the given peaks.
struct Block {
    explicit Block(int tracks) : samples(static_cast<std::size_t>(tracks), std::vector<float>(8, 0.5f)) {}
    Block& Peak(int track, float value) {
        samples[static_cast<std::size_t>(track)][3] = value;
        return *this;
    }
    RNVBuffers Buffers() {
        pointers.clear();
        for (auto& s : samples) pointers.push_back(s.data());
        return {static_cast<int32_t>(samples.size()), 8, pointers.data()};
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
};

TEST(ClipFlags, TracksMapToElectrodesByType) {
    ClipFlags flags;
    flags.SetChannels(UsedInputs());
    ASSERT_EQ(flags.ElectrodeCount(), 2);
    struct Case {
        int track;
        float peak;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {0, 1.5f, {false, false}},    // the trigger input has no strip
        {2, -1.5f, {false, false}},   // nor has a probe microphone
        {1, 1.0f, {true, false}},     // touching full scale counts
        {3, -1.0f, {false, true}},
        {3, 0.999f, {false, false}},
        {1, -0.999f, {false, false}},
    };
    for (const Case& c : cases) {
        Block block(4);
        block.Peak(c.track, c.peak);
        flags.Record(block.Buffers());
        EXPECT_EQ(flags.Take(), c.expected) << c.track << " " << c.peak;
    }
}

TEST(ClipFlags, PendingFlagsAreKeptUntilTaken) {
    ClipFlags flags;
    flags.SetChannels(UsedInputs(70));
    Block first(74);
    first.Peak(1, 2.0f);
    flags.Record(first.Buffers());
    Block second(74);
    second.Peak(73, 2.0f);
    flags.Record(second.Buffers());
    Block quiet(74);
    flags.Record(quiet.Buffers());
    EXPECT_TRUE(flags.IsPending());
    std::vector<bool> expected(72, false);
    expected[0] = true;
    expected[71] = true;
    EXPECT_EQ(flags.Take(), expected);
    EXPECT_FALSE(flags.IsPending());
    EXPECT_EQ(flags.Take(), std::vector<bool>(72, false));
    // More buffers than the set-up has inputs: the extra ones are not looked at.
    Block wide(80);
    wide.Peak(79, 2.0f);
    flags.Record(wide.Buffers());
    EXPECT_FALSE(flags.IsPending());
}

// A display is due after every recorded block, clipped or not, and only then: between blocks (a paused
// engine, a timer faster than the blocks) the lamps keep what they show.
TEST(ClipFlags, EveryRecordedBlockMakesOneDisplayDue) {
    ClipFlags flags;
    flags.SetChannels(UsedInputs());
    EXPECT_FALSE(flags.TakeRecorded());
    Block quiet(4);
    flags.Record(quiet.Buffers());
    EXPECT_TRUE(flags.TakeRecorded());
    EXPECT_FALSE(flags.TakeRecorded());
    Block clipped(4);
    clipped.Peak(1, 1.5f);
    flags.Record(clipped.Buffers());
    flags.Record(quiet.Buffers());
    EXPECT_TRUE(flags.TakeRecorded());
    EXPECT_EQ(flags.Take(), (std::vector<bool>{true, false}));
    EXPECT_FALSE(flags.TakeRecorded());
    flags.Record(clipped.Buffers());
    flags.SetChannels(UsedInputs());
    EXPECT_FALSE(flags.TakeRecorded());
}

}  // namespace
}  // namespace vorlix::app
