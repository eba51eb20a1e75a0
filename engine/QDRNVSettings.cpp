// The engine wrapper's sound settings: reading and checking, writing, calibration and equalisation values.
#include <algorithm>
#include <cmath>

#include "common/levels/Levels.h"
#include "common/text/IniNumbers.h"
#include "common/text/Lists.h"
#include "common/text/Numbers.h"
#include "common/text/TextTools.h"
#include "engine/IMainWindow.h"
#include "engine/ISettingsOwner.h"
#include "engine/QDRNV.h"
#include "engine/SoundSettingsCheck.h"
#include "platform/core/DebugOutput.h"
#include "platform/core/IniFile.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

constexpr const char* EqualisationSection = "Equalisation";
constexpr const char* InSituSection = "SoundSettingsInSitu";

// Reads the key's text, empty when the key is absent, as a comma-separated integer list with
// ParseIntList, which also receives the key name. It then copies the 32-bit values into a vector
// of int.
std::vector<int> ReadColumns(const platform::IniFile& ini, const std::string& section, const std::string& key) {
    std::vector<std::int32_t> values;
    common::ParseIntList(values, ini.ReadString(section, key, ""), key, ',', true, true);
    return std::vector<int>(values.begin(), values.end());
}

// Strips only spaces and tabs from both ends; line breaks and other whitespace stay. An empty or
// blank-only text gives an empty string, so " \tOut 1 " becomes "Out 1" and " \t" becomes "".
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The channel roles stored in the section (the in-situ outputs in in-situ mode).
SoundChannelSettings ReadRoles(const platform::IniFile& ini, const std::string& section, bool inSitu) {
    SoundChannelSettings roles;
    // In in-situ mode only the two output lists come from the InSitu keys; the inputs and the
    // single roles share their keys with normal mode.
    roles.Outputs = ReadColumns(ini, section, inSitu ? "ChannelsOutInSitu" : "ChannelsOut");
    roles.RawOutputs = ReadColumns(ini, section, inSitu ? "ChannelsOutRawInSitu" : "ChannelsOutRaw");
    roles.Inputs = ReadColumns(ini, section, "ChannelsIn");
    // Each single-channel role reads as -1 when its key is missing from the section.
    roles.TriggerOut = ini.ReadInteger(section, "TriggerOut", -1);
    roles.MonitorOut = ini.ReadInteger(section, "MonitorOut", -1);
    roles.TriggerIn = ini.ReadInteger(section, "TriggerIn", -1);
    roles.MicIn = ini.ReadInteger(section, "MicIn", -1);
    return roles;
}

// The role keys of the main sound-settings section, kept for one driver each.
constexpr const char* kRoleKeys[] = {"ChannelsOut", "ChannelsOutRaw", "ChannelsOutInSitu", "ChannelsOutRawInSitu",
                                     "ChannelsIn",  "TriggerIn",      "TriggerOut",        "MonitorOut",
                                     "MicIn"};

// Copies the role keys that the source section holds into the target section.
void CopyRoles(platform::IniFile& ini, const std::string& source, const std::string& target) {
    // Only keys present in the source are copied, as their stored text, so an absent key never
    // appears in the target as an empty value. Nothing is written when the source holds none of
    // the keys.
    std::vector<platform::IniPair> values;
    for (const char* key : kRoleKeys) {
        if (ini.ValueExists(source, key)) {
            values.emplace_back(key, ini.ReadString(source, key, ""));
        }
    }
    if (!values.empty()) {
        ini.WriteSectionValues(target, values);
    }
}

}  // namespace

// The section name follows SoundSettingsSection, which ReadSettings takes from the ini: with
// "SoundSettings" and driver "Card A" this gives "SoundSettings (Card A)".
std::string QDRNV::DriverRolesSection(const std::string& driver) const {
    return SoundSettingsSection + " (" + driver + ")";
}

// Re-applies the stored roles of the current DriverName to HWChannels in non-strict mode. Every
// failure is quiet: a missing section or a failed channel query returns early, and an exception
// only goes to debug output.
void QDRNV::RestoreDriverRoles() {
    const platform::IniFile& ini = settings_.MainIni();
    std::string section = DriverRolesSection(DriverName);
    if (!ini.SectionExists(section)) {
        // A profile that never switched keeps its driver's roles in the main section only.
        if (!common::SameTextAscii(ini.ReadString(SoundSettingsSection, "Driver", ""), DriverName)) {
            return;
        }
        section = SoundSettingsSection;
    }
    const bool inSitu = window_.IsInSituMode();
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // The driver's output names are fetched fresh here rather than taken from OutputNames, so they
    // match what the engine reports now.
    if (!GetChannels(DriverName, &inputs, &outputs)) {
        return;
    }
    try {
        // The lookup maps an in-situ output name to its input column through the in-situ section.
        // It is passed only in in-situ mode; otherwise a null pointer is passed.
        const InSituInputLookup lookup = [this](const std::string& output) { return GetInSituInputChannel(output); };
        // The result of ApplyChannelRoles, with its reports, is not used here.
        ApplyChannelRoles(HWChannels, ReadRoles(ini, section, inSitu), false, outputs, inSitu ? &lookup : nullptr);
    } catch (const std::exception& e) {
        // Roles that no longer fit the driver's channels are not restored.
        platform::DebugOutput(std::string("QDRNV::RestoreDriverRoles: ") + e.what());
    }
}

// Reading is skipped when SettingsRead is set and force is false. SettingsRead is only set by a
// strict, successful read, so non-strict reads run again on every call. The method returns false
// when the engine cannot list drivers or channels, on any exception, and in non-strict mode when
// the roles were not applied completely.
bool QDRNV::ReadSettings(bool strict, bool force) {
    if (!force && SettingsRead) {
        return true;
    }
    try {
        std::string reply;
        // The driver list is requested before any field is assigned, so a failing engine leaves
        // every setting as it was.
        if (!SendCommand("getdrivers", {}, true, &reply)) {
            return false;
        }
        platform::IniFile& ini = settings_.MainIni();
        const bool inSitu = window_.IsInSituMode();
        LogFile = ini.ReadString("Debug", "Logfile", "");
        ShowFFTPlugins = ini.ReadBool("Debug", "ShowFFTPlugins", false);
        FreeSearchContinuous = ini.ReadBool("Debug", "FreeSearchContinuous", false);
        ShowTracks = ini.ReadBool("Debug", "ShowTracks", false);
        ShowMixer = ini.ReadBool("Debug", "ShowMixer", false);
        // Debug/Fake names another section, "Fake" by default. The sound-settings section name and
        // TotalRecOffset are read from that section, not from Debug.
        const std::string fake = ini.ReadString("Debug", "Fake", "Fake");
        SoundSettingsSection = ini.ReadString(fake, "SoundSettings", "SoundSettings");
        TotalRecOffset = ini.ReadInteger(fake, "TotalRecOffset", 0);
        SaveProbeMic = ini.ReadBool("Settings", "SaveProbeMic", false);
        SampleRate = static_cast<float>(common::ReadIniDouble(ini, "Settings", "SampleRateDefault", 44100));
        const double divider = common::ReadIniDouble(ini, "Settings", "SampleRateDeviderDefault", 1);
        // Only the divider is validated here; SampleRate is taken as read.
        if (!IsValidSampleRateDivider(divider)) {
            throw VxError("'SampleRateDeviderDefault' missing or invalid in 'Settings'");
        }
        SampleRateDivider = static_cast<float>(divider);
        FreeSearchStimLengthMs = ini.ReadInteger("Settings", "FreeSearchStimLengthMs", 150);
        FreeSearchPreStimLengthMs = ini.ReadInteger("Settings", "FreeSearchPreStimLengthMs", 20);
        FreeSearchRepetitionPeriodMs = ini.ReadInteger("Settings", "FreeSearchRepetitionPeriodMs", 350);
        FreeSearchRampLengthMs = ini.ReadInteger("Settings", "FreeSearchRampLengthMs", 5);
        CheckFreeSearchParameters(FreeSearchStimLengthMs, FreeSearchPreStimLengthMs, FreeSearchRepetitionPeriodMs,
                                  FreeSearchRampLengthMs);
        const double attenuation = common::ReadIniDouble(ini, "Settings", "TriggerAttenuation", 0);
        // Only a negative dB value is converted with DbToFactor; 0 or any positive value leaves
        // the trigger amplitude at 1.0.
        TriggerAttenuation = attenuation < 0 ? static_cast<float>(common::DbToFactor(attenuation)) : 1.0f;
        AllowEqDiffLengths = ini.ReadBool("Settings", "AllowEqDiffLengths", false);
        // In-situ mode forces method 1 whatever the ini says, which sends GetEqualisation and
        // GetCalibrationSection down their FFT branch.
        EqualisationMethod = inSitu ? 1 : ini.ReadInteger("Settings", "EqualisationMethod", 1);
        const std::string fftLen = ini.ReadString("Settings", "FFTLen", "");
        // An absent FFTLen keeps 2048. A present text must both parse as an integer and pass
        // IsValidFFTLen, or reading stops with the error.
        int length = 2048;
        if (!fftLen.empty() && (!platform::IniFile::ParseInteger(fftLen, length) || !IsValidFFTLen(length))) {
            throw VxError("'FFTLen' invalid in 'Settings': must be a power of two from 256 to 65536 samples");
        }
        FFTLen = length;
        // Seconds in the ini, used as milliseconds: a text that is no number, or none in milliseconds, is refused.
        const std::string latency = ini.ReadString("Settings", "TriggerLatency", "");
        double seconds = 0;
        // An empty text leaves 0. The isfinite test on seconds * 1000 rejects infinity and NaN,
        // and also values such as 1e308 whose conversion to milliseconds overflows.
        if (!latency.empty() && (!common::TryStrToDouble(latency, seconds) || !std::isfinite(seconds * 1000))) {
            throw VxError("'TriggerLatency' invalid in 'Settings'");
        }
        TriggerLatency = seconds;

        const std::string& section = SoundSettingsSection;
        // DriverList is refilled from the comma-separated "driver" value of the getdrivers reply.
        common::SplitToStrings(DriverList, common::GetKeyValue(reply, "driver"), ',');
        CheckDriverSelection(DriverList, ini.ReadString(section, "Driver", ""));
        // SetDriver throws for an unlisted name and rebuilds HWChannels from the driver's
        // channels. It must run before GetChannels and ApplyChannelRoles, which both use
        // DriverName and HWChannels.
        SetDriver(ini.ReadString(section, "Driver", ""));
        ClientName = ini.ReadString(section, "ClientName", "");
        // These names are kept so that CheckOutputNames and FindInSituInput can later compare them
        // against HWChannels.
        if (!GetChannels(DriverName, &InputNames, &OutputNames)) {
            return false;
        }
        if (InputNames.empty() || OutputNames.empty()) {
            throw VxError("Selected sound driver has no audio channels. Maybe device is not connected or switched off.");
        }

        SoundChannelSettings roles = ReadRoles(ini, section, inSitu);
        const InSituInputLookup lookup = [this](const std::string& output) { return GetInSituInputChannel(output); };
        const ChannelRolesResult result =
            ApplyChannelRoles(HWChannels, roles, strict, OutputNames, inSitu ? &lookup : nullptr);
        // The role fields are copied from roles only after ApplyChannelRoles has run on it.
        TriggerIn = roles.TriggerIn;
        TriggerOut = roles.TriggerOut;
        MonitorOut = roles.MonitorOut;
        MicIn = roles.MicIn;
        ChannelsOut = roles.Outputs;
        ChannelsIn = roles.Inputs;
        for (const std::string& report : result.Reports) {
            window_.ShowMessage(report);
        }
        // In strict mode success does not depend on result.Complete; any failure would already
        // have ended in the catch.
        if (strict) {
            SettingsRead = true;
            return true;
        }
        return result.Complete;
    } catch (const std::exception& e) {
        if (strict) {
            ShowError(e.what());
        } else {
            platform::DebugOutput(e.what());
        }
        return false;
    }
}

// Writes the roles now held in HWChannels to the main section, together with the Driver key, and
// to the driver's own section. In in-situ mode only the InSitu output keys are written, and the
// normal output keys keep their values. Afterwards the written values are compared with the role
// fields, and each difference is shown as a message.
void QDRNV::WriteSettings() {
    platform::IniFile& ini = settings_.MainIni();
    const bool inSitu = window_.IsInSituMode();
    const std::vector<int> outputs = HWChannels.GetOutputIndices();
    std::vector<int> raw;
    // raw keeps the order of outputs: with outputs 0, 2, 3 of which only 2 is raw, JoinColumns
    // gets the single column 2.
    std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(raw),
                 [this](int column) { return HWChannels.IsRaw(column); });
    const std::string outputText = JoinColumns(outputs);
    const std::string inputText = JoinColumns(HWChannels.GetElectrodeIndices());
    const int triggerIn = HWChannels.GetTriggerChannel(RowInputs);
    const int triggerOut = HWChannels.GetTriggerChannel(RowOutputs);
    const int monitorOut = HWChannels.GetMonitorChannel();
    const int micIn = HWChannels.GetReferenceMicChannel();
    // Each driver keeps its roles in a section of its own, so that switching back restores them; the main
    // section keeps the current driver's, as profiles always had them.
    const std::string previous = ini.ReadString(SoundSettingsSection, "Driver", "");
    // Before the main section is overwritten, the previous driver's roles are saved to its own
    // section, so switching back can restore them. For example, if the main section names driver
    // A, the current driver is B and there is no "(A)" section, A's role keys are copied there. An
    // existing section is never overwritten here.
    if (!previous.empty() && !common::SameTextAscii(previous, DriverName) &&
        !ini.SectionExists(DriverRolesSection(previous))) {
        CopyRoles(ini, SoundSettingsSection, DriverRolesSection(previous));
    }
    const std::vector<platform::IniPair> roles = {
        {inSitu ? "ChannelsOutInSitu" : "ChannelsOut", outputText},
        {inSitu ? "ChannelsOutRawInSitu" : "ChannelsOutRaw", JoinColumns(raw)},
        {"ChannelsIn", inputText},
        {"TriggerIn", std::to_string(triggerIn)},
        {"TriggerOut", std::to_string(triggerOut)},
        {"MonitorOut", std::to_string(monitorOut)},
        {"MicIn", std::to_string(micIn)}};
    std::vector<platform::IniPair> main = {{"Driver", DriverName}};
    main.insert(main.end(), roles.begin(), roles.end());
    ini.WriteSectionValues(SoundSettingsSection, main);
    // The same pairs, without Driver, go to the current driver's section, which RestoreDriverRoles
    // reads before it falls back to the main section.
    ini.WriteSectionValues(DriverRolesSection(DriverName), roles);
    // Each flag is true when the written value differs from the cached field. Only a message is
    // shown; the ini keeps what was written.
    const std::pair<bool, const char*> checks[] = {
        {outputText != JoinColumns(ChannelsOut), "error A QDRNV::WriteSettings"},
        {triggerIn != TriggerIn, "error B QDRNV::WriteSettings"},
        {triggerOut != TriggerOut, "error C QDRNV::WriteSettings"},
        {inputText != JoinColumns(ChannelsIn), "error D QDRNV::WriteSettings"},
        {monitorOut != MonitorOut, "error E QDRNV::WriteSettings"},
        {micIn != MicIn, "error F QDRNV::WriteSettings"},
    };
    for (const auto& [failed, message] : checks) {
        if (failed) {
            window_.ShowMessage(message);
        }
    }
}

// The match is case-insensitive (ASCII). An empty DriverList matches no name.
bool QDRNV::IsListedDriver(const std::string& name) const {
    return std::any_of(DriverList.begin(), DriverList.end(),
                       [&name](const std::string& d) { return common::SameTextAscii(d, name); });
}

void QDRNV::SetDriver(const std::string& name) {
    if (!IsListedDriver(name)) {
        throw VxError("driver not found in system: " + name);
    }
    // DriverName is set before ReadChannels, which queries by it. If the query fails, DriverName
    // keeps the new name and HWChannels is left cleared.
    DriverName = name;
    if (!ReadChannels()) {
        throw VxError("error initializing audio channels");
    }
}

bool QDRNV::ReadChannels() {
    // Clearing first means a failed query leaves HWChannels empty rather than holding the old
    // driver's channels.
    HWChannels.Clear();
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    if (!GetChannels(DriverName, &inputs, &outputs)) {
        return false;
    }
    // Inputs and outputs are added in the order the engine lists them.
    for (const auto& name : inputs) {
        HWChannels.AddChannelName(name, RowInputs);
    }
    for (const auto& name : outputs) {
        HWChannels.AddChannelName(name, RowOutputs);
    }
    return true;
}

CommandParams& QDRNV::AddDriverParams(CommandParams& params) const {
    params.Add("driver", DriverName);
    // clientname is sent only when one is configured; params is returned so that calls can be
    // chained.
    if (!ClientName.empty()) {
        params.Add("clientname", ClientName);
    }
    return params;
}

bool QDRNV::GetChannels(const std::string& driver, std::vector<std::string>* inputs,
                        std::vector<std::string>* outputs) {
    CommandParams params;
    // Before initialization the request must name the driver, and the driver must be in
    // DriverList. Once initialized, the request carries no driver parameter.
    if (!IsInitialized()) {
        if (!IsListedDriver(driver)) {
            ShowError("Driver '" + driver + "' not found in the system");
            return false;
        }
        params.Add("driver", driver);
    }
    std::string reply;
    if (!SendCommand("getchannels", params, false, &reply)) {
        return false;
    }
    std::vector<std::string> inputNames;
    std::vector<std::string> outputNames;
    common::SplitToStrings(inputNames, common::GetKeyValue(reply, "input"), ',');
    common::SplitToStrings(outputNames, common::GetKeyValue(reply, "output"), ',');
    // Both lists are checked before either output is assigned, so a check that throws leaves the
    // caller's vectors unchanged. Either pointer may be null when that list is not wanted.
    CheckChannelNames(inputNames);
    CheckChannelNames(outputNames);
    if (inputs != nullptr) {
        *inputs = std::move(inputNames);
    }
    if (outputs != nullptr) {
        *outputs = std::move(outputNames);
    }
    return true;
}

// Method 1 uses one shared section for every channel, "FFT" or "FFT - INSITU". Otherwise the
// section comes from the channel's equalisation name: " Left " gives "IR_Left", and a missing or
// blank name gives "IR_EMPTY".
std::string QDRNV::GetCalibrationSection(const std::string& channel) {
    if (EqualisationMethod == 1) {
        return window_.IsInSituMode() ? "FFT - INSITU" : "FFT";
    }
    const std::string name = Trimmed(GetEqualisation(channel));
    return "IR_" + (name.empty() ? std::string("EMPTY") : name);
}

double QDRNV::GetCalibrationValue(const std::string& channel) {
    const std::string text = settings_.CalibrationIni().ReadString(GetCalibrationSection(channel), channel, "");
    double value = 0;
    // A missing or unparsable value gives 0.0, which StimulusGain treats as a missing calibration.
    return common::TryStrToDouble(text, value) ? value : 0.0;
}

// Compares OutputNames from ReadSettings with HWChannels and only shows messages; it never throws.
// The known flag guards every OutputNames[index] read, so an out-of-range column reports B (and D
// when a name is given) instead of indexing.
void QDRNV::CheckOutputNames(const char* method, int column, const std::string* usedName) {
    const auto count = static_cast<std::size_t>(HWChannels.GetCount(RowOutputs));
    if (OutputNames.size() != count) {
        window_.ShowMessage(std::string("error A ") + method);
    }
    const auto index = static_cast<std::size_t>(column);
    const bool known = column >= 0 && index < OutputNames.size() && index < count;
    if (!known || OutputNames[index] != HWChannels.GetChannelName(column, RowOutputs)) {
        window_.ShowMessage(std::string("error B ") + method);
    }
    if (usedName != nullptr && (!known || OutputNames[index] != *usedName)) {
        window_.ShowMessage(std::string("error D ") + method);
    }
}

void QDRNV::SetCalibrationValue(int column, double value) {
    // The range is taken from HWChannels, not from OutputNames.
    if (column < 0 || column >= HWChannels.GetCount(RowOutputs)) {
        throw VxError("Cannot write calibration value: index exceeds available channels");
    }
    CheckOutputNames("QDRNV::SetCalibrationValue", column, nullptr);
    const std::string name = HWChannels.GetChannelName(column, RowOutputs);
    // The value is stored under the channel's name in the section that GetCalibrationSection
    // chooses for it now, so changing the equalisation moves later lookups to another section.
    settings_.CalibrationIni().WriteString(GetCalibrationSection(name), name, common::DoubleToStr(value));
}

// n is a position among the used output columns. With used outputs [0, 3], n = 1 gives column 3
// after the name checks, while n = 2 or a negative n gives -1 without any check.
int QDRNV::UsedOutputColumn(int n, const char* method) {
    const std::vector<int> outputs = UsedChannels.GetOutputIndices();
    if (n < 0 || static_cast<std::size_t>(n) >= outputs.size()) {
        return -1;
    }
    const QDRNVHWChannel& used = UsedChannels.GetChannel(outputs[static_cast<std::size_t>(n)], RowOutputs);
    CheckOutputNames(method, used.HWIndex, &used.Name);
    return outputs[static_cast<std::size_t>(n)];
}

double QDRNV::GetCalibrationValueN(int n) {
    const int column = UsedOutputColumn(n, "QDRNV::GetCalibrationValueN");
    // An out-of-range n gives 0.0, the same as a missing calibration.
    return column < 0 ? 0.0 : GetCalibrationValue(UsedChannels.GetChannelName(column, RowOutputs));
}

std::string QDRNV::GetEqualisation(const std::string& channel) {
    // Method 1 derives the name from the channel, e.g. "Out 1" becomes "Out 1 - INSITU" in in-situ
    // mode. Otherwise the name is stored per channel in Equalisation, and an absent entry gives
    // "".
    if (EqualisationMethod == 1) {
        return window_.IsInSituMode() ? channel + " - INSITU" : channel;
    }
    return settings_.MainIni().ReadString(EqualisationSection, channel, "");
}

void QDRNV::SetEqualisation(int column, const std::string& name) {
    if (column < 0 || column >= HWChannels.GetCount(RowOutputs)) {
        throw VxError("Cannot write equalisation: index exceeds available channels");
    }
    CheckOutputNames("QDRNV::SetEqualisation", column, nullptr);
    // The name is stored as given, untrimmed; GetCalibrationSection trims it when building the
    // section name.
    settings_.MainIni().WriteString(EqualisationSection, HWChannels.GetChannelName(column, RowOutputs), name);
}

std::string QDRNV::GetEqualisationN(int n) {
    const std::string output = UsedOutputName(n);
    return output.empty() ? std::string() : GetEqualisation(output);
}

std::string QDRNV::UsedOutputName(int n) {
    // The method text names GetEqualisationN because that is this helper's caller, so its messages
    // point there.
    const int column = UsedOutputColumn(n, "QDRNV::GetEqualisationN");
    return column < 0 ? std::string() : UsedChannels.GetChannelName(column, RowOutputs);
}

// input always receives the stored text, even when no column is found. A message appears when
// HWChannels and InputNames place the name at different positions, which includes a name known to
// only one of them.
int QDRNV::FindInSituInput(const std::string& outputName, const char* method, std::string& input) {
    input = settings_.MainIni().ReadString(InSituSection, outputName, "");
    if (input.empty()) {
        return -1;
    }
    const int column = HWChannels.FindChannel(input, RowInputs);
    const auto listed = std::find(InputNames.begin(), InputNames.end(), input);
    const int listedColumn = listed == InputNames.end() ? -1 : static_cast<int>(listed - InputNames.begin());
    if (listedColumn != column) {
        window_.ShowMessage(std::string("error A ") + method);
    }
    return column;
}

std::string QDRNV::GetInSituInput(const std::string& outputName) {
    std::string input;
    // The name is returned only when a column was found; a stored but unknown input gives "".
    return FindInSituInput(outputName, "QDRNV::GetInSituInput", input) < 0 ? std::string() : input;
}

int QDRNV::GetInSituInputChannel(const std::string& outputName) {
    std::string input;
    return FindInSituInput(outputName, "QDRNV::GetInSituInputChannel", input);
}

std::string QDRNV::GetProbeMicSection(const std::string& outputName) {
    const std::string input = GetInSituInput(outputName);
    // Input "In 2" gives "In 2 - PROBEMIC"; with no in-situ input the result is "".
    return input.empty() ? std::string() : input + " - PROBEMIC";
}

void QDRNV::SetInSituInput(const std::string& outputName, const std::string& inputName) {
    platform::IniFile& ini = settings_.MainIni();
    // A blank name deletes the entry, so FindInSituInput then returns -1. Any other name is stored
    // untrimmed.
    if (Trimmed(inputName).empty()) {
        ini.DeleteKey(InSituSection, outputName);
    } else {
        ini.WriteString(InSituSection, outputName, inputName);
    }
}

}  // namespace vorlix::engine
