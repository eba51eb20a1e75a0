// Sound files through libsndfile: format query and loading into a TQDAudioData.
#include "common/model/SoundFiles.h"

#include <sndfile.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "common/levels/Levels.h"
#include "platform/core/VxError.h"

namespace vorlix::common {

namespace {

using platform::VxError;

// unique_ptr calls the deleter only for a non-null pointer, so a failed sf_open is never passed to
// sf_close.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

SndfileHandle OpenForReading(const std::string& path, SF_INFO& info) {
    // libsndfile expects the format field zeroed before opening a file for reading.
    info = SF_INFO{};
    SndfileHandle file(sf_open(path.c_str(), SFM_READ, &info));
    // Zero channels would divide by zero in the size check of ReadSoundFile, and a negative frame
    // count would wrap when cast to size_t.
    if (!file || info.channels < 1 || info.frames < 0) throw VxError("cannot open file " + path);
    return file;
}

}  // namespace

void GetSoundFileInfo(const std::string& path, int& channels, int64_t& frames, double& sampleRate) {
    SF_INFO info;
    // The returned handle is dropped at the end of this statement, closing the file at once; only
    // the header values are kept.
    OpenForReading(path, info);
    channels = info.channels;
    frames = info.frames;
    sampleRate = info.samplerate;
}

void ReadSoundFile(const std::string& path, const vved& rmsColumns, TQDAudioData& audio) {
    SF_INFO info;
    SndfileHandle file = OpenForReading(path, info);
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto frames = static_cast<std::size_t>(info.frames);
    // Guards channels × frames × sizeof(double) against size_t overflow before the buffer is
    // allocated.
    if (frames > std::numeric_limits<std::size_t>::max() / sizeof(double) / channels) {
        throw VxError("error reading file " + path);
    }
    std::vector<double> interleaved(channels * frames);
    // A short read, such as from a truncated file, throws instead of leaving zeros in the buffer.
    if (sf_readf_double(file.get(), interleaved.data(), info.frames) != info.frames) {
        throw VxError("error reading file " + path);
    }
    audio.FileName = path;
    audio.Samples.assign(channels, std::vector<double>(frames));
    audio.RmsDb.assign(channels, 0.0);
    audio.RmsUsed.assign(channels, 0.0);
    std::vector<double> sums(channels, 0.0);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Sample c of frame f sits at f × channels + c; in a stereo file, frame 3 of channel 1
            // is index 7.
            const double x = interleaved[f * channels + c];
            audio.Samples[c][f] = x;
            sums[c] += x * x;
        }
    }
    for (std::size_t c = 0; c < channels; ++c) {
        // A file without frames is silence.
        audio.RmsDb[c] = frames == 0 ? FactorToDb(0.0) : FactorToDb(std::sqrt(sums[c] / static_cast<double>(frames)));
        if (rmsColumns.empty()) {
            audio.RmsUsed[c] = audio.RmsDb[c];
            continue;
        }
        // at() throws std::out_of_range when there are fewer columns than file channels or a
        // column is empty. The documented value then replaces the measured RMS in RmsUsed.
        const double documented = rmsColumns.at(c).at(0);
        if (documented >= 0.0) throw VxError("Invalid RMS for a signal detected (value >= 0.0)");
        audio.RmsUsed[c] = documented;
    }
}

// The search runs channel by channel, so "first" means the lowest channel, then the lowest frame;
// channel and frame stay untouched when it returns false.
bool FindNonFiniteSample(const TQDAudioData& audio, std::size_t& channel, std::size_t& frame) {
    for (std::size_t c = 0; c < audio.Samples.size(); ++c) {
        const std::vector<double>& samples = audio.Samples[c];
        for (std::size_t f = 0; f < samples.size(); ++f) {
            if (!std::isfinite(samples[f])) {
                channel = c;
                frame = f;
                return true;
            }
        }
    }
    return false;
}

}  // namespace vorlix::common
