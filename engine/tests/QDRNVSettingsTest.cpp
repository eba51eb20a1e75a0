// Tests of the sound settings against a fake engine that reports the Simulation driver's channels.
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFakes.h"
#include "FakeEngineClient.h"
#include "FakeEngineFixture.h"
#include "engine/QDRNV.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/VxError.h"
#include "platform/core/tests/ThrownMessage.h"

namespace vorlix::engine {
namespace {

using test::FakeEngineFolder;

// Fixture whose SetUp scripts a fake engine that is not yet initialized, knows one driver and
// reports eight inputs and four outputs. In the order given, the input indices are 0 Trigger In, 1
// to 4 the electrodes, 5 Reference Mic, 6 Probe Left and 7 Probe Right. The output indices are 0
// Speaker Left, 1 Speaker Right, 2 Trigger Out and 3 Monitor.
class SoundSettings : public test::FakeEngineTest {
protected:
    void SetUp() override {
        FakeEngineTest::SetUp();
        // Because the engine reports itself uninitialized, the wrapper asks for channels with the
        // driver named, as the log check in the first test expects.
        fake->SetReply("initialized", 1, "initialized=0");
        fake->SetReply("getdrivers", 1, "driver=Simulation");
        // Every index expected below follows from this order. For example, electrodes {1,2,3,4},
        // reference mic 5 and trigger out 2.
        fake->SetReply("getchannels", 1,
                       "input=Trigger In,Electrode 1,Electrode 2,Electrode 3,Electrode 4,Reference Mic,Probe Left,"
                       "Probe Right;output=Speaker Left,Speaker Right,Trigger Out,Monitor");
    }

    // The default profile that matches the Simulation driver.
    void WriteDefaultProfile() { test::WriteDefaultSoundSettings(settings.main); }
};

TEST_F(SoundSettings, DefaultProfileIsReadOnceAndGivesEveryRole) {
    WriteDefaultProfile();
    // A failed assertion prints the first window error, so a broken default profile shows its
    // reason.
    ASSERT_TRUE(rnv.ReadSettings(true, false)) << (window.errors.empty() ? "" : window.errors[0]);
    EXPECT_TRUE(window.errors.empty());
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(rnv.SettingsRead);
    EXPECT_EQ(rnv.DriverName, "Simulation");
    EXPECT_EQ(rnv.OutputNames.size(), 4u);
    EXPECT_EQ(rnv.InputNames.size(), 8u);
    // The default profile's outputs are the two speakers. The trigger sits on output 2 and the
    // electrodes and the mic are inputs 1 to 5.
    EXPECT_EQ(rnv.HWChannels.GetOutputIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(rnv.HWChannels.GetElectrodeIndices(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rnv.HWChannels.GetReferenceMicChannel(), 5);
    EXPECT_EQ(rnv.ChannelsIn, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(rnv.TriggerOut, 2);
    EXPECT_EQ(rnv.SampleRate, 44100.0f);
    EXPECT_EQ(rnv.FFTLen, 2048);
    EXPECT_EQ(rnv.FreeSearchRepetitionPeriodMs, 350);
    EXPECT_EQ(rnv.TriggerAttenuation, 1.0f);
    const auto log = fake->Log();
    // The channel query carries the driver because the engine was reported uninitialized.
    EXPECT_NE(std::find(log.begin(), log.end(), "_command=getchannels;driver=Simulation"), log.end());

    // The log is emptied so the second read can be shown to send no command at all.
    fake->Reset();
    // With false as the second argument, settings that were already read are reused without asking
    // the engine again.
    EXPECT_TRUE(rnv.ReadSettings(true, false));
    EXPECT_TRUE(fake->Log().empty());

    // Writing the roles back keeps the section as it was read.
    rnv.WriteSettings();
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "ChannelsIn", ""), "1,2,3,4");
    EXPECT_EQ(settings.main.ReadString("SoundSettings", "MicIn", ""), "5");
    // Moving the trigger to output 3 puts it on the Monitor output. The next write then reports
    // two messages through window.messages instead of throwing.
    rnv.HWChannels.SetTriggerChannel(3, RowOutputs);
    rnv.WriteSettings();
    EXPECT_EQ(window.messages, (std::vector<std::string>{"error C QDRNV::WriteSettings", "error E QDRNV::WriteSettings"}));
}

// A fresh profile has no driver key, so every read fails.
TEST_F(SoundSettings, FreshProfileFailsLoudlyOnlyWhenStrict) {
    platform::DebugCapture capture;
    // With false as the first argument, the failure goes only to debug output and the window gets
    // nothing.
    EXPECT_FALSE(rnv.ReadSettings(false, true));
    EXPECT_TRUE(window.errors.empty());
    EXPECT_TRUE(capture.Contains("No sound driver selected in settings"));
    // With true as the first argument, the same failure appears once in window.errors.
    EXPECT_FALSE(rnv.ReadSettings(true, true));
    EXPECT_EQ(window.errors, (std::vector<std::string>{"No sound driver selected in settings"}));
    EXPECT_FALSE(rnv.SettingsRead);
}

// Each case restores the default profile and spoils a single key, so exactly one window error
// names that key's problem. "0,0" repeats an output index, and TriggerIn "1" lands on electrode
// input 1. Both 0.5 and 2.5 are refused for the divider.
TEST_F(SoundSettings, StrictReadRefusesBadValues) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"SoundSettings", "Driver", "Other", "Selected sound driver not found in the system"},
        {"SoundSettings", "ChannelsOut", "", "No output channels set in settings"},
        {"SoundSettings", "ChannelsOut", "0,0", "'ChannelsOut' contains doublette integer value"},
        {"SoundSettings", "TriggerIn", "1", "Invalid trigger in channel set in settings: channel is used as electrode channel as well"},
        {"Settings", "FreeSearchStimLengthMs", "0", "Free search parameters invalid (<= 0)"},
        {"Settings", "SampleRateDeviderDefault", "0.5", "'SampleRateDeviderDefault' missing or invalid in 'Settings'"},
        {"Settings", "SampleRateDeviderDefault", "2.5", "'SampleRateDeviderDefault' missing or invalid in 'Settings'"},
    };
    for (const auto& c : cases) {
        WriteDefaultProfile();
        settings.main.WriteString(c.section, c.key, c.value);
        // The errors are cleared per case, so the size check counts only this case's messages.
        window.errors.clear();
        EXPECT_FALSE(rnv.ReadSettings(true, true)) << c.key << "=" << c.value;
        ASSERT_EQ(window.errors.size(), 1u) << c.key << "=" << c.value;
        EXPECT_EQ(window.errors[0], c.message);
    }
    WriteDefaultProfile();
    settings.main.WriteString("SoundSettings", "ChannelsOut", "");
    window.errors.clear();
    // The same broken profile read with false as the first argument still fails, but it puts
    // nothing in the window.
    EXPECT_FALSE(rnv.ReadSettings(false, true));  // incomplete, silently
    EXPECT_TRUE(window.errors.empty());
}

// Commands travel as key=value pairs joined by ';'. A channel name holding '=' could not be sent
// back in a later command, so the read refuses it.
TEST_F(SoundSettings, ChannelNamesThatCannotTravelInCommandsAreRefused) {
    WriteDefaultProfile();
    fake->SetReply("getchannels", 1, "input=Trigger In,Elec=trode;output=Speaker Left");
    EXPECT_FALSE(rnv.ReadSettings(true, true));
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.errors[0], "Invalid channel name 'Elec=trode' reported by the sound driver");
}

// A negative dB value becomes the factor 10^(dB/20), so -6 gives about 0.501. Zero and positive
// values leave the factor at 1.0.
TEST_F(SoundSettings, TriggerAttenuationIsAFactorOnlyWhenNegative) {
    const std::pair<const char*, float> cases[] = {
        {"-6", static_cast<float>(std::pow(10.0, -6.0 / 20.0))}, {"0", 1.0f}, {"3", 1.0f}};
    for (const auto& [text, factor] : cases) {
        WriteDefaultProfile();
        settings.main.WriteString("Settings", "TriggerAttenuation", text);
        ASSERT_TRUE(rnv.ReadSettings(true, true));
        EXPECT_FLOAT_EQ(rnv.TriggerAttenuation, factor) << text;
    }
}

// Here the profile asks for equalisation method 2, but in in-situ mode the wrapper uses 1. It
// reads outputs from ChannelsOutInSitu and adds " - INSITU" and " - PROBEMIC" to the section
// names.
TEST_F(SoundSettings, InSituModeUsesItsOwnKeysAndTheFftMethod) {
    WriteDefaultProfile();
    settings.main.WriteString("Settings", "EqualisationMethod", "2");
    settings.main.WriteString("SoundSettings", "ChannelsOutInSitu", "1");
    window.inSitu = true;
    ASSERT_TRUE(rnv.ReadSettings(true, true)) << (window.errors.empty() ? "" : window.errors[0]);
    EXPECT_EQ(rnv.EqualisationMethod, 1);
    EXPECT_EQ(rnv.HWChannels.GetOutputIndices(), (std::vector<int>{1}));
    // The in-situ output Speaker Right is paired with Probe Right, which is input 7.
    EXPECT_EQ(rnv.HWChannels.GetProbeMicIndices(), (std::vector<int>{7}));
    EXPECT_EQ(rnv.GetCalibrationSection("Speaker Right"), "FFT - INSITU");
    EXPECT_EQ(rnv.GetEqualisation("Speaker Right"), "Speaker Right - INSITU");
    EXPECT_EQ(rnv.GetProbeMicSection("Speaker Right"), "Probe Right - PROBEMIC");

    // Removing Speaker Right's in-situ input mapping makes the next read fail. The error is
    // appended, so back() is checked.
    settings.main.DeleteKey("SoundSettingsInSitu", "Speaker Right");
    EXPECT_FALSE(rnv.ReadSettings(true, true));
    EXPECT_EQ(window.errors.back(), "No input channel set in settings for at least one in-situ output channel!");
}

TEST_F(SoundSettings, CalibrationValuesAndEqualisationNames) {
    WriteDefaultProfile();
    ASSERT_TRUE(rnv.ReadSettings(true, true));
    // The value is stored in section "FFT" under the name of output 0, Speaker Left.
    rnv.SetCalibrationValue(0, 110.25);
    EXPECT_EQ(settings.calibration.ReadString("FFT", "Speaker Left", ""), "110.25");
    EXPECT_EQ(rnv.GetCalibrationValue("Speaker Left"), 110.25);
    EXPECT_EQ(rnv.GetCalibrationValue("Speaker Right"), 0.0);
    settings.calibration.WriteString("FFT", "Speaker Right", "loud");
    // A value that is missing or not a number reads as 0.0, with no message.
    EXPECT_EQ(rnv.GetCalibrationValue("Speaker Right"), 0.0);
    try {
        // There are four outputs (0 to 3), so index 4 is refused with a VxError. Index -1 is
        // refused the same way below.
        rnv.SetCalibrationValue(4, 1);
        ADD_FAILURE() << "written";
    } catch (const platform::VxError& e) {
        EXPECT_STREQ(e.what(), "Cannot write calibration value: index exceeds available channels");
    }
    EXPECT_EQ(platform::test::ThrownMessage([&] { rnv.SetEqualisation(-1, "x"); }),
              "Cannot write equalisation: index exceeds available channels");

    // Under method 2, the calibration section is "IR_" plus the trimmed equalisation name.
    // Equalisation that is blank, like "   ", or never set, like Monitor's, gives "IR_EMPTY".
    rnv.EqualisationMethod = 2;
    rnv.SetEqualisation(0, "room ");
    rnv.SetEqualisation(1, "   ");
    EXPECT_EQ(rnv.GetEqualisation("Speaker Left"), "room");
    EXPECT_EQ(rnv.GetCalibrationSection("Speaker Left"), "IR_room");
    EXPECT_EQ(rnv.GetCalibrationSection("Speaker Right"), "IR_EMPTY");
    EXPECT_EQ(rnv.GetCalibrationSection("Monitor"), "IR_EMPTY");

    // The n-th stimulus output of the set-up is found by name.
    rnv.UsedChannels.AddChannel(QDRNVHWChannel{"Speaker Right", 1, ctStimulusOutput, false}, RowOutputs);
    // A trigger channel is not counted as a stimulus output, so UsedChannels holds one stimulus
    // output, Speaker Right.
    rnv.UsedChannels.AddChannel(QDRNVHWChannel{"Trigger Out", 2, ctTrigger, false}, RowOutputs);
    settings.calibration.WriteString("IR_EMPTY", "Speaker Right", "104");
    // Stimulus output 0 is Speaker Right. Its equalisation is blank, so its value comes from
    // IR_EMPTY and is 104. Index 1 does not exist and gives 0.0.
    EXPECT_EQ(rnv.GetCalibrationValueN(0), 104.0);
    EXPECT_EQ(rnv.GetCalibrationValueN(1), 0.0);
    // Speaker Right's equalisation is blank. Index 5 is out of range and also gives "" without
    // adding any window message.
    EXPECT_EQ(rnv.GetEqualisationN(0), "");
    EXPECT_EQ(rnv.GetEqualisationN(5), "");
    EXPECT_TRUE(window.messages.empty());
}

// Each call first asks "initialized". An uninitialized engine is asked for the named driver's
// channels, while an initialized one is asked for the channels of its running set-up, with no
// driver given.
TEST_F(SoundSettings, ChannelsOfAnInitializedEngineComeFromItsSetUp) {
    rnv.DriverList = {"Simulation"};
    std::vector<std::string> outputs;
    ASSERT_TRUE(rnv.GetChannels("Simulation", nullptr, &outputs));
    EXPECT_EQ(outputs.size(), 4u);
    fake->SetReply("initialized", 1, "initialized=1");
    ASSERT_TRUE(rnv.GetChannels("Simulation", nullptr, &outputs));
    EXPECT_EQ(fake->Log(), (std::vector<std::string>{"_command=initialized", "_command=getchannels;driver=Simulation",
                                                     "_command=initialized", "_command=getchannels"}));
    fake->SetReply("initialized", 1, "initialized=0");
    // A driver missing from DriverList fails with a window error.
    EXPECT_FALSE(rnv.GetChannels("Other", nullptr, &outputs));
    EXPECT_EQ(window.errors, (std::vector<std::string>{"Driver 'Other' not found in the system"}));
}

TEST_F(SoundSettings, InSituInputs) {
    WriteDefaultProfile();
    ASSERT_TRUE(rnv.ReadSettings(true, true));
    // The default profile pairs Speaker Left with Probe Left, which is input 6.
    EXPECT_EQ(rnv.GetInSituInput("Speaker Left"), "Probe Left");
    EXPECT_EQ(rnv.GetInSituInputChannel("Speaker Left"), 6);
    EXPECT_EQ(rnv.GetProbeMicSection("Speaker Left"), "Probe Left - PROBEMIC");
    // An input name the driver does not report leaves no pairing. The getters then give "", -1 and
    // "".
    rnv.SetInSituInput("Speaker Left", "Nowhere");
    EXPECT_EQ(rnv.GetInSituInput("Speaker Left"), "");
    EXPECT_EQ(rnv.GetInSituInputChannel("Speaker Left"), -1);
    EXPECT_EQ(rnv.GetProbeMicSection("Speaker Left"), "");
    // A blank name removes the key instead of storing spaces.
    rnv.SetInSituInput("Speaker Left", "  ");
    EXPECT_FALSE(settings.main.ValueExists("SoundSettingsInSitu", "Speaker Left"));
    EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace vorlix::engine
