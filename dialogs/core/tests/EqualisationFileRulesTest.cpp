// Equalisation file selection: which files are listed and what choosing one leads to.
#include "dialogs/core/EqualisationFileRules.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace vorlix::dialogs {
namespace {

// Only regular files are listed, case-insensitive on ".wav", and sorted by bytes so upper case
// comes first. The directory "sub.wav", the text file, the dot-file and the symlink are left out;
// a missing folder gives an empty list.
TEST(EqualisationFileRules, ListsWavFilesWithoutRegardToCase) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "equalisations_list";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub.wav");
    for (const char* name : {"IR.WAV", "b.wav", "notes.txt", "a.Wav", ".hidden.wav"}) {
        std::ofstream(dir / name) << "x";
    }
    fs::create_symlink(dir / "b.wav", dir / "link.wav");
    EXPECT_EQ(ListEqualisationFiles(dir.string()), (std::vector<std::string>{"IR.WAV", "a.Wav", "b.wav"}));
    EXPECT_TRUE(ListEqualisationFiles((dir / "missing").string()).empty());
    fs::remove_all(dir);
}

// A file with more than one channel is refused outright, a matching rate is accepted, and a
// differing rate asks, naming both rates in the question.
TEST(EqualisationFileRules, VerdictTable) {
    using Kind = EqualisationFileVerdict::Kind;
    const auto stereo = JudgeEqualisationFile("/e/ir.wav", 2, 44100.0, 44100.0);
    EXPECT_EQ(stereo.kind, Kind::Refuse);
    EXPECT_EQ(stereo.message, "Equalisation '/e/ir.wav' invalid: must have one audio channel");
    EXPECT_EQ(JudgeEqualisationFile("/e/ir.wav", 1, 44100.0, 44100.0).kind, Kind::Accept);
    const auto rate = JudgeEqualisationFile("/e/ir.wav", 1, 48000.0, 44100.0);
    EXPECT_EQ(rate.kind, Kind::Ask);
    EXPECT_EQ(rate.message,
              "Equalisation '/e/ir.wav' has a different samplerate than device (device: 44100, equalisation: "
              "48000). With current samplerate it will not be usable. Do you want to select it anyway?");
}

}  // namespace
}  // namespace vorlix::dialogs
