// The cache of free-search noise signals: folder, file names, acceptance, reading and writing.
#pragma once

#include <string>

#include "common/text/Types.h"

namespace vorlix::windows {

/// Outcome of reading a cache file.
enum class CacheRead { Missing, Invalid, Loaded };

/// Raw float32 files (machine order, no header) keyed by band, sample rate and length.
class NoiseCache {
public:
    /// "$XDG_CACHE_HOME/Vorlix/", else "$HOME/.cache/Vorlix/" (an XDG_CACHE_HOME that is not absolute
    /// counts as unset); empty when neither gives a folder.
    static std::string Folder();
    /// "%f_%f_%f_%d.pcm" of f1, f2, the sample rate (six decimals, '.') and the length in samples.
    static std::string FileName(double f1, double f2, double sampleRate, int length);
    /// True when the file held exactly 4 x length bytes, every sample is finite and the peak is at
    /// most 1 + 1e-6.
    static bool Accept(const common::vaf& samples, std::size_t fileBytes, int length);
    /// Reads the file: Missing when it does not exist, Invalid when it cannot be read whole or is not
    /// accepted (the caller reports, removes it and builds the signal anew), Loaded with the samples.
    static CacheRead Read(const std::string& path, int length, common::vaf& samples);
    /// Writes the samples as raw float32 through a temporary file, fsync and rename, creating the
    /// folder (mode 0700) when missing; false on any failure (the signal still plays).
    static bool Write(const std::string& path, const common::vaf& samples);
};

}  // namespace vorlix::windows
