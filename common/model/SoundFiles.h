// Sound files through libsndfile: format query and loading into a TQDAudioData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/model/TQDAudioData.h"
#include "common/text/Types.h"

namespace vorlix::common {

/// Channels, frames and sample rate of a sound file; throws VxError "cannot open file <path>".
void GetSoundFileInfo(const std::string& path, int& channels, int64_t& frames, double& sampleRate);

/// Reads the whole file into audio (FileName, Samples, RmsDb, RmsUsed). rmsColumns is the
/// stimulus's RMS matrix by columns (one per file channel) or empty. Throws VxError
/// "cannot open file <path>", "error reading file <path>" or
/// "Invalid RMS for a signal detected (value >= 0.0)".
void ReadSoundFile(const std::string& path, const vved& rmsColumns, TQDAudioData& audio);

/// True when a sample of audio is no finite number; channel and frame (from 0) then name the first one.
bool FindNonFiniteSample(const TQDAudioData& audio, std::size_t& channel, std::size_t& frame);

}  // namespace vorlix::common
