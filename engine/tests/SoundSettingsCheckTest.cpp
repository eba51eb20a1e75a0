// Tests of the sound-settings checks: channel roles with their messages, free search, divider, drivers, names.
#include <gtest/gtest.h>

#include "engine/SoundSettingsCheck.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {
namespace {

using platform::VxError;

// Positions 0..7: DefaultRoles uses 0 as trigger in, 1..4 as electrodes and 5 as the microphone.
// The in-situ tests use 6 and 7 as probe inputs.
const std::vector<std::string> kInputs = {"Trigger In",  "Electrode 1",   "Electrode 2", "Electrode 3",
                                          "Electrode 4", "Reference Mic", "Probe Left",  "Probe Right"};
// Positions 0..3: two speakers, then 2 for trigger out and 3 for monitor.
const std::vector<std::string> kOutputs = {"Speaker Left", "Speaker Right", "Trigger Out", "Monitor"};

// A fresh set with names only and no roles, so no role from one check leaks into the next.
QDRNVHWChannels DriverChannels() {
    QDRNVHWChannels set;
    for (const auto& name : kInputs) {
        set.AddChannelName(name, RowInputs);
    }
    for (const auto& name : kOutputs) {
        set.AddChannelName(name, RowOutputs);
    }
    return set;
}

SoundChannelSettings DefaultRoles() {
    SoundChannelSettings s;
    s.Outputs = {0, 1};
    s.Inputs = {1, 2, 3, 4};
    s.TriggerOut = 2;
    s.MonitorOut = 3;
    s.TriggerIn = 0;
    s.MicIn = 5;
    return s;
}

// Runs the roles in strict mode; returns the message raised, "" when none.
std::string StrictMessage(const SoundChannelSettings& s, const InSituInputLookup* inSitu = nullptr) {
    // The third argument true selects strict mode, in which a bad role throws VxError instead of
    // returning an incomplete result.
    QDRNVHWChannels set = DriverChannels();
    try {
        ApplyChannelRoles(set, s, true, kOutputs, inSitu);
    } catch (const VxError& e) {
        return e.what();
    }
    return "";
}

TEST(ApplyChannelRoles, DefaultProfileGivesEveryRole) {
    QDRNVHWChannels set = DriverChannels();
    const ChannelRolesResult result = ApplyChannelRoles(set, DefaultRoles(), true, kOutputs, nullptr);
    EXPECT_TRUE(result.Complete);
    EXPECT_TRUE(result.Reports.empty());
    EXPECT_EQ(set.GetOutputIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(set.GetElectrodeIndices(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(set.GetTriggerChannel(RowOutputs), 2);
    EXPECT_EQ(set.GetMonitorChannel(), 3);
    EXPECT_EQ(set.GetTriggerChannel(RowInputs), 0);
    EXPECT_EQ(set.GetReferenceMicChannel(), 5);
}

TEST(ApplyChannelRoles, IncompleteOrConflictingRolesAreRefused) {
    struct Case {
        void (*change)(SoundChannelSettings&);
        const char* message;
        bool throwsAlsoWhenLenient;
    };
    // Each case breaks one role of DefaultRoles. TriggerOut 1 collides with output 1, MonitorOut 2
    // with trigger out, TriggerIn 4 with electrode 4 and MicIn 0 with trigger in. Outputs {0, 4}
    // and TriggerIn 8 point past the four outputs and eight inputs, which throws even in lenient
    // mode.
    const Case cases[] = {
        {[](SoundChannelSettings& s) { s.Outputs.clear(); }, "No output channels set in settings", false},
        {[](SoundChannelSettings& s) { s.Inputs.clear(); }, "No input channels set in settings", false},
        {[](SoundChannelSettings& s) { s.TriggerOut = -1; }, "No trigger out channel set in settings", false},
        {[](SoundChannelSettings& s) { s.TriggerOut = 1; },
         "Invalid trigger out channel set in settings: channel is used as output channel as well", false},
        {[](SoundChannelSettings& s) { s.MonitorOut = 2; },
         "Invalid monitor channel set in settings: channel is used as output channel or trigger output as well",
         false},
        {[](SoundChannelSettings& s) { s.TriggerIn = -1; }, "No trigger in channel set in settings", false},
        {[](SoundChannelSettings& s) { s.TriggerIn = 4; },
         "Invalid trigger in channel set in settings: channel is used as electrode channel as well", false},
        {[](SoundChannelSettings& s) { s.MicIn = 0; },
         "Invalid reference microphone channel set in settings: channel is used as electrode channel or trigger in "
         "as well",
         false},
        {[](SoundChannelSettings& s) { s.Outputs = {0, 4}; }, "invalid index passed to QDRNVHWChannels::SetChannelType",
         true},
        {[](SoundChannelSettings& s) { s.TriggerIn = 8; },
         "invalid index passed to QDRNVHWChannels::GetChannelType (8:8)", true},
    };
    for (const auto& c : cases) {
        SoundChannelSettings s = DefaultRoles();
        c.change(s);
        EXPECT_EQ(StrictMessage(s), c.message);
        // A new set, because the strict run may already have assigned roles to its own set.
        QDRNVHWChannels set = DriverChannels();
        if (c.throwsAlsoWhenLenient) {
            EXPECT_THROW(ApplyChannelRoles(set, s, false, kOutputs, nullptr), VxError) << c.message;
        } else {
            EXPECT_FALSE(ApplyChannelRoles(set, s, false, kOutputs, nullptr).Complete) << c.message;
        }
    }
}

TEST(ApplyChannelRoles, LenientReadReportsRolesThatDisagreeWithTheSettings) {
    SoundChannelSettings s = DefaultRoles();
    s.TriggerOut = 1;  // takes an output away
    QDRNVHWChannels set = DriverChannels();
    // In lenient mode a conflicting role yields an incomplete result with a report string instead
    // of an exception.
    const ChannelRolesResult result = ApplyChannelRoles(set, s, false, kOutputs, nullptr);
    EXPECT_FALSE(result.Complete);
    EXPECT_EQ(result.Reports, (std::vector<std::string>{"error O1 QDRNV::ReadSettings"}));
}

TEST(ApplyChannelRoles, InSituOutputsGetTheirProbeMicrophones) {
    // Maps an output name to its probe input position, or -1 for none.
    const InSituInputLookup both = [](const std::string& output) {
        return output == "Speaker Left" ? 6 : output == "Speaker Right" ? 7 : -1;
    };
    QDRNVHWChannels set = DriverChannels();
    EXPECT_TRUE(ApplyChannelRoles(set, DefaultRoles(), true, kOutputs, &both).Complete);
    EXPECT_EQ(set.GetProbeMicIndices(), (std::vector<int>{6, 7}));

    // With output 1 listed in RawOutputs, the left-only lookup passes strict mode and only probe
    // input 6 is assigned.
    SoundChannelSettings raw = DefaultRoles();
    raw.RawOutputs = {1};
    const InSituInputLookup leftOnly = [](const std::string& output) { return output == "Speaker Left" ? 6 : -1; };
    set = DriverChannels();
    EXPECT_TRUE(ApplyChannelRoles(set, raw, true, kOutputs, &leftOnly).Complete);
    EXPECT_EQ(set.GetProbeMicIndices(), (std::vector<int>{6}));

    // Without RawOutputs, the same left-only lookup fails strict mode.
    EXPECT_EQ(StrictMessage(DefaultRoles(), &leftOnly),
              "No input channel set in settings for at least one in-situ output channel!");
    const InSituInputLookup same = [](const std::string&) { return 6; };
    EXPECT_EQ(StrictMessage(DefaultRoles(), &same), "Identical in-situ input channel used for multiple outputs in settings");

    // With output 0 renamed, the lookup sees "Speaker L" and returns -1; even in strict mode this
    // yields a report rather than an exception.
    std::vector<std::string> renamed = kOutputs;
    renamed[0] = "Speaker L";
    set = DriverChannels();
    const ChannelRolesResult result = ApplyChannelRoles(set, DefaultRoles(), true, renamed, &both);
    EXPECT_EQ(result.Reports, (std::vector<std::string>{"error insitu QDRNV::ReadSettings"}));
}

TEST(SoundSettingsChecks, FreeSearchParameters) {
    struct Case {
        int stim, pre, period, ramp;
        bool ok;
    };
    // Zero pre-stimulus and zero ramp are accepted; zero stimulus or period, and a negative
    // pre-stimulus or ramp, are refused.
    const Case cases[] = {{150, 20, 350, 5, true},  {150, 0, 350, 0, true},   {0, 20, 350, 5, false},
                          {150, -1, 350, 5, false}, {150, 20, 0, 5, false},   {150, 20, 350, -1, false}};
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_NO_THROW(CheckFreeSearchParameters(c.stim, c.pre, c.period, c.ramp));
        } else {
            EXPECT_THROW(CheckFreeSearchParameters(c.stim, c.pre, c.period, c.ramp), VxError)
                << c.stim << " " << c.pre << " " << c.period << " " << c.ramp;
        }
    }
}

TEST(SoundSettingsChecks, SampleRateDividerMustBeAnIntegerOfAtLeastOne) {
    for (double ok : {1.0, 2.0, 3.0}) {
        EXPECT_TRUE(IsValidSampleRateDivider(ok)) << ok;
    }
    // Zero, fractions, negatives, a value as large as 1e300, NaN and infinity are all refused.
    for (double bad : {0.0, 0.5, 2.5, -1.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(IsValidSampleRateDivider(bad)) << bad;
    }
}

TEST(SoundSettingsChecks, DriverSelection) {
    const std::vector<std::string> drivers = {"Simulation"};
    // The driver name matches regardless of case.
    EXPECT_NO_THROW(CheckDriverSelection(drivers, "simulation"));
    // An empty driver list and an unmatched name raise different messages.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{}, "No ASIO sound drivers found in the system"},
        {drivers, "Selected sound driver not found in the system"},
    };
    for (const auto& [list, message] : cases) {
        try {
            CheckDriverSelection(list, "Other");
            ADD_FAILURE() << message;
        } catch (const VxError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_THROW(CheckDriverSelection(drivers, ""), VxError);
}

TEST(SoundSettingsChecks, ChannelNamesMustBeSafeAsItemsKeysAndValues) {
    EXPECT_NO_THROW(CheckChannelNames(kInputs));
    // Rejected names: those containing separators ;, ,, = or brackets, a carriage return or line
    // feed, leading or trailing spaces, and the empty name.
    for (const char* bad : {"a;b", "a,b", "a=b", "[a", "a]", "a\rb", "a\nb", " a", "a ", ""}) {
        EXPECT_THROW(CheckChannelNames({"Fine", bad}), VxError) << bad;
    }
    // Names that differ only in case count as duplicates.
    EXPECT_THROW(CheckChannelNames({"Speaker", "SPEAKER"}), VxError);
}

}  // namespace
}  // namespace vorlix::engine
