// Gains and engine command texts, cursor limits and titles of the free search.
#include "windows/core/FreeSearchRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace vorlix::windows {
namespace {

// Outputs of the default profile: two speakers, the monitor and the trigger output.
engine::QDRNVHWChannels DefaultOutputs() {
    // Four output columns: 0 and 1 carry the stimulus, 2 is the monitor and 3 the trigger.
    engine::QDRNVHWChannels used;
    for (const char* name : {"Speaker Left", "Speaker Right", "Monitor", "Trigger Out"}) {
        used.AddChannelName(name, engine::RowOutputs);
    }
    used.SetOutputs({0, 1});
    used.SetMonitorChannel(2);
    used.SetTriggerChannel(3, engine::RowOutputs);
    return used;
}

TEST(FreeSearchRulesTest, VolumeCommandGainsPerStimulusOutput) {
    engine::QDRNVHWChannels used = DefaultOutputs();
    std::map<std::string, double> calibration{{"Speaker Left", 100.0}, {"Speaker Right", 100.0}};
    // operator[] yields 0.0 for a name missing from the map.
    const auto lookup = [&](const std::string& name) { return calibration[name]; };
    // A unit-peak sine has RMS 1/sqrt(2), which is 20*log10(0.7071) = -3.0103 dB.
    const double sine = FreeSearchRules::SineReferenceLevel();
    EXPECT_NEAR(sine, -3.0103, 1e-4);

    // 50 - 100 + 3.0103 = -46.99 dB gives a gain of 0.004472 on each calibrated output. A noise
    // reference of -10 dB gives 50 - 100 + 10 = -40 dB, which is 0.01.
    EXPECT_EQ(FreeSearchRules::VolumeParameters(used, 50.0, sine, lookup),
              "channel=0,1;value=0.00447213595499958,0.00447213595499958");
    // The noise is referred to its own RMS level.
    EXPECT_EQ(FreeSearchRules::VolumeParameters(used, 50.0, -10.0, lookup), "channel=0,1;value=0.01,0.01");

    // Output 1 is marked raw and gets gain 1. Output 0 at 80 dB gives 80 - 100 + 3.0103 = -16.99
    // dB, which is 0.1414.
    used.SetRaw(1, true);
    EXPECT_EQ(FreeSearchRules::VolumeParameters(used, 80.0, sine, lookup),
              "channel=0,1;value=0.14142135623731,1");

    used.SetRaw(1, false);
    // A calibration of 0 counts as missing and gives an empty result. Once the output is raw, it
    // needs no calibration.
    calibration["Speaker Right"] = 0.0;
    EXPECT_FALSE(FreeSearchRules::VolumeParameters(used, 50.0, sine, lookup)) << "calibration value missing";
    used.SetRaw(1, true);
    EXPECT_TRUE(FreeSearchRules::VolumeParameters(used, 50.0, sine, lookup)) << "a raw output needs none";
}

TEST(FreeSearchRulesTest, MuteListCoversEveryOutputColumn) {
    const engine::QDRNVHWChannels used = DefaultOutputs();
    // The list has one entry per output column. A true flag for a stimulus output gives 0 and a
    // false flag gives 1. The monitor and trigger columns are always 0, and with no columns the
    // list is empty.
    EXPECT_EQ(FreeSearchRules::MuteParameters(used, {true, false}), "value=0,1,0,0");
    EXPECT_EQ(FreeSearchRules::MuteParameters(used, {false, true}), "value=1,0,0,0");
    EXPECT_EQ(FreeSearchRules::MuteParameters(used, {true, true}), "value=0,0,0,0");
    EXPECT_EQ(FreeSearchRules::MuteParameters(engine::QDRNVHWChannels(), {}), "value=");
}

TEST(FreeSearchRulesTest, SineCursorStaysBetweenOneHertzAndHalfTheSampleRate) {
    EXPECT_EQ(FreeSearchRules::ClampFrequency(0.2, 44100), 1.0);
    EXPECT_EQ(FreeSearchRules::ClampFrequency(-50, 44100), 1.0);
    EXPECT_EQ(FreeSearchRules::ClampFrequency(30000, 44100), 22050.0);
    EXPECT_EQ(FreeSearchRules::ClampFrequency(1234.5, 44100), 1234.5);
}

TEST(FreeSearchRulesTest, ClipTimerResetsTheDisplayEveryHundredTicksWhileRunning) {
    int ticks = 0;
    std::vector<int> resets;
    // Ticks count only while the engine runs. After the reset at 100, ticks 101..120 add 20 and
    // ticks 151..230 add 80, which gives the second reset at 230. Ticks 231..250 leave 20.
    for (int tick = 1; tick <= 250; ++tick) {
        if (FreeSearchRules::ClipTick(ticks, tick <= 120 || tick > 150)) resets.push_back(tick);
    }
    // Ticks 121..150 run with the engine stopped and do not count.
    EXPECT_EQ(resets, (std::vector<int>{100, 230}));
    EXPECT_EQ(ticks, 20);
}

TEST(FreeSearchRulesTest, Titles) {
    // A sine title shows frequency and level, while noise shows only the level. 62.25 rounds away
    // from zero to 62.3.
    EXPECT_EQ(FreeSearchRules::Title(false, 1000, 50), "1000.0 Hz, 50.0 dB");
    EXPECT_EQ(FreeSearchRules::Title(true, 1000, 62.25), "Noise, 62.3 dB");
}

}  // namespace
}  // namespace vorlix::windows
