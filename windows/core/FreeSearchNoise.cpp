// Preparing the free-search noise from the cache or by building it.
#include "windows/core/FreeSearchNoise.h"

#include <cstdio>

#include "common/levels/Levels.h"
#include "platform/core/DebugOutput.h"
#include "windows/core/NoiseCache.h"

namespace vorlix::windows {

void FreeSearchNoise::SetParameters(double low, double high, int length) {
    // A negative length gives an empty buffer.
    const auto samples = static_cast<std::size_t>(length < 0 ? 0 : length);
    // With the same length and band, the buffer and built flag are kept, so a built noise is not
    // built again.
    if (samples == buffer_.size() && low == low_ && high == high_) {
        return;
    }
    // New zeros replace the noise; level_ keeps its old value until the next Prepare.
    buffer_.assign(samples, 0.0f);
    low_ = low;
    high_ = high;
    built_ = false;
}

std::string FreeSearchNoise::CachePath(double sampleRate) const {
    const std::string folder = NoiseCache::Folder();
    // Without a cache folder the path is empty, and Prepare neither reads nor writes a cache file.
    if (folder.empty()) {
        return {};
    }
    return folder + NoiseCache::FileName(low_, high_, sampleRate, static_cast<int>(buffer_.size()));
}

void FreeSearchNoise::Prepare(double sampleRate, const NoiseServices& services) {
    // An already built buffer is handed over again with no disk access and no build.
    if (built_) {
        services.install(buffer_, level_);
        return;
    }
    const int length = static_cast<int>(buffer_.size());
    const std::string path = CachePath(sampleRate);
    if (!path.empty()) {
        common::vaf cached;
        const CacheRead read = NoiseCache::Read(path, length, cached);
        if (read == CacheRead::Loaded) {
            buffer_ = std::move(cached);
            // The file holds only samples, so the level is recomputed from them.
            level_ = static_cast<float>(common::GetRmsDb(buffer_));
            services.install(buffer_, level_);
            built_ = true;
            return;
        }
        if (read == CacheRead::Invalid) {
            // The rejected file is reported and removed (the result of the removal is ignored),
            // then the signal is built anew below.
            services.showError(kInvalidCacheText);
            std::remove(path.c_str());
        }
    }
    services.showWait(kBuildText);
    // If the build throws, the wait window is hidden and the exception passes on with built_ still
    // false, so the next Prepare tries again.
    try {
        services.build(low_, high_, length, buffer_, level_);
    } catch (...) {
        services.hideWait();
        throw;
    }
    services.hideWait();
    built_ = true;
    // An empty path skips the write; both it and a failed write are only logged.
    if (path.empty() || !NoiseCache::Write(path, buffer_)) {
        platform::DebugOutput("TformSearchFree::PrepareNoise: cache file '" + path + "' not written");
    }
}

}  // namespace vorlix::windows
