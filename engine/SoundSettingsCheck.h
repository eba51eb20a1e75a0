// Checks of the sound settings and the channel roles they give, free of files and engine commands.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/QDRNVHWChannels.h"

namespace vorlix::engine {

/// The channel roles as the sound-settings section holds them (columns; -1 none).
struct SoundChannelSettings {
    std::vector<int> Outputs;     ///< ChannelsOut (ChannelsOutInSitu in in-situ mode)
    std::vector<int> RawOutputs;  ///< ChannelsOutRaw (ChannelsOutRawInSitu in in-situ mode)
    std::vector<int> Inputs;      ///< ChannelsIn
    int TriggerOut = -1;
    int MonitorOut = -1;
    int TriggerIn = -1;
    int MicIn = -1;
};

/// Outcome of applying the roles: complete or not, and the consistency reports for message boxes.
struct ChannelRolesResult {
    bool Complete = true;
    std::vector<std::string> Reports;
};

/// Gives the input column of an output's in-situ input, -1 when it has none.
using InSituInputLookup = std::function<int(const std::string& outputName)>;

/// Sets the roles of the settings in channels (which holds the driver's channels without roles).
/// Missing or conflicting roles make the result incomplete and, when strict, throw VxError with the
/// settings message; a column beyond the driver's channels throws in either mode. With inSitu, every
/// listed output that is not raw gets its in-situ input as probe microphone. outputNames are the
/// driver's output names as the engine reported them.
ChannelRolesResult ApplyChannelRoles(QDRNVHWChannels& channels, const SoundChannelSettings& settings, bool strict,
                                     const std::vector<std::string>& outputNames, const InSituInputLookup* inSitu);

/// Throws VxError "Free search parameters invalid (<= 0)" for a stimulus length <= 0, a pre-stimulus
/// length < 0, a repetition period <= 0 or a ramp length < 0.
void CheckFreeSearchParameters(int stimLengthMs, int preStimLengthMs, int repetitionPeriodMs, int rampLengthMs);

/// True for a sample-rate divider that is a finite integer >= 1.
bool IsValidSampleRateDivider(double divider);

/// True for an FFT length that the filter plug-ins can take: a power of two from 256 to 65536.
bool IsValidFFTLen(int length);

/// Throws VxError when there are no drivers, none is selected or the selected one is not listed
/// (compared without regard to case).
void CheckDriverSelection(const std::vector<std::string>& drivers, const std::string& driver);

/// Throws VxError for a channel name that cannot travel in commands, lists and ini keys (';', ',',
/// '=', '[', ']', CR, LF, outer blanks, empty) or that repeats another one without regard to case.
void CheckChannelNames(const std::vector<std::string>& names);

}  // namespace vorlix::engine
