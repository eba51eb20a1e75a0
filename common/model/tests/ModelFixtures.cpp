// Small fixtures of the model tests: an epoch record, sound files, documents.
#include "ModelFixtures.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "platform/core/VxError.h"

namespace vorlix::common::test {

// Takes one vector per channel, each assumed as long as the first. Format 0 means WAV; FLAC is
// written as 16-bit PCM and every other format as doubles. Returns the path so that it can be used
// inline.
std::string WriteSound(const std::string& path, const vvd& channels, int sampleRate, int format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    const int major = format == 0 ? SF_FORMAT_WAV : format;
    info.format = major | (major == SF_FORMAT_FLAC ? SF_FORMAT_PCM_16 : SF_FORMAT_DOUBLE);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    // Frames are interleaved channel by channel, as sf_writef_double expects.
    std::vector<double> interleaved(frames * channels.size());
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels.size(); ++c) interleaved[f * channels.size() + c] = channels[c][f];
    }
    sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return path;
}

// A 1000 Hz sine starting at zero; at 48000 Hz one period spans 48 frames.
std::vector<double> Sine(int frames, int sampleRate, double amplitude) {
    std::vector<double> samples(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i)
        samples[static_cast<std::size_t>(i)] = amplitude * std::sin(2 * std::numbers::pi * 1000.0 * i / sampleRate);
    return samples;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the message of a thrown VxError, or "(no error)" when the action returns; any other
// exception passes through.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const platform::VxError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace vorlix::common::test
