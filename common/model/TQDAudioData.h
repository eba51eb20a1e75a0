// One loaded sound file: all frames per channel as doubles and its RMS levels.
#pragma once

#include <string>
#include <vector>

#include "common/text/Types.h"

namespace vorlix::common {

/// One sound file loaded once for the whole measurement.
struct TQDAudioData {
    /// Absolute path that the load was called with.
    std::string FileName;
    /// One array per file channel holding all its frames (full scale +-1).
    vvd Samples;
    /// Per channel: the RMS over all frames in dB (-740 for silence or no frames).
    std::vector<double> RmsDb;
    /// Per channel: the reference level in dB for playing (the document's RMS, else RmsDb).
    std::vector<double> RmsUsed;
};

}  // namespace vorlix::common
