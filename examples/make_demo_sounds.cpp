// Writes the sound files of the demo template: 0.2 s tones of amplitude 0.5 at 44.1 kHz.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
// 44100 / 5 = 8820 frames, 0.2 s per file.
constexpr int kFrames = kSampleRate / 5;

// Writes one file whose channel c is a sine of frequencies[c]; false on failure.
bool WriteTones(const std::string& path, const std::vector<double>& frequencies) {
    SF_INFO info{};
    info.samplerate = kSampleRate;
    info.channels = static_cast<int>(frequencies.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // No file handle exists yet, so sf_strerror(nullptr) reports the error left by sf_open.
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    // Samples are interleaved: channel c of frame f sits at f * channels + c, so in the
    // two-channel pair file frame 3's 4 kHz sample is at index 7.
    std::vector<float> frames(static_cast<std::size_t>(kFrames) * frequencies.size());
    for (int f = 0; f < kFrames; ++f) {
        for (std::size_t c = 0; c < frequencies.size(); ++c) {
            // The phase comes straight from the frame number rather than being summed frame by
            // frame.
            const double phase = 2 * std::numbers::pi * frequencies[c] * f / kSampleRate;
            frames[static_cast<std::size_t>(f) * frequencies.size() + c] = static_cast<float>(0.5 * std::sin(phase));
        }
    }
    const bool written = sf_writef_float(file, frames.data(), kFrames) == kFrames;
    // The file is closed even after a short write, and the result is false if either the write or
    // the close failed.
    return sf_close(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    const std::string folder = std::string(argv[1]) + "/";
    // Because && stops at the first false, the files after a failed one are not written.
    const bool ok = WriteTones(folder + "tone_500.wav", {500}) && WriteTones(folder + "tone_1000.wav", {1000}) &&
                    WriteTones(folder + "tone_2000.wav", {2000}) &&
                    WriteTones(folder + "pair_1000_4000.wav", {1000, 4000});
    return ok ? 0 : 1;
}
