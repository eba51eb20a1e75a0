// Settings dialog rules: defaults and choices, field texts, the completeness check, list columns and menus.
#include "dialogs/core/SettingsRules.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/core/IniFile.h"
#include "platform/testsupport/TempFolder.h"

namespace vorlix::dialogs {
namespace {

// Each test gets an IniFile inside its own new temporary folder, so every test starts from an
// empty ini.
struct IniFixture : ::testing::Test {
    platform::test::TempFolder dir;
    std::unique_ptr<platform::IniFile> ini = std::make_unique<platform::IniFile>(dir / "Vorlix.ini");
};

TEST_F(IniFixture, DefaultsOfAnEmptyIni) {
    // The template folder is derived from the binary folder: "/opt/vx/bin" becomes
    // "/opt/vx/Templates/".
    const GeneralSettingsText s = LoadGeneralSettings(*ini, "/opt/vx/bin", {"Fusion", "Windows"});
    EXPECT_EQ(s.sampleRate, "44100");
    EXPECT_EQ(s.divider, "1");
    EXPECT_EQ(s.searchStimLength, "150");
    EXPECT_EQ(s.searchPreStimLength, "20");
    EXPECT_EQ(s.searchRepetitionPeriod, "350");
    EXPECT_EQ(s.searchRampLength, "5");
    EXPECT_EQ(s.preThreshold, "0.5");
    EXPECT_EQ(s.postThreshold, "0");
    EXPECT_EQ(s.spikeLength, "2.5");
    EXPECT_EQ(s.psthBinSize, "1");
    EXPECT_EQ(s.templatePath, "/opt/vx/Templates/");
    EXPECT_EQ(s.style, "Windows");
    EXPECT_EQ(s.triggerOffset, "0");
    EXPECT_TRUE(s.spectralEqualisation);
    EXPECT_EQ(s.fftLength, "2048");
    EXPECT_FALSE(s.freeWindows);
}

// Stored values outside the accepted choices fall back. FFT length 1000 becomes 2048, divider 3
// becomes 1, and the unlisted style "Plastique" becomes "Windows". EqualisationMethod 2 reads as
// spectral equalisation. PreThreshold is shown 1000 times larger: 0.00025 becomes "0.25".
TEST_F(IniFixture, MappingTable) {
    ini->WriteString("Settings", "FFTLen", "1000");
    ini->WriteString("Settings", "SampleRateDeviderDefault", "3");
    ini->WriteString("Settings", "EqualisationMethod", "2");
    ini->WriteString("Settings", "Style", "Plastique");
    ini->WriteString("Settings", "PreThreshold", "0.00025");
    GeneralSettingsText s = LoadGeneralSettings(*ini, "/p", {"Fusion", "Windows"});
    EXPECT_EQ(s.fftLength, "2048");
    EXPECT_EQ(s.divider, "1");
    EXPECT_TRUE(s.spectralEqualisation);
    EXPECT_EQ(s.style, "Windows");
    EXPECT_EQ(s.preThreshold, "0.25");
    // The same ini is rewritten and reloaded. 4096 and 16 are accepted, and method 0 turns
    // spectral equalisation off.
    ini->WriteString("Settings", "FFTLen", "4096");
    ini->WriteString("Settings", "SampleRateDeviderDefault", "16");
    ini->WriteString("Settings", "EqualisationMethod", "0");
    ini->WriteString("Settings", "Style", "Fusion");
    s = LoadGeneralSettings(*ini, "/p", {"Fusion", "Windows"});
    EXPECT_EQ(s.fftLength, "4096");
    EXPECT_EQ(s.divider, "16");
    EXPECT_FALSE(s.spectralEqualisation);
    EXPECT_EQ(s.style, "Fusion");
}

// Decimals are accepted unless integerOnly is set. Repeated points, overflowing exponents, nan,
// negatives and a leading space are rejected, and an empty field passes.
TEST(SettingsRules, FieldTextTable) {
    struct Row {
        const char* text;
        bool integerOnly;
        bool accepted;
    };
    const Row rows[] = {
        {"0.25", false, true}, {"0.2.5", false, false}, {"44100", true, true}, {"44100.5", true, false},
        {"1e999", false, false}, {"nan", false, false}, {"-1", false, false}, {"", false, true},
        {" 1", true, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsNumericFieldText(row.text, row.integerOnly), row.accepted) << row.text;
    }
    // A sample rate needs a non-empty positive integer within range. "44100.0" fails like any
    // other decimal, and "99999999999" fails as too large.
    for (const char* bad : {"0", "", "-44100", "44100.0", "99999999999", "abc"}) {
        EXPECT_FALSE(CheckSampleRateText(bad).empty()) << bad;
    }
    EXPECT_TRUE(CheckSampleRateText("48000").empty());
}

// Each row clears one more flag than the ready state. With every flag false only the driver
// message appears, so the checks run in the order driver, trigger input, trigger output, output
// channels, input channels.
TEST(SettingsRules, CheckOrderTable) {
    struct Row {
        SoundSelection selection;
        const char* message;
    };
    const Row rows[] = {
        {{false, false, false, false, false}, "Please select a driver."},
        {{true, false, true, true, true}, "Please select a trigger input channel."},
        {{true, true, false, true, true}, "Please select a trigger output channel."},
        {{true, true, true, false, true}, "Please select at least one output channel."},
        {{true, true, true, true, false}, "Please select at least one input channel."},
        {{true, true, true, true, true}, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SettingsCheckMessage(row.selection), row.message);
    }
}

TEST(SettingsRules, ColumnTexts) {
    // Only selected rows get a number, counting 1, 2, 3 while skipping the unselected row.
    EXPECT_EQ(IndexColumn({true, false, true, true}), (std::vector<std::string>{"1", "", "2", "3"}));
    EXPECT_EQ(CalibrationColumnText(true, 110.0), "raw output");
    EXPECT_EQ(CalibrationColumnText(false, 110.25), "110.25");
    // A calibration value of 0 still prints "0", while a hi-pass or band lower limit of 0 leaves
    // the column empty.
    EXPECT_EQ(CalibrationColumnText(false, 0.0), "0");
    EXPECT_EQ(EqualisationColumnText(true, "ir.wav"), "(internal)");
    EXPECT_EQ(EqualisationColumnText(false, "ir.wav"), "ir.wav");
    EXPECT_EQ(HiPassColumnText(100.0), "100");
    EXPECT_EQ(HiPassColumnText(0.0), "");
    EXPECT_EQ(BandPassColumnText(300.0, 8000.0), "300 - 8000");
    EXPECT_EQ(BandPassColumnText(0.0, 8000.0), "");
    EXPECT_EQ(ProbeMicColumnText(true, "Probe Left"), "raw output");
    EXPECT_EQ(ProbeMicColumnText(false, "Probe Left"), "Probe Left");
    // "1" appears only when the output is not raw, a probe name is set and the flag is true.
    EXPECT_EQ(CalibratedColumnText(false, "Probe Left", true), "1");
    EXPECT_EQ(CalibratedColumnText(false, "Probe Left", false), "");
    EXPECT_EQ(CalibratedColumnText(true, "Probe Left", true), "");
    EXPECT_EQ(CalibratedColumnText(false, "", true), "");
}

// Items are enabled only when exactly one row is selected and it is checked. Calibrate and remove
// calibration are also disabled for raw output, and the hi-pass items follow the raw output item.
// Visibility depends only on the spectral flag: spectral shows the spectral item and hides the
// impulse items, and the opposite holds otherwise.
TEST(SettingsRules, MenuTable) {
    struct Row {
        int selected;
        bool checked;
        bool raw;
        bool spectral;
        // enabled: calibrate, raw output, impulse items, spectral item; visible: impulse, spectral
        bool calibrate, rawOutput, impulse, spectralItem, impulseVisible, spectralVisible;
    };
    const Row rows[] = {
        {1, true, false, true, true, true, true, true, false, true},
        {1, true, true, true, false, true, true, true, false, true},
        {1, false, false, true, false, false, false, false, false, true},
        {2, true, false, false, false, false, false, false, true, false},
        {0, false, false, false, false, false, false, false, true, false},
    };
    for (const Row& row : rows) {
        const OutputMenuStates m = OutputMenu(row.selected, row.checked, row.raw, row.spectral);
        EXPECT_EQ(m.calibrate.enabled, row.calibrate);
        EXPECT_EQ(m.removeCalibration.enabled, row.calibrate);
        EXPECT_EQ(m.rawOutput.enabled, row.rawOutput);
        EXPECT_EQ(m.selectImpulse.enabled, row.impulse);
        EXPECT_EQ(m.editSpectral.enabled, row.spectralItem);
        EXPECT_EQ(m.removeImpulse.enabled, row.impulse);
        EXPECT_EQ(m.setHiPass.enabled, row.rawOutput);
        EXPECT_EQ(m.removeHiPass.enabled, row.rawOutput);
        EXPECT_EQ(m.selectImpulse.visible, row.impulseVisible);
        EXPECT_EQ(m.removeImpulse.visible, row.impulseVisible);
        EXPECT_EQ(m.editSpectral.visible, row.spectralVisible);
    }
    struct InSituRow {
        int selected;
        bool checked;
        bool raw;
        bool probeInput;
        // enabled: the input and calibration items and hi-pass, raw output, calibrate microphone
        bool usable, rawOutput, calibrateMicrophone;
    };
    // The input, calibration and hi-pass items need exactly one checked, non-raw row. Raw output
    // only needs one checked row. Calibrate microphone also needs a probe input. Every item stays
    // visible in each row.
    const InSituRow inSituRows[] = {
        {1, true, false, true, true, true, true},
        {1, true, false, false, true, true, false},
        {1, true, true, true, false, true, false},
        {1, false, false, true, false, false, false},
        {2, true, false, true, false, false, false},
        {0, false, false, false, false, false, false},
    };
    for (const InSituRow& row : inSituRows) {
        SCOPED_TRACE(::testing::Message() << row.selected << row.checked << row.raw << row.probeInput);
        const InSituMenuStates m = InSituMenu(row.selected, row.checked, row.raw, row.probeInput);
        for (const MenuItemState& item :
             {m.selectInput, m.removeInput, m.removeCalibration, m.setHiPass, m.removeHiPass}) {
            EXPECT_EQ(item.enabled, row.usable);
            EXPECT_TRUE(item.visible);
        }
        EXPECT_EQ(m.rawOutput.enabled, row.rawOutput);
        EXPECT_EQ(m.calibrateMicrophone.enabled, row.calibrateMicrophone);
        EXPECT_TRUE(m.rawOutput.visible);
        EXPECT_TRUE(m.calibrateMicrophone.visible);
    }
    // The input item is enabled only for exactly one selected row.
    for (const auto& [selected, enabled] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, false}}) {
        EXPECT_EQ(InputMenuItem(selected).enabled, enabled) << selected;
        EXPECT_TRUE(InputMenuItem(selected).visible);
    }
}

TEST(SettingsRules, FilterEntryTable) {
    const double half = 22050.0;
    // A hi-pass must lie strictly between 0 and half the sample rate, so 22050 itself and NaN
    // fail. 100.7 passes, since fractions are allowed.
    EXPECT_FALSE(CheckHiPassEntry(0.0, half).empty());
    EXPECT_FALSE(CheckHiPassEntry(22050.0, half).empty());
    EXPECT_FALSE(CheckHiPassEntry(std::nan(""), half).empty());
    EXPECT_TRUE(CheckHiPassEntry(100.7, half).empty());
    EXPECT_EQ(CheckBandPassEntry(8000.0, 500.0, half),
              "Please enter a frequencies > 0 and below half of samplerate (lower < upper)!");
    // A band-pass needs lower strictly below upper and upper strictly below half the sample rate,
    // so equal limits fail, as does an upper limit of 22050.
    EXPECT_FALSE(CheckBandPassEntry(500.0, 500.0, half).empty());
    EXPECT_FALSE(CheckBandPassEntry(500.0, 22050.0, half).empty());
    EXPECT_TRUE(CheckBandPassEntry(500.0, 8000.0, half).empty());
}

}  // namespace
}  // namespace vorlix::dialogs
