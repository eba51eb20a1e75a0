// One stimulus at one level row: name, sound file and one value per stimulus parameter.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::common {

/// One entry of the list of all stimuli.
class TQDStimulus {
public:
    /// Display name (its 1-based position when the document gives none).
    std::string Name;
    /// Absolute path of the sound file.
    std::string FileName;
    /// 0-based position among all stimuli.
    int32_t Index = 0;
    /// Frames of the sound file (0 when the files were left unchecked).
    int64_t SampleCount = 0;
    /// One value per registered parameter: the number, or the index of the text.
    std::vector<double> Values;
    /// One text per registered parameter: the text of a text parameter, "" otherwise.
    std::vector<std::string> Texts;

    /// A plain record.
    TQDStimulus(std::string name, std::string fileName, int64_t sampleCount, std::vector<double> values,
                std::vector<std::string> texts)
        : Name(std::move(name)),
          FileName(std::move(fileName)),
          SampleCount(sampleCount),
          Values(std::move(values)),
          Texts(std::move(texts)) {}
};

}  // namespace vorlix::common
