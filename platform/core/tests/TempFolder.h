// A temporary folder for tests, removed with everything in it at the end of the test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vorlix::platform::test {

/// A fresh folder below the system's temporary folder; Path() ends with '/'.
class TempFolder {
public:
    /// Creates the folder.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vorlix-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        path_ = pattern + "/";
    }
    /// Removes the folder and its content.
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder with a trailing '/'.
    const std::string& Path() const { return path_; }
    /// The folder + name.
    std::string operator/(const std::string& name) const { return path_ + name; }

    /// Writes a file with exactly this content.
    static void Write(const std::string& file, const std::string& content) {
        std::ofstream(file, std::ios::binary) << content;
    }
    /// The whole content of a file ("" when it is missing).
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace vorlix::platform::test
