// Which impulse-response files the equalisation selection lists and accepts.
#include "dialogs/core/EqualisationFileRules.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/text/Numbers.h"
#include "platform/core/Paths.h"

namespace vorlix::dialogs {

// With the error_code overload, a missing or unreadable folder ends the loop at once and leaves
// the list empty. The link test comes first because is_regular_file follows links. Sorting uses
// plain character order, so upper-case names come before lower-case ones.
std::vector<std::string> ListEqualisationFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code typeError;
        if (!entry.is_symlink(typeError) && entry.is_regular_file(typeError) &&
            platform::HasExtension(name, ".wav") && platform::IsPlainFolderName(name)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Channels are checked first, so a stereo file at another rate is refused rather than asked about;
// rates must match exactly, so 44100 against 48000 asks.
EqualisationFileVerdict JudgeEqualisationFile(const std::string& path, int channels, double fileRate,
                                             double deviceRate) {
    using Kind = EqualisationFileVerdict::Kind;
    if (channels != 1) {
        return {Kind::Refuse, "Equalisation '" + path + "' invalid: must have one audio channel"};
    }
    if (fileRate == deviceRate) {
        return {Kind::Accept, {}};
    }
    return {Kind::Ask, "Equalisation '" + path + "' has a different samplerate than device (device: " +
                           common::DoubleToStr(deviceRate) + ", equalisation: " + common::DoubleToStr(fileRate) +
                           "). With current samplerate it will not be usable. Do you want to select it anyway?"};
}

}  // namespace vorlix::dialogs
