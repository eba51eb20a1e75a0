// Channel-role application and the checks of the sound settings.
#include "engine/SoundSettingsCheck.h"

#include <algorithm>
#include <cmath>

#include "common/text/TextTools.h"
#include "platform/core/VxError.h"

namespace vorlix::engine {

using platform::VxError;

namespace {

// Marks the settings incomplete; in strict mode the message is raised.
void Incomplete(ChannelRolesResult& result, bool strict, const char* message) {
    // Complete is cleared before the throw, so in non-strict mode it stays false however many
    // later checks pass, and the caller goes on with the remaining roles.
    result.Complete = false;
    if (strict) {
        throw VxError(message);
    }
}

// Adds a line such as "error B QDRNV::ReadSettings" only when failed is true; a report never
// changes Complete.
void Report(ChannelRolesResult& result, bool failed, const char* code) {
    if (failed) {
        result.Reports.push_back(std::string("error ") + code + " QDRNV::ReadSettings");
    }
}

}  // namespace

// Roles are set in a fixed order: outputs and raw outputs, electrodes, trigger out, monitor,
// trigger in, microphone. Each conflict check asks GetChannelType about its column only after the
// earlier roles were set. In non-strict mode every setter still runs after a failed check.
ChannelRolesResult ApplyChannelRoles(QDRNVHWChannels& channels, const SoundChannelSettings& settings, bool strict,
                                     const std::vector<std::string>& outputNames, const InSituInputLookup* inSitu) {
    ChannelRolesResult result;
    if (settings.Outputs.empty()) {
        Incomplete(result, strict, "No output channels set in settings");
    }
    channels.SetOutputs(settings.Outputs);
    channels.SetRawOutputs(settings.RawOutputs);
    if (settings.Inputs.empty()) {
        Incomplete(result, strict, "No input channels set in settings");
    }
    channels.SetElectrodes(settings.Inputs);

    if (settings.TriggerOut < 0) {
        Incomplete(result, strict, "No trigger out channel set in settings");
    } else if (channels.GetChannelType(settings.TriggerOut, RowOutputs) != ctNone) {
        Incomplete(result, strict,
                   "Invalid trigger out channel set in settings: channel is used as output channel as well");
    }
    channels.SetTriggerChannel(settings.TriggerOut, RowOutputs);

    // Monitor and microphone are optional: a negative value is no fault, only a column that
    // already holds a role is.
    if (settings.MonitorOut >= 0 && channels.GetChannelType(settings.MonitorOut, RowOutputs) != ctNone) {
        Incomplete(result, strict,
                   "Invalid monitor channel set in settings: channel is used as output channel or trigger output as well");
    }
    channels.SetMonitorChannel(settings.MonitorOut);

    if (settings.TriggerIn < 0) {
        Incomplete(result, strict, "No trigger in channel set in settings");
    } else if (channels.GetChannelType(settings.TriggerIn, RowInputs) != ctNone) {
        Incomplete(result, strict,
                   "Invalid trigger in channel set in settings: channel is used as electrode channel as well");
    }
    channels.SetTriggerChannel(settings.TriggerIn, RowInputs);

    if (settings.MicIn >= 0 && channels.GetChannelType(settings.MicIn, RowInputs) != ctNone) {
        Incomplete(result, strict,
                   "Invalid reference microphone channel set in settings: channel is used as electrode channel or "
                   "trigger in as well");
    }
    channels.SetReferenceMicChannel(settings.MicIn);

    // The roles as set must agree with the values as read.
    Report(result, channels.GetTriggerChannel(RowInputs) != std::max(settings.TriggerIn, -1), "A");
    // std::max maps any negative setting to -1, so a TriggerOut of -3 must read back as -1; a
    // mismatch only adds a report.
    Report(result, channels.GetTriggerChannel(RowOutputs) != std::max(settings.TriggerOut, -1), "B");
    Report(result, channels.GetMonitorChannel() != std::max(settings.MonitorOut, -1), "C");
    Report(result, channels.GetReferenceMicChannel() != std::max(settings.MicIn, -1), "D");
    const std::vector<int> outputs = channels.GetOutputIndices();
    Report(result, outputs.size() != settings.Outputs.size(), "O1");
    // Runs only on equal sizes, since the three-iterator is_permutation reads settings.Outputs as
    // far as outputs reaches; order is free, so outputs {3,1} pass against settings {1,3}.
    Report(result, outputs.size() == settings.Outputs.size() &&
                       !std::is_permutation(outputs.begin(), outputs.end(), settings.Outputs.begin()),
           "O2");
    const std::vector<int> electrodes = channels.GetElectrodeIndices();
    Report(result, electrodes.size() != settings.Inputs.size(), "I1");
    Report(result, electrodes.size() == settings.Inputs.size() &&
                       !std::is_permutation(electrodes.begin(), electrodes.end(), settings.Inputs.begin()),
           "I2");

    // Outputs are visited in settings order and raw ones skipped, so probeMics holds one input per
    // accepted non-raw output in that order and can be shorter than the output list.
    if (inSitu != nullptr) {
        std::vector<int> probeMics;
        for (int column : settings.Outputs) {
            if (channels.IsRaw(column)) {
                continue;
            }
            const std::string name = channels.GetChannelName(column, RowOutputs);
            // A column outside outputNames or a name differing from the engine's adds a report but
            // does not stop the lookup, which still uses the name from channels.
            if (static_cast<std::size_t>(column) >= outputNames.size() ||
                outputNames[static_cast<std::size_t>(column)] != name) {
                result.Reports.push_back("error insitu QDRNV::ReadSettings");
            }
            const int input = (*inSitu)(name);
            if (input < 0) {
                Incomplete(result, strict, "No input channel set in settings for at least one in-situ output channel!");
                continue;
            }
            // Of two outputs mapped to the same input only the first keeps it: outputs 0 and 2
            // both giving input 5 yield probeMics {5} and an incomplete result.
            if (std::find(probeMics.begin(), probeMics.end(), input) != probeMics.end()) {
                Incomplete(result, strict, "Identical in-situ input channel used for multiple outputs in settings");
                continue;
            }
            probeMics.push_back(input);
        }
        channels.SetProbeMics(probeMics);
    }
    return result;
}

// Zero pre-stimulus and ramp lengths pass; the other two must be positive: (100, 0, 500, 0)
// passes, (100, 0, 0, 0) throws.
void CheckFreeSearchParameters(int stimLengthMs, int preStimLengthMs, int repetitionPeriodMs, int rampLengthMs) {
    if (stimLengthMs <= 0 || preStimLengthMs < 0 || repetitionPeriodMs <= 0 || rampLengthMs < 0) {
        throw VxError("Free search parameters invalid (<= 0)");
    }
}

// isfinite turns away NaN and infinities first; floor equal to the value demands a whole number,
// so 2.0 passes while 2.5 and 0.5 fail, and 1e6 is the largest accepted.
bool IsValidSampleRateDivider(double divider) {
    return std::isfinite(divider) && divider >= 1.0 && divider <= 1e6 && std::floor(divider) == divider;
}

// The range test excludes zero and negatives; length & (length - 1) is zero only for powers of
// two, e.g. 1024 & 1023 is 0 while 1000 & 999 is not.
bool IsValidFFTLen(int length) {
    // The plug-ins take 2^(8..16) samples; another length would be rounded there and the trigger delay,
    // worked out from the length, would no longer match the filters.
    return length >= 256 && length <= 65536 && (length & (length - 1)) == 0;
}

// The checks run in this order, so an empty driver list is reported even when no driver is
// selected.
void CheckDriverSelection(const std::vector<std::string>& drivers, const std::string& driver) {
    if (drivers.empty()) {
        throw VxError("No ASIO sound drivers found in the system");
    }
    if (driver.empty()) {
        throw VxError("No sound driver selected in settings");
    }
    const bool found = std::any_of(drivers.begin(), drivers.end(),
                                   [&driver](const std::string& d) { return common::SameTextAscii(d, driver); });
    if (!found) {
        throw VxError("Selected sound driver not found in the system");
    }
}

// Each name is compared with every earlier one, so of two names differing only in case the second
// is reported, and the first offending name ends the check. The empty test comes first, so front
// and back are never called on an empty string.
void CheckChannelNames(const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const bool bad = name.empty() || name.find_first_of(";,=[]\r\n") != std::string::npos ||
                         name.front() == ' ' || name.back() == ' ';
        bool repeated = false;
        for (std::size_t j = 0; j < i && !repeated; ++j) {
            repeated = common::SameTextAscii(names[j], name);
        }
        if (bad || repeated) {
            throw VxError("Invalid channel name '" + name + "' reported by the sound driver");
        }
    }
}

}  // namespace vorlix::engine
