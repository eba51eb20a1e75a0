// Rules of the settings dialog without widgets: defaults, list choices, entry checks and messages.
#include "dialogs/core/SettingsRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/text/IniNumbers.h"
#include "common/text/Numbers.h"
#include "platform/core/IniFile.h"
#include "platform/core/Paths.h"

namespace vorlix::dialogs {

namespace {

// Every key this file reads lies in this one ini section.
constexpr const char* kSection = "Settings";
// Serves twice: as the ini default when "Style" is missing, and as the fallback when the stored
// style is not among the styles offered.
constexpr const char* kDefaultStyle = "Windows";

// Milliseconds shown for a value stored in seconds.
std::string Milliseconds(const platform::IniFile& ini, const char* key, double defaultSeconds) {
    // The ini holds seconds and the field shows milliseconds, so the default 0.0005 s of
    // "PreThreshold" appears as 0.5 and 0.0025 s of "SpikeLength" as 2.5.
    return common::DoubleToStr(common::ReadIniDouble(ini, kSection, key, defaultSeconds) * 1000.0);
}

// Shows an integer key as plain decimal text; for example, a missing "FreeSearchStimLengthMs"
// gives "150".
std::string IntegerText(const platform::IniFile& ini, const char* key, int defaultValue) {
    return std::to_string(ini.ReadInteger(kSection, key, defaultValue));
}

}  // namespace

// Built once on the first call and returned by reference, so every caller sees the same list in
// the order it is offered.
const std::vector<std::string>& DividerChoices() {
    static const std::vector<std::string> choices{"1", "2", "4", "8", "16"};
    return choices;
}

const std::vector<std::string>& FFTLengthChoices() {
    static const std::vector<std::string> choices{"512", "1024", "2048", "4096"};
    return choices;
}

// The compare is exact and case-sensitive, so any text that differs from every choice by even one
// character yields the fallback.
std::string ChoiceOrDefault(const std::string& text, const std::vector<std::string>& choices,
                            const std::string& fallback) {
    // With an empty choice list, the fallback is always returned.
    return std::find(choices.begin(), choices.end(), text) != choices.end() ? text : fallback;
}

GeneralSettingsText LoadGeneralSettings(const platform::IniFile& ini, const std::string& programDir,
                                        const std::vector<std::string>& styles) {
    GeneralSettingsText s;
    // The key text must match the key written to the ini as it stands, or a stored value is not
    // found and the default false is used.
    s.multipleInstancesAllowed = ini.ReadBool(kSection, "MulipleInstanceAllowed", false);
    s.saveMAT = ini.ReadBool(kSection, "SaveMATFile", false);
    s.saveProbeMic = ini.ReadBool(kSection, "SaveProbeMic", false);
    s.startupInSitu = ini.ReadBool(kSection, "StartupInSitu", false);
    s.freeWindows = ini.ReadBool(kSection, "FreeWindows", false);
    s.useCalibrator = ini.ReadBool(kSection, "UseCalibrator", false);
    s.autoTemplatePath = ini.ReadBool(kSection, "AutoTemplatePath", false);
    // The style is read first and then checked against the styles offered, so a stored style that
    // is no longer available shows as "Windows".
    s.style = ChoiceOrDefault(ini.ReadString(kSection, "Style", kDefaultStyle), styles, kDefaultStyle);
    // The default folder is the program folder with a trailing slash, plus "../Templates/", made
    // absolute; it is used only when "TemplatePath" is missing.
    s.templatePath = ini.ReadString(
        kSection, "TemplatePath",
        platform::AbsoluteFolder(platform::IncludeTrailingSlash(programDir) + "../Templates/"));
    s.psthBinSize = IntegerText(ini, "PSTHBinSize", 1);
    s.preThreshold = Milliseconds(ini, "PreThreshold", 0.0005);
    s.postThreshold = Milliseconds(ini, "PostThreshold", 0.0);
    s.spikeLength = Milliseconds(ini, "SpikeLength", 0.0025);
    // The four free-search keys already hold milliseconds, so they are shown without conversion.
    s.searchStimLength = IntegerText(ini, "FreeSearchStimLengthMs", 150);
    s.searchPreStimLength = IntegerText(ini, "FreeSearchPreStimLengthMs", 20);
    s.searchRepetitionPeriod = IntegerText(ini, "FreeSearchRepetitionPeriodMs", 350);
    s.searchRampLength = IntegerText(ini, "FreeSearchRampLengthMs", 5);
    s.sampleRate = common::DoubleToStr(common::ReadIniDouble(ini, kSection, "SampleRateDefault", 44100.0));
    // The divider is stored as a number and turned into text before the choice check, so it is
    // kept only when that text equals one of "1" … "16" exactly.
    s.divider = ChoiceOrDefault(
        common::DoubleToStr(common::ReadIniDouble(ini, kSection, "SampleRateDeviderDefault", 1.0)),
        DividerChoices(), "1");
    s.triggerOffset = Milliseconds(ini, "TriggerLatency", 0.0);
    // Any non-zero integer selects spectral equalisation, and a missing key reads as 1, so
    // spectral is the default.
    s.spectralEqualisation = ini.ReadInteger(kSection, "EqualisationMethod", 1) != 0;
    // The length is compared as text, so a stored "2048.0" is not one of the choices and shows as
    // "2048".
    s.fftLength = ChoiceOrDefault(ini.ReadString(kSection, "FFTLen", "2048"), FFTLengthChoices(), "2048");
    return s;
}

// An empty text passes this check, so callers must test for emptiness themselves, as
// CheckSampleRateText does.
bool IsNumericFieldText(const std::string& text, bool integerOnly) {
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            // In an integer field any '.' fails; in a decimal field the second '.' fails. For
            // example, "1.5" passes and "1.2.3" fails at its second dot.
            if (integerOnly || ++dots > 1) {
                return false;
            }
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::string CheckSampleRateText(const std::string& text) {
    int32_t value = 0;
    // The checks run in order: empty, characters, parse, value. Because only digits can pass, the
    // value is never negative, so the last test rejects "0" and "000".
    if (text.empty() || !IsNumericFieldText(text, true) || !common::TryStrToInt(text, value) || value <= 0) {
        return "Please enter a default samplerate above 0 Hz (a whole number)";
    }
    return {};
}

// Only the first missing item is reported, in the fixed order driver, trigger in, trigger out,
// output, input.
std::string SettingsCheckMessage(const SoundSelection& selection) {
    if (!selection.driver) {
        return "Please select a driver.";
    }
    if (!selection.triggerIn) {
        return "Please select a trigger input channel.";
    }
    if (!selection.triggerOut) {
        return "Please select a trigger output channel.";
    }
    if (!selection.anyOutput) {
        return "Please select at least one output channel.";
    }
    if (!selection.anyInput) {
        return "Please select at least one input channel.";
    }
    return {};
}

// For example, {true, false, true} gives "1", "", "2": unchecked rows stay empty and do not use up
// a number.
std::vector<std::string> IndexColumn(const std::vector<bool>& checked) {
    std::vector<std::string> column;
    column.reserve(checked.size());
    int next = 1;
    for (bool on : checked) {
        column.push_back(on ? std::to_string(next++) : std::string());
    }
    return column;
}

std::string CalibrationColumnText(bool raw, double value) {
    return raw ? "raw output" : common::DoubleToStr(value);
}

std::string EqualisationColumnText(bool spectral, const std::string& impulseResponse) {
    return spectral ? "(internal)" : impulseResponse;
}

std::string HiPassColumnText(double frequency) {
    // Zero or a negative frequency shows an empty cell.
    return frequency > 0.0 ? common::DoubleToStr(frequency) : std::string();
}

std::string BandPassColumnText(double lower, double upper) {
    // If either edge is 0 or below, the whole cell stays empty; for example, (0, 4000) gives "".
    if (lower > 0.0 && upper > 0.0) {
        return common::DoubleToStr(lower) + " - " + common::DoubleToStr(upper);
    }
    return {};
}

std::string ProbeMicColumnText(bool raw, const std::string& input) {
    return raw ? "raw output" : input;
}

std::string CalibratedColumnText(bool raw, const std::string& input, bool sectionExists) {
    // Gives "1" only when all three conditions hold, else an empty string.
    return !raw && !input.empty() && sectionExists ? "1" : "";
}

OutputMenuStates OutputMenu(int selected, bool checked, bool raw, bool spectral) {
    // Items are enabled only when exactly one item is selected and that item is checked; a
    // multiple selection disables every item.
    const bool one = selected == 1 && checked;
    OutputMenuStates m;
    m.calibrate = {one && !raw, true};
    m.removeCalibration = {one && !raw, true};
    m.rawOutput = {one, true};
    // The impulse-response items are hidden under spectral equalisation and "Edit Spectral
    // Equalisation" is hidden otherwise, so exactly one of the two groups is visible.
    m.selectImpulse = {one, !spectral};
    m.removeImpulse = {one, !spectral};
    m.editSpectral = {one, spectral};
    m.setHiPass = {one, true};
    m.removeHiPass = {one, true};
    return m;
}

InSituMenuStates InSituMenu(int selected, bool checked, bool raw, bool hasProbeInput) {
    const bool one = selected == 1 && checked;
    // Most in-situ actions also need the output not to be raw; the raw toggle itself stays enabled
    // so raw can be switched off again.
    const bool usable = one && !raw;
    InSituMenuStates m;
    m.selectInput = {usable, true};
    m.removeInput = {usable, true};
    m.rawOutput = {one, true};
    // Calibrating the microphone additionally needs a probe input assigned to the item.
    m.calibrateMicrophone = {usable && hasProbeInput, true};
    m.removeCalibration = {usable, true};
    m.setHiPass = {usable, true};
    m.removeHiPass = {usable, true};
    return m;
}

MenuItemState InputMenuItem(int selected) {
    // Always visible; enabled only when exactly one input is selected.
    return {selected == 1, true};
}

std::string CheckHiPassEntry(double frequency, double halfSampleRate) {
    // The upper bound is strict; for example, with half of 22050 Hz, 22050 is refused.
    // std::isfinite refuses NaN and infinities.
    if (!std::isfinite(frequency) || frequency <= 0.0 || frequency >= halfSampleRate) {
        return "Please enter a frequency > 0 and below half of samplerate";
    }
    return {};
}

std::string CheckBandPassEntry(double lower, double upper, double halfSampleRate) {
    // Both edges must lie strictly inside (0, half), and equal edges fail the lower < upper test;
    // for example, (100, 100) is refused.
    const auto inside = [&](double f) { return std::isfinite(f) && f > 0.0 && f < halfSampleRate; };
    if (!inside(lower) || !inside(upper) || !(lower < upper)) {
        return "Please enter a frequencies > 0 and below half of samplerate (lower < upper)!";
    }
    return {};
}

}  // namespace vorlix::dialogs
