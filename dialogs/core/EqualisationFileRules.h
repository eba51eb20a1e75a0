// Which impulse-response files the equalisation selection lists and accepts.
#pragma once

#include <string>
#include <vector>

namespace vorlix::dialogs {

/// The plain names of the ".wav" files in a folder (extension without regard to case), sorted;
/// links, folders and names that are not plain file names are left out; a missing folder is empty.
std::vector<std::string> ListEqualisationFiles(const std::string& folder);

/// What choosing a file leads to.
struct EqualisationFileVerdict {
    enum class Kind { Accept, Refuse, Ask } kind = Kind::Accept;
    std::string message;  ///< the error for Refuse, the question for Ask
};

/// The verdict for a file of the given channel count and sample rate against the device's rate:
/// one channel at the device rate is accepted, another channel count refused, another rate asked.
EqualisationFileVerdict JudgeEqualisationFile(const std::string& path, int channels, double fileRate,
                                             double deviceRate);

}  // namespace vorlix::dialogs
