// One sound-device channel with its role: name, hardware index, channel type and raw flag.
#pragma once

#include <string>

namespace vorlix::engine {

/// Row of the input channels in a channel set.
inline constexpr int RowInputs = 0;
/// Row of the output channels in a channel set.
inline constexpr int RowOutputs = 1;

/// Channel types (roles); the row tells trigger input (row 0) from trigger output (row 1).
enum ChannelType : int {
    ctNone = 0,
    ctStimulusOutput = 1,
    ctMonitorOutput = 2,
    ctTrigger = 3,
    ctElectrode = 4,
    ctProbeMic = 5,
};

/// One channel: name as the engine reports it, position in the engine's channel list, type, raw flag.
struct QDRNVHWChannel {
    std::string Name;
    int HWIndex = 0;
    int Type = ctNone;
    bool Raw = false;  ///< the output is played without equalisation
};

}  // namespace vorlix::engine
