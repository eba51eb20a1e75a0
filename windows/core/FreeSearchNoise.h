// The free-search noise: its band and length, and preparing it from the cache or by building it.
#pragma once

#include <functional>
#include <string>

#include "common/text/Types.h"

namespace vorlix::windows {

/// What preparing the noise needs of the window and the engine wrapper.
struct NoiseServices {
    /// Shows the wait window with the text; hides it.
    std::function<void(const std::string&)> showWait;
    std::function<void()> hideWait;
    /// Shows an error box.
    std::function<void(const std::string&)> showError;
    /// Builds the tone complex for the band and length; the engine plays it afterwards. Gives the
    /// signal and its RMS level in dB.
    std::function<void(double low, double high, int length, common::vaf& signal, float& level)> build;
    /// Hands a signal and its level to the engine.
    std::function<void(const common::vaf& signal, float level)> install;
};

/// The noise buffer of the free-search window with its level, built flag and band.
class FreeSearchNoise {
public:
    /// The wait text while the tone complex is built.
    static constexpr const char* kBuildText = "Creating Schroeder phase tone complex, this may take a while ...";
    /// The message for a cache file that is not accepted.
    static constexpr const char* kInvalidCacheText = "Invalid Schroeder phase cache file detetcted. Removed...";

    /// Nothing when length and band equal the stored ones; otherwise the buffer becomes length zeros,
    /// the band is stored and the built flag cleared.
    void SetParameters(double low, double high, int length);
    /// Hands the noise to the engine: the built buffer, else the cache file's (its level computed),
    /// else a new build that is then written to the cache. A file that is not accepted is reported,
    /// removed and replaced; a cache that cannot be written only goes to the debug output.
    void Prepare(double sampleRate, const NoiseServices& services);

    /// True once the buffer holds the noise of the stored band.
    bool Built() const { return built_; }
    /// The buffer (length zeros until built).
    const common::vaf& Buffer() const { return buffer_; }
    /// The RMS level of the buffer in dB.
    float Level() const { return level_; }
    /// The stored band.
    double Low() const { return low_; }
    double High() const { return high_; }
    /// The full path of the cache file for the sample rate ("" without a cache folder).
    std::string CachePath(double sampleRate) const;

private:
    common::vaf buffer_;
    float level_ = 0.0f;
    bool built_ = false;
    double low_ = 0.0;
    double high_ = 0.0;
};

}  // namespace vorlix::windows
