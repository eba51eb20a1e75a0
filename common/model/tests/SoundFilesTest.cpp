// Sound files: format query, loading, RMS levels and their messages.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "ModelFixtures.h"
#include "common/model/SoundFiles.h"
#include "common/model/TQDStimuli.h"
#include "platform/core/VxError.h"

namespace vorlix::common {
namespace {

class SoundFiles : public ::testing::Test {
protected:
    // Each test gets its own temporary folder for the files it writes.
    platform::test::TempFolder folder;
};

TEST_F(SoundFiles, InfoAndSamplesOfAnyReadableFormat) {
    const vvd channels{{0.5, -0.25, 0.0}, {0.125, 0.0, -1.0}};
    // The same checks run for WAV and FLAC to show the format is taken from the file.
    for (int format : {SF_FORMAT_WAV, SF_FORMAT_FLAC}) {
        const std::string path =
            test::WriteSound(folder / (format == SF_FORMAT_WAV ? "x.wav" : "x.flac"), channels, 48000, format);
        int count = 0;
        int64_t frames = 0;
        double rate = 0;
        GetSoundFileInfo(path, count, frames, rate);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(frames, 3);
        EXPECT_EQ(rate, 48000);
        TQDAudioData audio;
        ReadSoundFile(path, {}, audio);
        EXPECT_EQ(audio.FileName, path);
        ASSERT_EQ(audio.Samples.size(), 2u);
        for (std::size_t c = 0; c < 2; ++c) {
            // The 1e-4 tolerance covers sample quantization in the written files.
            for (std::size_t f = 0; f < 3; ++f) EXPECT_NEAR(audio.Samples[c][f], channels[c][f], 1e-4) << path;
        }
    }
}

TEST_F(SoundFiles, RmsLevels) {
    const std::string stereo =
        test::WriteSound(folder / "s.wav", {test::Sine(44100, 44100, 1.0), test::Sine(44100, 44100, 0.5)}, 44100);
    TQDAudioData audio;
    // Given RMS values are used as they stand, while RmsDb still measures the signal: a full-scale
    // sine has RMS 1/√2, that is -3.0103 dB.
    ReadSoundFile(stereo, {{-20}, {-23}}, audio);
    EXPECT_EQ(audio.RmsUsed, (std::vector<double>{-20, -23}));
    EXPECT_NEAR(audio.RmsDb[0], -3.0103, 1e-3);
    // Without given values the measured ones are used, and the 0.5 sine gives 20·log10(0.5/√2) ≈
    // -9.0309 dB.
    ReadSoundFile(stereo, {}, audio);
    EXPECT_EQ(audio.RmsUsed, audio.RmsDb);
    EXPECT_NEAR(audio.RmsDb[1], -9.0309, 1e-3);
    const std::string empty = test::WriteSound(folder / "e.wav", {{}}, 44100);
    ReadSoundFile(empty, {}, audio);
    // A zero-frame file reports -740 for its single channel instead of failing.
    EXPECT_EQ(audio.RmsDb, std::vector<double>{-740});
}

TEST_F(SoundFiles, Messages) {
    const std::string mono = test::WriteSound(folder / "m.wav", {test::Sine(100, 44100, 0.5)}, 44100);
    const std::string text = folder / "t.wav";
    test::WriteText(text, "no sound");
    struct Case {
        std::string path;
        vved rms;
        std::string message;
    };
    const Case cases[] = {
        {text, {}, "cannot open file " + text},
        {folder / "missing.wav", {}, "cannot open file " + (folder / "missing.wav")},
        {mono, {{0.0}}, "Invalid RMS for a signal detected (value >= 0.0)"},
        {mono, {{3.0}}, "Invalid RMS for a signal detected (value >= 0.0)"},
        {mono, {{-0.5}}, "(no error)"},
    };
    for (const Case& c : cases) {
        TQDStimuli stimuli;
        EXPECT_EQ(test::MessageOf([&] { stimuli.LoadAudioData(c.path, c.rms); }), c.message);
        // A failed load leaves AudioData empty, and only the valid case adds one entry.
        EXPECT_EQ(stimuli.AudioData.size(), c.message == "(no error)" ? 1u : 0u);
    }
    int channels = 0;
    int64_t frames = 0;
    double rate = 0;
    EXPECT_EQ(test::MessageOf([&] { GetSoundFileInfo(text, channels, frames, rate); }), "cannot open file " + text);
}

}  // namespace
}  // namespace vorlix::common
